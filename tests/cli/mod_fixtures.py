"""Fixtures of mods.cases: a game archive, two mods' folders that change
one entry alike, and a package whose manifest lies."""


def make_mod_fixtures(folder, write_archive):
    md = folder / "md"
    (md / "one").mkdir(parents=True, exist_ok=True)
    (md / "two").mkdir(parents=True, exist_ok=True)
    (md / "names.list").write_bytes(b"a.txt\r\nb.txt\r\nc.txt\r\n")
    archive_with_data(write_archive, md / "game.xpac", [(name_hash(b"a.txt"), b"aaa\n"), (name_hash(b"b.txt"), b"bbb\n")])
    (md / "one" / "a.txt").write_bytes(b"a by one\n")
    (md / "one" / "c.txt").write_bytes(b"new\n")
    (md / "two" / "a.txt").write_bytes(b"a by two\n")
    manifest = (b'{"format": 1, "name": "liar", "byteOrder": "big", "entries": [{"hash": "'
                + b"%08X" % name_hash(b"a.txt")
                + b'", "action": "replace", "baseSize": 4, "base": "' + b"0" * 32
                + b'", "size": 4, "data": "' + b"0" * 32 + b'"}]}')
    archive_with_data(write_archive, md / "liar.xmod",
                      [(name_hash(b"__Mod\\manifest.json"), manifest), (name_hash(b"a.txt"), b"zzz\n")])
