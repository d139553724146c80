#!/bin/bash
# Network video between two processes on loopback: a server whose fake camera
# shows solid blue, and a client that joins it; the client's window turns blue.
# Usage: net_two_process.sh REGISTER CALL STROVIK_LIB KALDRIN_LIB
set -euo pipefail
register=$1 call=$2 strovik=$3 kaldrin=$4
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

STROVIK_DEVICES="Blue=videotestsrc:352x288:blue" "$call" "$clsid" 'StartServer 0 $window 0' \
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

# Whether the points of a window picture are blue (PNG decoded here: 8-bit RGB or RGBA rows).
# Usage: blue FILE X,Y,yes|no ...
blue() {
python3 - "$@" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, idat, w, h, ct = 8, b'', 0, 0, 0
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h, depth, ct = struct.unpack('>IIBB', body[:10])
        assert depth == 8 and ct in (2, 6)
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
bpp = 3 if ct == 2 else 4
raw, stride, prev, rows, i = zlib.decompress(idat), w * bpp, bytearray(w * bpp), [], 0
for _ in range(h):
    f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
    i += 1 + stride
    for x in range(stride):
        a = line[x - bpp] if x >= bpp else 0
        b, c = prev[x], (prev[x - bpp] if x >= bpp else 0)
        p = a + b - c
        pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)][f]
        line[x] = (line[x] + pred) & 255
    rows.append(line)
    prev = line
ok = True
for point in sys.argv[2:]:
    x, y, want = point.split(',')
    r, g, b = rows[int(y)][int(x) * bpp:int(x) * bpp + 3]
    is_blue = b > 180 and r < 80 and g < 80
    print(point, r, g, b)
    ok = ok and is_blue == (want == 'yes')
sys.exit(0 if ok else 1)
PY
}
blue "$work/client.png" 320,240,yes || fail "client window is not blue"
wait "$server" || fail "server calls"
server=
grep -qx 'StartServer hr=0x00000000 out=1' "$work/server.out" || fail "server did not start"
grep -qx 'ClearServer hr=0x00000000' "$work/server.out" || fail "server teardown"
# The preview is 320 x 240 at the window's top-left corner, whatever x and y were.
blue "$work/server.png" 5,5,yes 310,230,yes 330,120,no 160,250,no || fail "server preview placement"
echo PASS
