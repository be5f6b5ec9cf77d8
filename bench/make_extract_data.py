#!/usr/bin/env python3
"""Writes the same files three ways for the extract benchmark: as a folder
tree (for tar), as an XPAC archive, and as the names list that resolves it.

usage: make_extract_data.py OUT_FOLDER KIND
  KIND big:   16 files of 64 MiB
  KIND small: 20,000 files of 4 KiB in 100 folders
  KIND small5k: 5,000 files of 4 KiB in 100 folders
  KIND huge:  one entry of 1 GiB (for peak memory)"""
import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from xpac_fixtures import name_hash, table_bytes  # noqa: E402

CHUNK = 1 << 22


def layout(kind):
    if kind == "big":
        return [(f"big\\part{k:02}.dat", 64 << 20) for k in range(16)]
    if kind in ("small", "small5k"):
        count = 20000 if kind == "small" else 5000
        return [(f"small\\dir{k % 100:02}\\file{k:05}.dat", 4096) for k in range(count)]
    if kind == "huge":
        return [("huge\\one.dat", 1 << 30)]
    raise SystemExit(f"unknown kind {kind}")


def main():
    out, kind = pathlib.Path(sys.argv[1]), sys.argv[2]
    files = layout(kind)
    tree = out / "tree"
    records, offset = [], 16 + 16 * len(files)
    for name, size in files:
        records.append((name_hash(name.encode()), offset, size))
        offset += size
    with open(out / f"{kind}.xpac", "wb") as archive:
        archive.write(table_bytes(records, big_endian=False))
        for name, size in files:
            path = tree / name.replace("\\", "/")
            path.parent.mkdir(parents=True, exist_ok=True)
            with open(path, "wb") as plain:
                left = size
                while left:
                    piece = os.urandom(min(left, CHUNK))
                    archive.write(piece)
                    plain.write(piece)
                    left -= len(piece)
    (out / f"{kind}.list").write_text("".join(name + "\r\n" for name, _ in files), encoding="latin-1")


if __name__ == "__main__":
    main()
