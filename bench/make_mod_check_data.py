#!/usr/bin/env python3
"""The archive and mods the mod check benchmark reads: WORK/big.xpac of
ENTRIES entries of 1 KiB (hashes 0x20000000 + k), and under WORK/modN/ the
files of MODS mods of PER entries each, every mod replacing its own entries
of the archive (its files at __Unknown\\XXXXXXXX).

usage: make_mod_check_data.py WORK ENTRIES MODS PER
"""
import os
import pathlib
import struct
import sys

work = pathlib.Path(sys.argv[1])
entries, mods, per = (int(value) for value in sys.argv[2:5])
size = 1024
table_end = 16 + 16 * entries
records = b"".join(struct.pack(">IIII", 0x20000000 + k, table_end + k * size, size, 0) for k in range(entries))
with open(work / "big.xpac", "wb") as out:
    out.write(b"XPAC" + struct.pack(">iII", entries, 0, 0) + records)
    block = os.urandom(size)
    for _ in range(entries):
        out.write(block)
for m in range(mods):
    folder = work / f"mod{m}" / "__Unknown"
    folder.mkdir(parents=True, exist_ok=True)
    for i in range(per):
        k = (m * per + i) * 7 % entries
        (folder / f"{0x20000000 + k:08X}").write_bytes(os.urandom(size))
