"""Fixtures of the name workbench cases (names_workbench.cases): a names list
with every kind of flaw check-names finds, two versions of one archive, words
for guess, and lists to append to."""


def make_names_workbench_fixtures(folder, write_archive):
    wb = folder / "wb"
    wb.mkdir(parents=True, exist_ok=True)
    (wb / "names.list").write_bytes(b"\r\n".join([
        b"readme.txt",
        b"data\\file.bin",
        b"DATA\\FILE.BIN",
        b"readme.txt",
        b" spaced.txt",
        b"..\\a,\"b\".txt",
        b"",
        b"xGAy",
        b"x\xc4By",
        b"sfx\\boom.wav",
        b"music\\theme.ogg",
    ]))
    h = name_hash
    archive_with_data(write_archive, wb / "old.xpac", [
        (h(b"readme.txt"), b"read me"),
        (h(b"sfx\\boom.wav"), b"BOOM"),
        (0x12345678, b"gone"),
        (h(b"data\\file.bin"), b"12345"),
    ], big_endian=True)
    archive_with_data(write_archive, wb / "new.xpac", [
        (h(b"data\\file.bin"), b"123456"),
        (h(b"sfx\\hit_007.wav"), b"hit"),
        (h(b"readme.txt"), b"read me"),
        (0x0BADF00D, b"x"),
        (h(b"sfx\\boom.wav"), b"BANG"),
        (0x0BADF00D, b"y"),
    ], big_endian=False)
    # Layered on names.list: one hash named alike, one otherwise, one only in case.
    (wb / "mod.list").write_bytes(b"sfx\\hit_007.wav\r\nreadme.txt\r\nsfx\\BOOM.wav\r\nx\xc4By\r\nsfx\\hit_007.wav")
    # Unknown entries of several kinds of data, for unknown's grouping by type.
    archive_with_data(write_archive, wb / "typed.xpac", [
        (0x000000F1, b"OggS\0\2"),
        (0x000000A1, b"\x89PNG\r\n\x1a\n...."),
        (0x000000F0, b"OggS\0\2"),
        (0x000000C1, b"\x01\x02\x03"),
        (h(b"readme.txt"), b"read me"),
        (0x000000B1, b""),
    ], big_endian=False)
    (wb / "words.txt").write_bytes(b"hit\nboom\nmiss")
    (wb / "collide.txt").write_bytes(b"GA\r\n\xc4B\r\n")
    (wb / "append.list").write_bytes(b"readme.txt\r\nlast-no-end")
    (wb / "zero.list").write_bytes(b"a\r\n\x00junk")
    # Lines that name files another entry (or none) would be written to.
    (wb / "odd.list").write_bytes(b"__Unknown\\0000002A\r\nsnd\\.\\a.wav\r\nsnd/a.wav\r\nfine.txt\r\n")
    (wb / "notarchive.xpac").write_bytes(b"ZZZZ" + bytes(12))
