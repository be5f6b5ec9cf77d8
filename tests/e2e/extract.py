#!/usr/bin/env python3
"""xpac extract as users run it, checked on disk: where each archive lands,
what a failure leaves, the summary line, and a full disk (a tiny tmpfs, when
this machine lets us mount one).

usage: extract.py BIN_FOLDER SYSTEM [LAUNCH]"""
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from xpac_fixtures import Launcher, check, failures, laid_out, name_hash, write_archive  # noqa: E402

class Xpac(Launcher):
    def run(self, *args):
        result = subprocess.run(self.command_of("xpac", *args), capture_output=True, timeout=300)
        return result.returncode, result.stderr.decode("latin-1")

    def listing(self, *args):
        """The rows of xpac list, which must succeed."""
        result = subprocess.run(self.command_of("xpac", "list", *args), capture_output=True, timeout=300)
        check(result.returncode == 0, f"list {args}: {result.returncode} {result.stderr!r}")
        return result.stdout.decode("latin-1").splitlines()


def archive(path, entries, extra=(), big_endian=True):
    path.parent.mkdir(parents=True, exist_ok=True)
    records, data = laid_out(entries, extra)
    write_archive(path, records, data, big_endian=big_endian)


def files_below(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())


def main():
    xpac = Xpac(*sys.argv[1:4]) if len(sys.argv) > 3 else Xpac(sys.argv[1], sys.argv[2], "")
    with tempfile.TemporaryDirectory(prefix="xpac-e2e-") as scratch:
        top = pathlib.Path(scratch)
        names = top / "names.list"
        names.write_bytes(b"readme.txt\r\ndata\\file.bin\r\n..\\..\\escape.txt\r\nsub\\..\\..\\up.txt\r\n")
        entries = [(name_hash(b"readme.txt"), b"Read me.\n"), (name_hash(b"data\\file.bin"), bytes(range(256))),
                   (0x0011AD62, b"unknown")]

        # A dot in a folder name does not cut: the archive unpacks beside itself.
        ui = top / "rev2.5" / "ui.xpac"
        archive(ui, entries)
        code, err = xpac.run("extract", ui, "--names", names)
        check(code == 0, f"extract rev2.5/ui.xpac: exit {code}: {err}")
        check(files_below(top / "rev2.5" / "ui") == ["__Unknown/0011AD62", "data/file.bin", "readme.txt"],
              "rev2.5/ui holds the three entries")
        check((top / "rev2.5" / "ui" / "data" / "file.bin").read_bytes() == bytes(range(256)), "data/file.bin bytes")
        check(not (top / "rev2").exists(), "nothing lands in rev2")
        summary = re.escape(xpac.path(ui)) + r": 3 entries, 272 bytes, 1 unknown names, 0 names refused as unsafe, " \
            r"\d+\.\d\d s\n"
        check(re.fullmatch(summary, err) is not None, f"summary line: {err!r}")

        # No dot, or nothing before it: the whole file name and "_unpacked".
        for name in ("noext", ".hidden.xpac"):
            archive(top / "plain" / name, entries[:1], big_endian=False)
            code, err = xpac.run("extract", "-q", top / "plain" / name, "--names", names)
            check(code == 0 and err == "", f"extract {name}: {code} {err}")
            check(files_below(top / "plain" / (name + "_unpacked")) == ["readme.txt"], f"{name}_unpacked")

        # Unsafe names land under their fallback names, inside the folder.
        unsafe = [b"..\\..\\escape.txt", b"sub\\..\\..\\up.txt"]
        archive(top / "deep" / "er" / "evil.xpac", [(name_hash(n), n) for n in unsafe] + entries[:1])
        code, err = xpac.run("extract", top / "deep" / "er" / "evil.xpac", "--names", names)
        check(code == 0, f"extract evil.xpac: {code} {err}")
        check(": 3 entries, 41 bytes, 0 unknown names, 2 names refused as unsafe, " in err,
              f"refused names counted: {err!r}")
        expected = sorted([f"__Unknown/{name_hash(n):08X}" for n in unsafe] + ["readme.txt"])
        check(files_below(top / "deep" / "er" / "evil") == expected, "unsafe names under __Unknown")
        check(files_below(top / "deep") == ["er/evil.xpac"] + ["er/evil/" + f for f in expected],
              f"nothing outside the folder: {files_below(top / 'deep')}")

        # --unknown takes what lands under __Unknown\, refused names too, and
        # list takes the same entries as extract writes.
        for option, files, summary in [
                ("skip", ["readme.txt"], "1 entries, 9 bytes, 0 unknown names, 0 names refused as unsafe"),
                ("only", expected[:2], "2 entries, 32 bytes, 0 unknown names, 2 names refused as unsafe")]:
            out = top / ("unknown-" + option)
            code, err = xpac.run("extract", "-o", out, "--unknown", option, top / "deep" / "er" / "evil.xpac",
                                 "--names", names)
            check(code == 0 and ": " + summary + ", " in err, f"extract --unknown {option}: {code} {err!r}")
            check(files_below(out) == files, f"extract --unknown {option}: {files_below(out)}")
            listed = xpac.listing("--unknown", option, top / "deep" / "er" / "evil.xpac", "--names", names)
            check(sorted(row.split("\t")[0].replace("\\", "/") for row in listed) == files,
                  f"list --unknown {option}: {listed}")

        # -o: every archive straight into one folder; an older, longer file loses its tail.
        out = top / "out"
        (out / "data").mkdir(parents=True)
        (out / "data" / "file.bin").write_bytes(b"x" * 5000)
        second = top / "second.xpac"
        archive(second, [(name_hash(b"readme.txt"), b"second")], big_endian=False)
        code, err = xpac.run("extract", "-q", "-o", out, ui, second, "--names", names)
        check(code == 0 and err == "", f"extract -o: {code} {err}")
        check((out / "data" / "file.bin").read_bytes() == bytes(range(256)), "replaced without tail")
        check((out / "readme.txt").read_bytes() == b"second", "the later archive wins")

        # Data past the end: the whole 61440-byte pieces and the entries before stay.
        past = top / "past.xpac"
        archive(past, [(name_hash(b"readme.txt"), b"kept")], [(name_hash(b"data\\file.bin"), 52, 140000)])
        with open(past, "ab") as tail:
            tail.write(bytes(range(256)) * 300)
        code, err = xpac.run("extract", past, "--names", names)
        check(code == 1 and err == f"xpac: {xpac.path(past)}: Stream read error\n", f"past the end: {code} {err!r}")
        check((top / "past" / "readme.txt").read_bytes() == b"kept", "earlier entry kept")
        check((top / "past" / "data" / "file.bin").read_bytes() == (bytes(range(256)) * 300)[:61440],
              "the one whole piece stays")

        awkward_names(xpac, top)
        links_in_the_output_folder(xpac, top)
        long_paths(xpac, top)
        disk_full(xpac, top, names)
    print(f"{len(failures)} failed" if failures else "all extract checks passed")
    return 1 if failures else 0


