#!/usr/bin/env python3
"""Draws the program's icon, MAINICON: one 32 x 32 image at 32 bits per pixel.

A blue rounded tile holding an opened crate with a bright arrow coming out of
it: an archive being unpacked. Drawn with 4 x 4 supersampling so the edges are
smooth, and written as a plain .ico (BMP inside, bottom-up, with AND mask).

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

SIZE = 32
SAMPLES = 4


def inside_rounded(x, y, left, top, right, bottom, radius):
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_polygon(x, y, points):
    result = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def shade(x, y):
    """Colour (r, g, b, a) of the point (x, y) in icon pixels."""
    # The arrow, pointing up out of the crate.
    arrow = [(16, 3), (24, 11), (19.5, 11), (19.5, 18), (12.5, 18), (12.5, 11), (8, 11)]
    if inside_polygon(x, y, arrow):
        return (255, 196, 40, 255)
    # The crate: front face with two planks, and its open lid.
    if 6 <= x < 26 and 15 <= y < 27:
        if abs(y - 19) < 0.6 or abs(y - 23) < 0.6 or x < 7 or x >= 25 or y >= 26:
            return (120, 72, 28, 255)
        return (196, 132, 64, 255)
    if inside_polygon(x, y, [(5, 15), (27, 15), (24, 12.5), (8, 12.5)]):
        return (160, 104, 48, 255)
    # The tile, darker towards the bottom.
    if inside_rounded(x, y, 1, 1, 31, 31, 6):
        t = y / SIZE
        return (int(40 + 20 * (1 - t)), int(90 + 50 * (1 - t)), int(170 + 60 * (1 - t)), 255)
    return (0, 0, 0, 0)


def pixel(px, py):
    total = [0, 0, 0, 0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            r, g, b, a = shade(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            total[0] += r * a
            total[1] += g * a
            total[2] += b * a
            total[3] += a
    alpha = total[3] / (SAMPLES * SAMPLES)
    if total[3] == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(c / total[3])) for c in total[:3]) + (int(round(alpha)),)


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    xor = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up
        for r, g, b, a in rows[y]:
            xor += bytes((b, g, r, a))
    mask = bytearray()
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            if rows[y][x][3] == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + image)


if __name__ == "__main__":
    main()
