#!/bin/bash
# The peer component's classes driven by name from the shell.
# Usage: cli_calls.sh REGISTER CALL LIB
set -euo pipefail
register=$1 call=$2 lib=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PELMONT_COM_REGISTRY=$work/reg.ini PELMONT_VOICE_SOURCE=audiotestsrc PELMONT_VOICE_SINK=fakesink PELMONT_DPLAY_BIND=127.0.0.1
fail() { echo "FAIL: $*"; echo "$out"; exit 1; }
"$register" "$lib" >/dev/null
real=$(readlink -f "$lib")

out=$("$call" '{84A2E810-29AF-4093-A2A7-5C5C0F7E70F5}' "GetName" "Initialize {E7467673-3337-4D30-D79A-8121D6790B3B}" \
      "SetName \"Video Server\"" "GetName" "Connect 0 1 \"\" null" "Close" || true)
echo "$out"
grep -qx "created {84A2E810-29AF-4093-A2A7-5C5C0F7E70F5} from $real" <<<"$out" || fail "not the built library"
grep -qx 'GetName hr=0x80158640 out=(null)' <<<"$out" || fail "GetName before Initialize"
grep -qx 'Initialize hr=0x00000000' <<<"$out" || fail "Initialize"
grep -qx 'GetName hr=0x00000000 out=Video Server' <<<"$out" || fail "GetName"
grep -qx 'Connect hr=0x80004005' <<<"$out" || fail "Connect with no hosts"

out=$("$call" '{CD8F6ED5-2B74-492B-96E2-DF95A516E09B}' "CheckAudioSetup 0 1" "Connect 0" || true)
echo "$out"
grep -qx 'CheckAudioSetup hr=0x00000000' <<<"$out" || fail "audio check"
grep -qx 'Connect hr=0x80150110' <<<"$out" || fail "voice connect before Initialize"
out=$("$call" '{82570D31-B11E-4369-A1D7-523BCA5908FF}' "StopSession" || true)
grep -qx 'StopSession hr=0x80150110' <<<"$out" || fail "voice server"
echo PASS
