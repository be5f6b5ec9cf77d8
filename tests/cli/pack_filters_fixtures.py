"""Fixtures of pack_filters.cases: an archive whose names cover the filters
(folders, case, 8-bit bytes, a comma for csv, unknown hashes), a second one
for batch extraction, and folder trees to pack."""


def make_pack_filters_fixtures(folder, write_archive):
    pf = folder / "pf"
    pf.mkdir(parents=True, exist_ok=True)
    names = [b"readme.txt", b"sfx\\Boom.wav", b"sfx\\quiet.WAV", b"music\\theme.ogg", b"music\\old\\theme.ogg",
             b"\xe9t\xe9.txt", b"odd,\"name\".txt"]
    (pf / "names.list").write_bytes(b"\r\n".join(names) + b"\r\n")
    entries = [(name_hash(name), name.replace(b"\\", b"/")) for name in names]
    entries.insert(2, (0x0011AD62, b"who?"))
    archive_with_data(write_archive, pf / "game.xpac", entries)
    archive_with_data(write_archive, pf / "patch.xpac", [(name_hash(b"readme.txt"), b"patched")], big_endian=False)
    (pf / "bad.xpac").write_bytes(b"NOPE" + bytes(12))

    tree = pf / "tree"
    for name, data in [("readme.txt", b"Read me.\n"), ("sfx/boom.wav", b"BOOM"), ("music/theme.ogg", b"la la"),
                       ("music/empty.dat", b"")]:
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_bytes(data)
    (pf / "out").mkdir(exist_ok=True)
    (pf / "out" / "taken.xpac").write_bytes(b"keep me")

    twins = pf / "twins"
    twins.mkdir(exist_ok=True)
    (twins / "Readme.txt").write_bytes(b"1")
    try:
        (twins / "README.TXT").write_bytes(b"2")
    except OSError:
        pass
