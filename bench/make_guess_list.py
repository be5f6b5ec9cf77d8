#!/usr/bin/env python3
"""A large names list and an archive of the names it withholds, for timing
`xpac guess --auto` on lists of millions of lines.

The names are path-like (`tex\\z0412\\wall\\wall_017.dds`, about 30 bytes):
some thousands of folders of numbered families with the extensions a game
uses. One line in 5,000 is withheld from the list; the archive holds those
names' hashes, with no data.

usage: make_guess_list.py LINES LIST ARCHIVE"""
import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from xpac_fixtures import name_hash  # noqa: E402

KINDS = (b"tex", b"snd", b"mdl", b"fx", b"ui", b"lvl", b"anm", b"scr")
STEMS = (b"wall", b"door", b"hit", b"step", b"orc", b"lamp", b"crate", b"tree", b"rock", b"gate")
EXTENSIONS = (b".dds", b".wav", b".mdl", b".lua", b".xml", b".ogg", b".anm", b".tga")
WITHHELD_EVERY = 5000


def names(lines):
    """lines names in a fixed order, each once."""
    made = 0
    zone = 0
    while True:
        for kind in KINDS:
            for stem in STEMS:
                folder = b"%s\\z%04d\\%s\\" % (kind, zone, stem)
                for number in range(100):
                    for extension in EXTENSIONS[(zone + number) % 3:][:2]:
                        yield folder + b"%s_%03d%s" % (stem, number, extension)
                        made += 1
                        if made == lines:
                            return
        zone += 1


def main():
    lines, list_path, archive_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    withheld = []
    with open(list_path, "wb") as out:
        for i, name in enumerate(names(lines)):
            if i % WITHHELD_EVERY == WITHHELD_EVERY // 2:
                withheld.append(name_hash(name))
            else:
                out.write(name + b"\r\n")
    with open(archive_path, "wb") as out:
        out.write(b"XPAC" + struct.pack(">i", len(withheld)) + bytes(8))
        for value in withheld:
            out.write(struct.pack(">IIII", value, 0, 0, 0))


main()
