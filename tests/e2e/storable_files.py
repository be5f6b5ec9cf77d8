#!/usr/bin/env python3
"""Reads NUL-separated paths ("./a/b", as find prints them) on standard input
and writes those an archive can hold as they stand: no '\\', ':' or line end
in the name, and only the first (in sorted order) of names that share a hash,
case twins among them, since an archive holds one entry per hash."""
import sys


def name_hash(name):
    value = 0
    for byte in reversed(name):
        if 0x61 <= byte <= 0x7A:
            byte -= 0x20
        if byte >= 0x80:
            byte -= 256
        value = (value * 131 + byte) & 0xFFFFFFFF
    return value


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
