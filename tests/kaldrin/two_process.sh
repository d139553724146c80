#!/bin/bash
# Two processes on loopback through the peer component: a host of "Video
# Session" and a peer that enumerates it, connects and sends; a wrong password
# is refused; garbage sent to the port leaves the host running.
# Usage: two_process.sh REGISTER PEER LIB
set -euo pipefail
register=$1 peer=$2 lib=$3
work=$(mktemp -d)
hostpid=
cleanup() { [ -n "$hostpid" ] && kill "$hostpid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export PELMONT_COM_REGISTRY=$work/reg.ini PELMONT_DPLAY_BIND=127.0.0.1
fail() { echo "FAIL: $*"; for f in "$work"/*.out; do echo "== $f"; cat "$f"; done; exit 1; }
"$register" "$lib" >/dev/null

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

start_host() {  # $1: expected messages
  "$peer" host --port "$port" --expect "$1" --timeout 20 >"$work/host.out" 2>&1 &
  hostpid=$!
  for _ in $(seq 100); do grep -q '^hosting' "$work/host.out" && return 0; sleep 0.05; done
  fail "host did not start"
}
wait_host() {
  local rc=0
  wait "$hostpid" || rc=$?
  hostpid=
  return $rc
}

# 1. Enumerate, connect, send; the host receives the bytes.
start_host 1
"$peer" join --host 127.0.0.1 --port "$port" --send "hello from the salon" >"$work/join.out" 2>&1 || fail "join"
grep -qx 'found Video Session' "$work/join.out" || fail "session not found"
grep -qx 'connect hr=0x00000000' "$work/join.out" || fail "connect"
wait_host || fail "host did not receive"
grep -q '^received from=[0-9]* bytes=hello from the salon$' "$work/host.out" || fail "bytes"

# 2. A wrong password is refused and the host receives nothing; garbage on the
#    port leaves it running, and the right password still gets through.
export PELMONT_VIDEO_PASSWORD=backroom
start_host 1
PELMONT_VIDEO_PASSWORD=frontdoor "$peer" join --host 127.0.0.1 --port "$port" --send "intruder" >"$work/wrong.out" 2>&1 && fail "wrong password accepted"
grep -qx 'connect hr=0x80158410' "$work/wrong.out" || fail "wrong password result"
python3 - "$port" <<'PY'
import socket, sys, os
port = int(sys.argv[1])
for payload in (b"\xff\xff\xff\xff" + os.urandom(64), b"\x00\x00\x00\x00", os.urandom(300), b"GET / HTTP/1.0\r\n\r\n"):
    s = socket.create_connection(("127.0.0.1", port), timeout=3)
    try:
        s.sendall(payload)
        while s.recv(4096):
            pass
    except socket.timeout:
        sys.exit("connection not dropped")
    except (ConnectionResetError, BrokenPipeError):
        pass  # dropped with unread bytes pending
    s.close()
PY
kill -0 "$hostpid" || fail "host died on garbage"
"$peer" join --host 127.0.0.1 --port "$port" --send "right password" >"$work/right.out" 2>&1 || fail "right password"
wait_host || fail "host did not receive after garbage"
grep -q 'bytes=right password$' "$work/host.out" || fail "bytes after garbage"
if grep -q intruder "$work/host.out"; then fail "intruder's bytes arrived"; fi
if grep -rq -e backroom -e frontdoor "$work"/*.out; then fail "password printed"; fi
echo PASS
