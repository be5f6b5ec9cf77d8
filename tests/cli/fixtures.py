"""Fixtures beyond run_cases.make_fixtures: the archives of list_extract.cases
here, then those of every *_fixtures.py beside this file (each defines
make_<topic>_fixtures(folder, write_archive))."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from xpac_fixtures import laid_out, name_hash  # noqa: E402,F401  (handed to the other fixture files)


def make_archive_fixtures(folder, write_archive):
    ar = folder / "ar"
    ar.mkdir(parents=True, exist_ok=True)
    known = [(name_hash(b"readme.txt"), b"Read me.\n"), (name_hash(b"data\\file.bin"), bytes(range(256))),
             (0x0011AD62, b"unknown"), (name_hash(b"empty.dat"), b"")]
    records, data = laid_out(known)
    write_archive(ar / "big.xpac", records, data, big_endian=True)
    write_archive(ar / "little.xpac", records, data, big_endian=False)
    (ar / "names.list").write_bytes(b"readme.txt\r\ndata\\file.bin\r\nempty.dat\r\n")

    unsafe = [b"..\\..\\escape.txt", b"\\rooted.txt", b"C:\\drive.txt", b"fine\\name.txt"]
    (ar / "unsafe.list").write_bytes(b"\n".join(unsafe) + b"\n")
    records, data = laid_out([(name_hash(name), name) for name in unsafe])
    write_archive(ar / "unsafe.xpac", records, data)

    write_archive(ar / "empty.xpac", [], count=0)
    write_archive(ar / "negative.xpac", [(1, 2, 3)], count=-1, big_endian=False)
    (ar / "notarchive.xpac").write_bytes(b"PACX" + bytes(12))
    (ar / "short.xpac").write_bytes(b"XP")
    # Two records promised, one there and the second cut short.
    write_archive(ar / "cut.xpac", [(name_hash(b"readme.txt"), 0, 4)], count=2)
    with open(ar / "cut.xpac", "ab") as cut:
        cut.write(b"12345678")
    # The second entry's data runs 70000 bytes past the end of the file.
    records, data = laid_out([(name_hash(b"readme.txt"), b"kept")],
                             [(name_hash(b"data\\file.bin"), 16 + 32 + 4, 140000)])
    write_archive(ar / "past.xpac", records, data + bytes(70000))
    # The second entry wants a file where the first made a folder.
    (ar / "clash.list").write_bytes(b"a\\b\na\n")
    records, data = laid_out([(name_hash(b"a\\b"), b"1"), (name_hash(b"a"), b"2")])
    write_archive(ar / "clash.xpac", records, data)


def archive_with_data(write_archive, path, entries, big_endian=True):
    """entries: (hash, data) pairs; the data follows the table in order."""
    records, data = laid_out(entries)
    write_archive(path, records, data, big_endian=big_endian)


def make_more_fixtures(folder, write_archive):
    make_archive_fixtures(folder, write_archive)
    here = pathlib.Path(__file__).resolve().parent
    for extra in sorted(here.glob("*_fixtures.py")):
        # The shared helpers come with the scope, so no fixture file keeps a copy.
        scope = {"__file__": str(extra), "name_hash": name_hash, "archive_with_data": archive_with_data}
        exec(compile(extra.read_text(), str(extra), "exec"), scope)
        for name, function in scope.items():
            if name.startswith("make_") and name.endswith("_fixtures") and callable(function):
                function(folder, write_archive)
