#!/usr/bin/env python3
"""Writes an XPAC archive and a names list for the end-to-end and benchmark runs.

Usage: make_archive.py ARCHIVE LIST COUNT [--big-endian]
Entry i (from 0) is named "folder<i % 50>\\file<i>.bin" and holds a short text;
every tenth name is left out of the list, so some entries go under __Unknown.
"""
import struct
import sys


def brv_hash(name: bytes) -> int:
    value, factor = 0, 1
    for byte in name:
        if 0x61 <= byte <= 0x7A:
            byte -= 0x20
        signed = byte - 256 if byte >= 128 else byte
        value = (value + signed * factor) & 0xFFFFFFFF
        factor = (factor * 131) & 0xFFFFFFFF
    return value


assert brv_hash(b"abc") == 0x0011AD62


def main():
    archive_path, list_path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    order = ">" if "--big-endian" in sys.argv else "<"
    names = [b"folder%d\\file%d.bin" % (i % 50, i) for i in range(count)]
    datas = [b"entry %d of %d\n" % (i, count) for i in range(count)]
    table = bytearray(b"XPAC" if order == ">" else b"CAPX")
    table += struct.pack(order + "iII", count, 0, 0)
    offset = 16 + 16 * count
    for name, data in zip(names, datas):
        table += struct.pack(order + "IIII", brv_hash(name), offset, len(data), 0)
        offset += len(data)
    with open(archive_path, "wb") as out:
        out.write(table)
        for data in datas:
            out.write(data)
    with open(list_path, "wb") as out:
        out.write(b"".join(name + b"\r\n" for i, name in enumerate(names) if i % 10 != 9))


if __name__ == "__main__":
    main()
