"""Fixtures of round_trip.cases: a small game archive, its names list, a
folder of changed and new files, and a file a killed update left beside a
copy of the archive."""


def make_round_trip_fixtures(folder, write_archive):
    rt = folder / "rt"
    rt.mkdir(parents=True, exist_ok=True)
    names = [b"readme.txt", b"data\\logo.bin", b"gone.txt"]
    (rt / "names.list").write_bytes(b"\r\n".join(names) + b"\r\n")
    entries = [(name_hash(b"readme.txt"), b"Read me.\n"), (name_hash(b"data\\logo.bin"), b"\x89PNG\0\1\2"),
               (0x0011AD62, b"who?"), (name_hash(b"gone.txt"), b"gone\n")]
    for name in ("game.xpac", "game2.xpac", "game3.xpac", "game4.xpac"):
        archive_with_data(write_archive, rt / name, entries)
    (rt / ".game3.xpac.0123ABCD.tmp").write_bytes(b"XPAC half an archive")

    mod = rt / "mod"
    for name, data in [("readme.txt", b"Read me again.\n"), ("__Unknown/0011ad62", b"who?"),
                       ("new/added.txt", b"added\n")]:
        (mod / name).parent.mkdir(parents=True, exist_ok=True)
        (mod / name).write_bytes(data)

    # The unpacking of game.xpac less gone.txt, plus one new file.
    like = rt / "like"
    for name, data in [("readme.txt", b"Read me.\n"), ("data/logo.bin", b"\x89PNG\0\1\2"),
                       ("__Unknown/0011AD62", b"who?"), ("zzz.txt", b"last\n")]:
        (like / name).parent.mkdir(parents=True, exist_ok=True)
        (like / name).write_bytes(data)

    # One hash twice, each record with data of its own, and its unpacking:
    # the last record's data is what stands on disk.
    archive_with_data(write_archive, rt / "dup.xpac",
                      [(name_hash(b"twice.txt"), b"first\n"), (name_hash(b"readme.txt"), b"Read me.\n"),
                       (name_hash(b"twice.txt"), b"last\n")])
    (rt / "dup.list").write_bytes(b"twice.txt\r\nreadme.txt\r\n")
    (rt / "dupmod").mkdir(parents=True, exist_ok=True)
    (rt / "dupmod" / "twice.txt").write_bytes(b"last\n")
