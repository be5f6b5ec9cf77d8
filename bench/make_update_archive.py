#!/usr/bin/env python3
"""The archive the update benchmarks change: WORK/game.xpac, 16,384 entries of
64 KiB (1 GiB) with their data aligned to 4 KiB, and the entry of hash
0x10001F40 a 4 KiB one; WORK/mod/__Unknown made for the files that replace
entries.

usage: make_update_archive.py WORK
"""
import os
import pathlib
import struct
import sys

work = pathlib.Path(sys.argv[1])
count, size, alignment = 16384, 64 * 1024, 4096
table_end = 16 + 16 * count
first = (table_end + alignment - 1) // alignment * alignment
records = b"".join(struct.pack(">IIII", 0x10000000 + k, first + k * size, 4096 if k == 8000 else size, 0)
                   for k in range(count))
with open(work / "game.xpac", "wb") as out:
    out.write(b"XPAC" + struct.pack(">iII", count, 0, 0) + records + bytes(first - table_end))
    block = os.urandom(size)
    for _ in range(count):
        out.write(block)
(work / "mod" / "__Unknown").mkdir(parents=True)
