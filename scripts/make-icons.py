#!/usr/bin/env python3
"""Draws Tavio's app icon (a route on a green tile) and writes icons/: the PNGs the
window uses, plus icon.ico and icon.icns for other systems' bundles. Standard library only."""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")


def bezier(p0, p1, p2, p3, n=96):
    pts = []
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        pts.append((u**3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t**3 * p3[0],
                    u**3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t**3 * p3[1]))
    return pts


START, END = (0.27, 0.73), (0.72, 0.30)
ROUTE = bezier(START, (0.20, 0.38), (0.80, 0.66), END)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def rounded_rect(px, py, inset, radius):
    # Signed distance to a rounded square spanning [inset, 1 - inset].
    cx = abs(px - 0.5) - (0.5 - inset - radius)
    cy = abs(py - 0.5) - (0.5 - inset - radius)
    outside = math.hypot(max(cx, 0.0), max(cy, 0.0))
    return outside + min(max(cx, cy), 0.0) - radius


def over(dst, color, alpha):
    a = alpha * color[3]
    out_a = a + dst[3] * (1 - a)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((color[i] * a + dst[i] * dst[3] * (1 - a)) / out_a for i in range(3)) + (out_a,)


def hexc(h, a=1.0):
    return (int(h[1:3], 16) / 255, int(h[3:5], 16) / 255, int(h[5:7], 16) / 255, a)


def render(size):
    px = 1.0 / size
    cover = lambda d: max(0.0, min(1.0, 0.5 - d / px))
    top, bottom = hexc("#35a66f"), hexc("#1f6f8f")
    rows = []
    for j in range(size):
        y = (j + 0.5) / size
        row = bytearray()
        for i in range(size):
            x = (i + 0.5) / size
            c = (0.0, 0.0, 0.0, 0.0)
            tile = rounded_rect(x, y, 0.04, 0.2)
            if tile < px:
                g = min(1.0, max(0.0, (y - 0.04) / 0.92))
                bg = tuple(top[k] * (1 - g) + bottom[k] * g for k in range(3)) + (1.0,)
                c = over(c, bg, cover(tile))
                d = min(seg_dist(x, y, *ROUTE[k], *ROUTE[k + 1]) for k in range(len(ROUTE) - 1))
                c = over(c, hexc("#0f3b33", 0.35), cover(d - 0.060))  # soft edge under the line
                c = over(c, hexc("#ffffff"), cover(d - 0.042))
                ds = math.hypot(x - START[0], y - START[1])
                c = over(c, hexc("#ffffff"), cover(ds - 0.085))
                c = over(c, hexc("#1b1420"), cover(ds - 0.040))
                de = math.hypot(x - END[0], y - END[1])
                c = over(c, hexc("#ffffff"), cover(de - 0.125))
                c = over(c, hexc("#ff6b4a"), cover(de - 0.095))
                c = over(c, hexc("#ffffff"), cover(de - 0.038))
            row += bytes(int(round(v * 255)) for v in c)
        rows.append(bytes(row))
    return rows


def png(rows, size):
    raw = b"".join(b"\x00" + r for r in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    images = {s: png(render(s), s) for s in (16, 24, 32, 48, 64, 128, 256, 512)}
    for name, s in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(images[s])
    ico_sizes = (16, 24, 32, 48, 64, 256)
    header = struct.pack("<HHH", 0, 1, len(ico_sizes))
    offset = 6 + 16 * len(ico_sizes)
    entries, blobs = b"", b""
    for s in ico_sizes:
        data = images[s]
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    with open(os.path.join(OUT, "icon.ico"), "wb") as f:
        f.write(header + entries + blobs)
    body = b""
    for kind, s in ((b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512)):
        body += kind + struct.pack(">I", 8 + len(images[s])) + images[s]
    with open(os.path.join(OUT, "icon.icns"), "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)


if __name__ == "__main__":
    main()
