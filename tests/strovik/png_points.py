#!/usr/bin/env python3
"""Checks the colours of points of a window picture (PNG, 8-bit RGB or RGBA).

Usage: png_points.py FILE blue X,Y,yes|no ...   each point is (or is not) blue
       png_points.py FILE rgb X,Y,CODE ...      each channel is bright (1) or dark (0),
                                                CODE in red-green-blue order, e.g. 110 for yellow
Prints every point with its colour; exits 1 when a point is not as wanted.
"""
import struct
import sys
import zlib


def rows_of(path):
    data = open(path, 'rb').read()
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
            paeth = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)
            line[x] = (line[x] + [0, a, b, (a + b) // 2, paeth][f]) & 255
        rows.append(line)
        prev = line
    return rows, bpp


def main():
    rows, bpp = rows_of(sys.argv[1])
    mode, ok = sys.argv[2], True
    for point in sys.argv[3:]:
        x, y, want = point.split(',')
        r, g, b = rows[int(y)][int(x) * bpp:int(x) * bpp + 3]
        if mode == 'blue':
            good = (b > 180 and r < 80 and g < 80) == (want == 'yes')
        else:  # rgb: bright above 120, dark below 70; anything between is neither
            good = all((v > 120) if bit == '1' else (v < 70) for v, bit in zip((r, g, b), want))
        print(point, r, g, b, 'ok' if good else 'WRONG')
        ok = ok and good
    sys.exit(0 if ok else 1)


main()
