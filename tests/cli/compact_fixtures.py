"""Fixtures of compact.cases: archives with bytes no entry's data holds, one
with nothing to compact, damaged ones, and a folder packed in the form of a
damaged archive."""


def make_compact_fixtures(folder, write_archive):
    cp = folder / "cp"
    cp.mkdir(parents=True, exist_ok=True)
    (cp / "names.list").write_bytes(b"a.txt\r\nb.txt\r\n")
    a, b = name_hash(b"a.txt"), name_hash(b"b.txt")
    # 42 bytes between the two entries' data that no alignment explains, and
    # 7 bytes after the last.
    gappy = [(a, 48, 4), (b, 94, 4)]
    gappy_data = b"aaa\n" + bytes(42) + b"bbb\n" + b"trailer"
    for name in ("gaps.xpac", "quiet.xpac"):
        write_archive(cp / name, gappy, gappy_data)
    archive_with_data(write_archive, cp / "left.xpac", [(a, b"aaa\n"), (b, b"bbb\n")])
    (cp / ".left.xpac.0123ABCD.tmp").write_bytes(b"XPAC half an archive")
    # b.txt's data runs past the end of the file: ten of its 1000 bytes are there.
    write_archive(cp / "past.xpac", [(a, 48, 4), (b, 100, 1000)], b"aaa\n" + bytes(48) + b"012345678\n")
    # Two records promised, one there and the second cut short.
    write_archive(cp / "cut.xpac", [(a, 0, 4)], count=2)
    with open(cp / "cut.xpac", "ab") as cut:
        cut.write(b"12345678")
    # A 32-byte archive whose one entry's data lies at the far end of what an
    # offset reaches.
    write_archive(cp / "far.xpac", [(a, 0xFFFFFFFF, 4)])
    (cp / "far").mkdir(exist_ok=True)
    (cp / "far" / "a.txt").write_bytes(b"aaa\n")
