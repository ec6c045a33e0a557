#!/usr/bin/env python3
"""Draws the program icon (128 x 128 RGBA PNG): a rounded tile with a stacked T mark."""
import math, struct, sys, zlib

N = 128

def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))

def coverage(x, y, inside):
    # 4x4 supersampling for smooth edges
    hits = 0
    for sy in range(4):
        for sx in range(4):
            if inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4):
                hits += 1
    return hits / 16

def in_tile(px, py):
    r, m = 26, 6
    x0, y0, x1, y1 = m, m, N - m, N - m
    cx = min(max(px, x0 + r), x1 - r)
    cy = min(max(py, y0 + r), y1 - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r and x0 <= px <= x1 and y0 <= py <= y1

def in_mark(px, py):
    bar = 30 <= py <= 46 and 28 <= px <= 100
    stem = 28 <= px - 0 and 56 <= px <= 72 and 30 <= py <= 100
    tile2 = 78 <= px <= 100 and 62 <= py <= 78
    return bar or stem or tile2

top, bottom = (31, 122, 99), (18, 64, 84)
rows = []
for y in range(N):
    row = bytearray([0])
    for x in range(N):
        a = coverage(x, y, in_tile)
        if a == 0:
            row += bytes(4)
            continue
        t = (x + y) / (2 * N)
        col = mix(top, bottom, t)
        m = coverage(x, y, in_mark)
        col = mix(col, (246, 241, 226), m)
        row += bytes(col) + bytes([round(255 * a)])
    rows.append(bytes(row))

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', N, N, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