def awkward_names(xpac, top):
    """Names Windows treats specially, unpacked alike on both systems as far
    as each system's file names allow."""
    names = top / "awkward.list"
    names.write_bytes(b"what?.txt\r\nafter.txt\r\n")
    entries = [(name_hash(b"what?.txt"), b"what"), (name_hash(b"after.txt"), b"after")]

    # The blank before the first dot would end the folder's name, which Windows drops.
    mod = top / "mods" / "my mod .xpac"
    archive(mod, entries[1:])
    code, err = xpac.run("extract", "-q", mod, "--names", names)
    check(code == 0 and err == "", f"extract 'my mod .xpac': {code} {err}")
    check(files_below(top / "mods") == ["my mod .xpac", "my mod/after.txt"],
          f"'my mod .xpac' unpacks into 'my mod': {files_below(top / 'mods')}")

    # A character no Windows file name holds: refused there, and the entries after it still written.
    odd = top / "odd.xpac"
    archive(odd, entries)
    code, err = xpac.run("extract", odd, "--names", names)
    refused = 1 if xpac.windows else 0
    check(code == 0 and f": 2 entries, 9 bytes, 0 unknown names, {refused} names refused as unsafe, " in err,
          f"extract odd.xpac: {code} {err!r}")
    first = f"__Unknown/{name_hash(b'what?.txt'):08X}" if xpac.windows else "what?.txt"
    check(files_below(top / "odd") == sorted([first, "after.txt"]), f"odd.xpac: {files_below(top / 'odd')}")


