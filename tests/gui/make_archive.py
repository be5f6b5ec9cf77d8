#!/usr/bin/env python3
"""Writes an XPAC archive and a names list for the end-to-end and benchmark runs.

Usage: make_archive.py ARCHIVE LIST COUNT [--big-endian]
Entry i (from 0) is named "folder<i % 50>\\file<i>.bin" and holds a short text;
every tenth name is left out of the list, so some entries go under __Unknown.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from xpac_fixtures import laid_out, name_hash, write_archive  # noqa: E402


def main():
    archive_path, list_path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    names = [b"folder%d\\file%d.bin" % (i % 50, i) for i in range(count)]
    records, data = laid_out([(name_hash(name), b"entry %d of %d\n" % (i, count)) for i, name in enumerate(names)])
    write_archive(archive_path, records, data, big_endian="--big-endian" in sys.argv)
    with open(list_path, "wb") as out:
        out.write(b"".join(name + b"\r\n" for i, name in enumerate(names) if i % 10 != 9))


if __name__ == "__main__":
    main()
