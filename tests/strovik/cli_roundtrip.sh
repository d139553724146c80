#!/bin/bash
# Drives a component library from the shell: register, create by ProgID and by
# class id, call by name, unregister. Usage: cli_roundtrip.sh REGISTER CALL LIB
set -euo pipefail
register=$1 call=$2 lib=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PELMONT_COM_REGISTRY=$work/reg.ini
fail() { echo "FAIL: $*"; exit 1; }

"$register" "$lib"
grep -q '^ThreadingModel=Apartment$' "$PELMONT_COM_REGISTRY" || fail "no threading model"

out=$("$call" Strovik.VideoCapture "GetVideoSize" "SetCapDevice 1" "SetRecordDir /tmp/x")
echo "$out"
real=$(readlink -f "$lib")
grep -qx "created {C0496A21-460F-4BE1-B681-4DD0F5C82CBF} from $real" <<<"$out" || fail "not the built library"
grep -qx 'GetVideoSize hr=0x00000000 out=1024,1280' <<<"$out" || fail "GetVideoSize"
grep -qx 'SetCapDevice hr=0x00000000' <<<"$out" || fail "SetCapDevice"

out=$("$call" '{A835F75C-0622-4150-AA8B-95648E1EDE2B}' "GetVideoSizeClient")
grep -qx 'GetVideoSizeClient hr=0x00000000 out=352,288' <<<"$out" || fail "GetVideoSizeClient"
"$call" Strovik.VideoPlay.1 "ChangeFile a.vid" | grep -qx 'ChangeFile hr=0x00000000' || fail "VideoPlay"

# Video from a fake device into the tool's own window, a still, and no device.
export QT_QPA_PLATFORM=offscreen STROVIK_MESSAGE_LOG=$work/messages.log
out=$(STROVIK_DEVICES="Cam=videotestsrc:640x480" "$call" Strovik.VideoCapture 'StartCaptureToWindow $window' \
      'sleep 300' "CaptureToBmp $work/still.bmp" "grab $work/window.png" 'GetVideoSize' 'Clear')
echo "$out"
grep -qx 'StartCaptureToWindow hr=0x00000000' <<<"$out" || fail "preview"
grep -qx 'GetVideoSize hr=0x00000000 out=480,640' <<<"$out" || fail "device size"
[ "$(stat -c %s "$work/still.bmp")" = 921654 ] || fail "still size"
[ -s "$work/window.png" ] || fail "window picture"
set +e
out=$(STROVIK_DEVICES="" "$call" Strovik.VideoCapture 'IsHaveVideoDevice' 'StartCaptureToWindow $window'); rc=$?
set -e
[ $rc -eq 2 ] && grep -qx 'IsHaveVideoDevice hr=0x00000000 out=0' <<<"$out" &&
  grep -qx 'StartCaptureToWindow hr=0x80004005' <<<"$out" || fail "no device"
[ "$(cat "$work/messages.log")" = "视频采集失败，可能被其他应用程序占用" ] || fail "message"
unset STROVIK_MESSAGE_LOG

set +e
out=$("$call" Strovik.VideoCapture "NoSuchMethod"); rc=$?
set -e
[ $rc -eq 2 ] && grep -q '^NoSuchMethod hr=0x80020006' <<<"$out" || fail "unknown method"

"$register" -u "$lib"
if grep -v '^;' "$PELMONT_COM_REGISTRY" | grep -qv -e '^\[HKCR\\CLSID\]$' -e '^\[HKCR\\Interface\]$' -e '^\[HKCR\\TypeLib\]$'; then
  cat "$PELMONT_COM_REGISTRY"; fail "keys left after unregistration"
fi
set +e
"$call" Strovik.VideoCapture >/dev/null; rc=$?
set -e
[ $rc -eq 1 ] || fail "created after unregistration"
echo PASS