def links_in_the_output_folder(xpac, top):
    """Links another tool left in the output folder are never written
    through, wherever they lead: the entry goes under its fallback name,
    counted as refused. Wine shows a link to a folder as a reparse point but
    a link to a file as that file itself, so there only the folder's link can
    be told apart."""
    names = top / "links.list"
    names.write_bytes(b"readme.txt\r\ndata\\file.bin\r\nafter.txt\r\n")
    entries = [(name_hash(b"readme.txt"), b"new readme"), (name_hash(b"data\\file.bin"), b"new data"),
               (name_hash(b"after.txt"), b"after")]
    victim = top / "victim.txt"
    victim.write_bytes(b"keep me")
    elsewhere = top / "elsewhere"
    elsewhere.mkdir()
    source = top / "links" / "linked.xpac"
    archive(source, entries)
    out = top / "links" / "linked"
    out.mkdir()
    (out / "data").symlink_to(elsewhere, target_is_directory=True)
    refused = [b"data\\file.bin"]
    if not xpac.windows:
        (out / "readme.txt").symlink_to(victim)
        refused.append(b"readme.txt")
    code, err = xpac.run("extract", source, "--names", names)
    check(code == 0 and f": 3 entries, 23 bytes, 0 unknown names, {len(refused)} names refused as unsafe, " in err,
          f"extract through links: {code} {err!r}")
    check(victim.read_bytes() == b"keep me", "the file a link leads to is left alone")
    check(list(elsewhere.iterdir()) == [], f"the folder a link leads to is left alone: {list(elsewhere.iterdir())}")
    check((out / "data").is_symlink() and (xpac.windows or (out / "readme.txt").is_symlink()), "the links stay")
    for name in refused:
        path = out / "__Unknown" / f"{name_hash(name):08X}"
        check(path.is_file() and not path.is_symlink(), f"{name!r} under its fallback name")
    check((out / "after.txt").read_bytes() == b"after", "the entry after the links is written")


def long_paths(xpac, top):
    """A name whose path is longer than the system takes (Windows' ANSI calls
    take fewer than 260 characters, Linux fewer than 4096 bytes), of short
    parts each, goes under its fallback name; the entries after it are
    written. It once stopped the archive with "File name is too long"."""
    length = 306 if xpac.windows else 5107
    name = (b"part\\" * length)[:length - len(b"end.txt")] + b"end.txt"
    names = top / "long.list"
    names.write_bytes(name + b"\r\nafter.txt\r\n")
    source = top / "long" / "long.xpac"
    archive(source, [(name_hash(name), b"long"), (name_hash(b"after.txt"), b"after")])
    code, err = xpac.run("extract", source, "--names", names)
    check(code == 0 and ": 2 entries, 9 bytes, 0 unknown names, 1 names refused as unsafe, " in err,
          f"extract a name too long: {code} {err[:300]!r}")
    out = top / "long" / "long"
    check(files_below(out) == sorted([f"__Unknown/{name_hash(name):08X}", "after.txt"]),
          f"a name too long under its fallback name: {files_below(out)}")


def disk_full(xpac, top, names):
    """A tmpfs of 64 KiB: the second entry cannot be written whole."""
    full = top / "full"
    full.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(full)],
                      capture_output=True).returncode != 0:
        print("skipped: disk full (cannot mount a tmpfs here)")
        return
    try:
        big = bytes(range(256)) * 1024
        source = top / "big.xpac"
        archive(source, [(name_hash(b"readme.txt"), b"small"), (name_hash(b"data\\file.bin"), big)])
        code, err = xpac.run("extract", "-o", full, source, "--names", names)
        # The system's text for a full disk: Linux's; Windows' own and Wine's.
        reasons = ["There is not enough space on the disk", "Disk full"] if xpac.windows else ["No space left on device"]
        check(code == 1 and err in [f"xpac: Stream write error. {reason}\n" for reason in reasons],
              f"disk full: {code} {err!r}")
        check((full / "readme.txt").read_bytes() == b"small", "disk full: the earlier entry stays")
        written = (full / "data" / "file.bin").read_bytes()
        check(0 < len(written) < len(big) and big.startswith(written),
              f"disk full: the file keeps what was written ({len(written)} bytes)")
    finally:
        # Lazily, should a Wine server still hold a file there.
        if subprocess.run(["umount", str(full)], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", str(full)], check=False)


if __name__ == "__main__":
    sys.exit(main())
