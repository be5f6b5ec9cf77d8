"""Fixtures of pack_filters.cases: an archive whose names cover the filters
(folders, case, 8-bit bytes, a comma for csv, unknown hashes), a second one
for batch extraction, and folder trees to pack."""


def pf_hash(name):
    value = 0
    for byte in reversed(name):
        if 0x61 <= byte <= 0x7A:
            byte -= 0x20
        if byte >= 0x80:
            byte -= 256
        value = (value * 131 + byte) & 0xFFFFFFFF
    return value


def pf_archive(write_archive, path, entries, big_endian=True):
    """entries: (hash, data) pairs; the data follows the table in order."""
    offset = 16 + 16 * len(entries)
    records, data = [], b""
    for hash_value, payload in entries:
        records.append((hash_value, offset + len(data), len(payload)))
        data += payload
    write_archive(path, records, data, big_endian=big_endian)


def make_pack_filters_fixtures(folder, write_archive):
    pf = folder / "pf"
    pf.mkdir(parents=True, exist_ok=True)
    names = [b"readme.txt", b"sfx\\Boom.wav", b"sfx\\quiet.WAV", b"music\\theme.ogg", b"music\\old\\theme.ogg",
             b"\xe9t\xe9.txt", b"odd,\"name\".txt"]
    (pf / "names.list").write_bytes(b"\r\n".join(names) + b"\r\n")
    entries = [(pf_hash(name), name.replace(b"\\", b"/")) for name in names]
    entries.insert(2, (0x0011AD62, b"who?"))
    pf_archive(write_archive, pf / "game.xpac", entries)
    pf_archive(write_archive, pf / "patch.xpac", [(pf_hash(b"readme.txt"), b"patched")], big_endian=False)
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
