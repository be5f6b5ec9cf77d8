#!/usr/bin/env python3
"""Arguments the ANSI code page cannot hold. Windows hands an 8-bit program
its arguments in that code page, a character it lacks replaced by a
look-alike ("é" by "e" in code page 932), so "café\\é.xpac" would name
"cafe\\e.xpac". xpac.exe refuses such an argument, path or name, before it
opens anything, and names it; an argument the code page holds works, in code
page 932 and in 1252. Runs under Wine, whose ANSI code page follows LC_ALL.

usage: code_page_arguments.py BIN_FOLDER LAUNCH"""
import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from xpac_fixtures import Launcher, check, failures, laid_out, name_hash, write_archive  # noqa: E402

JAPANESE = "ja_JP.UTF-8"  # code page 932
WESTERN = "C.UTF-8"  # code page 1252


def run(xpac, locale, *args):
    result = subprocess.run(xpac.command_of("xpac", *args), capture_output=True, timeout=120,
                            env=dict(os.environ, LC_ALL=locale))
    return result.returncode, result.stdout, result.stderr.decode("latin-1")


def refused(shown, code_page=932):
    return (f'xpac: "{shown}": the ANSI code page ({code_page}) cannot hold the characters shown as ?; '
            "Windows would pass look-alikes, which could name another file\n")


def snapshot(folder):
    return {path.name: path.read_bytes() for path in folder.iterdir()}


def main():
    xpac = Launcher(sys.argv[1], "Windows", sys.argv[2])
    with tempfile.TemporaryDirectory(prefix="xpac-code-page-") as scratch:
        top = pathlib.Path(scratch)
        records, data = laid_out([(name_hash(b"a.txt"), b"old\n")])
        for archive in (top / "café" / "é.xpac", top / "cafe" / "e.xpac"):
            archive.parent.mkdir()
            write_archive(archive, records, data)
        (top / "mod").mkdir()
        (top / "mod" / "a.txt").write_bytes(b"new\n")
        accented = top / "café" / "é.xpac"
        look_alike = top / "cafe"
        before = snapshot(look_alike), snapshot(accented.parent)

        # A path: refused, and neither archive nor its folder changes.
        code, _, err = run(xpac, JAPANESE, "update", accented, top / "mod")
        shown = xpac.path(accented).replace("é", "?")
        check(code == 2 and err == refused(shown), f"a path 932 cannot hold: {code} {err!r}")
        check((snapshot(look_alike), snapshot(accented.parent)) == before, "files changed though refused")

        # A name: refused too, though cafe\e.xpac has the look-alike's entry.
        code, out, err = run(xpac, JAPANESE, "cat", look_alike / "e.xpac", "é.txt")
        check(code == 2 and out == b"" and err == refused("?.txt"), f"a name 932 cannot hold: {code} {err!r}")

        # What the code page holds goes through as its bytes.
        name = "日本.txt".encode("cp932")
        code, out, err = run(xpac, JAPANESE, "hash", "日本.txt")
        check(code == 0 and out == b"%08X\t%s\n" % (name_hash(name), name), f"hash in 932: {code} {out!r} {err!r}")

        # The same path where the code page holds it: the archive is updated.
        code, _, err = run(xpac, WESTERN, "update", "-q", accented, top / "mod")
        check(code == 0 and err == "", f"a path 1252 holds: {code} {err!r}")
        check(b"new\n" in accented.read_bytes(), "café\\é.xpac not updated in 1252")
        check(snapshot(look_alike) == before[0], "cafe\\e.xpac changed")
    print(f"{len(failures)} failed" if failures else "all code page checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
