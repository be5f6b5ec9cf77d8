"""Fixtures of windows_names.cases: a names list and an archive with names
that hold characters no Windows file name may hold."""


def make_windows_names_fixtures(folder, write_archive):
    wn = folder / "wn"
    wn.mkdir(parents=True, exist_ok=True)
    names = [b"what?.txt", b"ok.txt", b"a|b\\c.txt"]
    (wn / "names.list").write_bytes(b"\r\n".join(names) + b"\r\n")
    archive_with_data(write_archive, wn / "odd.xpac", [(name_hash(name), name) for name in names])
