#!/usr/bin/env python3
"""An archive for the explorer's keyboard run of its previews: a DXT1 texture
with its mip levels, a UTF-8 text and a binary table, and their names added
to the names list.
Usage: make_preview_archive.py ARCHIVE NAMES_LIST"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xpac_fixtures import laid_out, name_hash, write_archive  # noqa: E402


def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


def colour(x, y, side):
    """A smooth sweep of colour over the picture, x and y in pixels."""
    x, y = min(x, side - 1), min(y, side - 1)
    u, v = x * 255 // max(1, side - 1), y * 255 // max(1, side - 1)
    return rgb565(u, (u + v) // 2, 255 - v)


def texture(size, levels):
    """DXT1 blocks that sweep smoothly from colour to colour across the
    picture: what no hex view looks like."""
    header = struct.pack("<4s7I44x", b"DDS ", 124, 0x21007, size, size, 0, 0, levels)
    header += struct.pack("<2I4s5I", 32, 4, b"DXT1", 0, 0, 0, 0, 0)
    header += struct.pack("<I16x", 0x401008)
    blocks = bytearray()
    side = size
    for _ in range(levels):
        across = max(1, (side + 3) // 4)
        for by in range(across):
            for bx in range(across):
                left, right = colour(bx * 4, by * 4, side), colour(bx * 4 + 3, by * 4, side)
                # Columns 0, 1/3, 2/3, 1 of the way from left to right; the
                # larger colour first keeps the block in four-colour form.
                if left > right:
                    blocks += struct.pack("<2HI", left, right, 0x78787878)
                elif left < right:
                    blocks += struct.pack("<2HI", right, left, 0x2D2D2D2D)
                else:
                    blocks += struct.pack("<2HI", left, right, 0)
        side = max(1, side // 2)
    return header + bytes(blocks)


def main():
    archive, names_list = sys.argv[1:3]
    notes = ("Brevanta 3 texture notes\r\n\r\n"
             "The dragon's scales are a 256 x 256 DXT1 texture with all nine mip levels.\r\n"
             "Café signs use the Latin-1 range, so the file is UTF-8.\r\n"
             "Search for the dragon: F3 finds the next one.\r\n").encode("utf-8")
    table = bytearray(range(256)) * 4
    table[0x1F0:0x1F5] = b"MAGIC"
    entries = [(b"previews\\dragon_scales.dds", texture(256, 9)),
               (b"previews\\notes.txt", notes),
               (b"previews\\table.bin", bytes(table))]
    records, data = laid_out([(name_hash(name), body) for name, body in entries])
    write_archive(archive, records, data, big_endian=True)
    with open(names_list, "ab") as out:
        out.write(b"".join(name + b"\r\n" for name, _ in entries))


if __name__ == "__main__":
    main()
