#!/bin/bash
# Network video between two processes on loopback: a server whose fake camera
# shows solid blue, and a client that joins it; the client's window turns blue.
# With a CAMERA of another size and the colour bars ("640x480:smpte"), the
# client's window shows the bars in their order.
# Usage: net_two_process.sh REGISTER CALL STROVIK_LIB KALDRIN_LIB [CAMERA]
set -euo pipefail
register=$1 call=$2 strovik=$3 kaldrin=$4 camera=${5:-352x288:blue}
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work"/*.out 2>/dev/null; exit 1; }
export PELMONT_COM_REGISTRY=$work/reg.ini QT_QPA_PLATFORM=offscreen STROVIK_MESSAGE_LOG=$work/messages.log
export PELMONT_DPLAY_BIND=127.0.0.1 PELMONT_DPLAY_PORT=$port PELMONT_VOICE_SOURCE=audiotestsrc PELMONT_VOICE_SINK=fakesink
unset PELMONT_VIDEO_PASSWORD
"$register" "$strovik" >/dev/null
"$register" "$kaldrin" >/dev/null
clsid='{A835F75C-0622-4150-AA8B-95648E1EDE2B}'

STROVIK_DEVICES="Cam=videotestsrc:$camera" "$call" "$clsid" 'StartServer 0 $window 0' \
  'SetVideoRectServer 100 50 320 240' 'sleep 12000' "grab $work/server.png" 'ClearServer' >"$work/server.out" 2>&1 &
server=$!
# The tool prints only when it ends: wait until the server listens on the port
# (read from the kernel's socket table, so no connection disturbs the server).
listening() {
  local hex; hex=$(printf '%04X' "$port")
  awk -v p=":$hex" 'NR > 1 && $4 == "0A" && substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' \
    /proc/net/tcp /proc/net/tcp6
}
for _ in $(seq 100); do listening && break; kill -0 "$server" 2>/dev/null || fail "server ended early"; sleep 0.2; done
listening || fail "server does not listen on port $port"

"$call" "$clsid" 'StartClient 127.0.0.1 $window' 'sleep 3000' "grab $work/client.png" 'GetVideoSizeClient' \
  'ClearClient' >"$work/client.out" 2>&1 || fail "client calls"
grep -qx 'GetVideoSizeClient hr=0x00000000 out=352,288' "$work/client.out" || fail "client size"
[ ! -s "$work/messages.log" ] || fail "messages: $(cat "$work/messages.log")"

# Whether the points of a window picture are blue. Usage: blue FILE X,Y,yes|no ...
blue() { python3 "$(dirname "$0")/png_points.py" "$1" blue "${@:2}"; }
# The colour bars' upper two thirds, left to right: grey, yellow, cyan, green, magenta, red, blue
# (each channel bright or dark), at the middle of each bar of a picture W wide, at height Y.
bars() {
  local file=$1 w=$2 y=$3 codes=(111 110 011 010 101 100 001) points=() i
  for i in "${!codes[@]}"; do points+=("$(((2 * i + 1) * w / 14)),$y,${codes[$i]}"); done
  python3 "$(dirname "$0")/png_points.py" "$file" rgb "${points[@]}"
}
if [[ $camera == *:smpte ]]; then
  bars "$work/client.png" 640 100 || fail "client window does not show the colour bars"
else
  blue "$work/client.png" 320,240,yes || fail "client window is not blue"
fi
wait "$server" || fail "server calls"
server=
grep -qx 'StartServer hr=0x00000000 out=1' "$work/server.out" || fail "server did not start"
grep -qx 'ClearServer hr=0x00000000' "$work/server.out" || fail "server teardown"
# The preview is 320 x 240 at the window's top-left corner, whatever x and y were.
if [[ $camera == *:smpte ]]; then
  bars "$work/server.png" 320 50 || fail "server preview does not show the colour bars"
else
  blue "$work/server.png" 5,5,yes 310,230,yes 330,120,no 160,250,no || fail "server preview placement"
fi
echo PASS
