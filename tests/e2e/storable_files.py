#!/usr/bin/env python3
"""Reads NUL-separated paths ("./a/b", as find prints them) on standard input
and writes those an archive can hold as they stand: no '\\', ':' or line end
in the name, and only the first (in sorted order) of names that share a hash,
case twins among them, since an archive holds one entry per hash."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from xpac_fixtures import name_hash  # noqa: E402


def main():
    seen = set()
    for path in sorted(sys.stdin.buffer.read().split(b"\0")):
        if not path or any(c in path for c in b"\\:\r\n"):
            continue
        name_value = name_hash(path[2:].replace(b"/", b"\\"))
        if name_value in seen:
            continue
        seen.add(name_value)
        sys.stdout.buffer.write(path + b"\0")


if __name__ == "__main__":
    main()
