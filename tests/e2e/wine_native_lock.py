#!/usr/bin/env python3
"""One writer at a time between the two builds: the Linux xpac and the Windows
xpac.exe under Wine (as the explorer runs there) meet at the same lock on an
archive. Each side in turn holds the writers' lock or the readers' lock
(hold_file plays the holder), and the other side's update is refused with the
exact message and leaves the archive as it was; once the holder lets go, the
update goes through. A reader of the other side waits for a writer too.

usage: wine_native_lock.py WINDOWS_BIN NATIVE_BIN LAUNCH"""
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from xpac_fixtures import Held, Launcher, check, failures, laid_out, name_hash, write_archive  # noqa: E402


def run(programs, *args):
    result = subprocess.run(programs.command_of("xpac", *args), capture_output=True, timeout=300)
    return result.returncode, result.stderr.decode("latin-1").replace("\r\n", "\n")


def main():
    windows = Launcher(sys.argv[1], "Windows", sys.argv[3])
    linux = Launcher(sys.argv[2], "Linux")
    for programs in (windows, linux):
        for name in ("xpac", "hold_file"):
            if not pathlib.Path(programs.program(name)).is_file():
                print(f"{programs.program(name)} is missing: build both presets first")
                return 1
    with tempfile.TemporaryDirectory() as temp:
        top = pathlib.Path(temp)
        game = top / "game.xpac"
        records, data = laid_out([(name_hash(b"keep.txt"), b"old text")])
        write_archive(game, records, data, big_endian=False)
        old = game.read_bytes()
        mod = top / "mod"
        mod.mkdir()
        (mod / "keep.txt").write_bytes(b"new text")
        for holder, writer in ((windows, linux), (linux, windows)):
            sides = f"{'Windows' if holder.windows else 'Linux'} holds, {'Windows' if writer.windows else 'Linux'} writes"
            shown = writer.path(game)
            for how, word in (("lock-write", "writing"), ("lock-read", "reading")):
                for copy in ([], ["--copy"]):
                    with Held(holder, game, how):
                        code, err = run(writer, "update", "-q", *copy, game, mod)
                    check(code == 1 and err == f"xpac: {shown}: another program is {word} this archive\n",
                          f"{sides}, {how} {copy}: {code} {err!r}")
                    check(game.read_bytes() == old, f"{sides}, {how} {copy}: the archive changed")
            with Held(holder, game, "lock-write"):
                code, err = run(writer, "list", "--wait", "0.5", game)
            check(code == 1 and err == f"xpac: {shown}: another program is writing this archive\n",
                  f"{sides}: a reader while the other side writes: {code} {err!r}")
            code, err = run(writer, "update", "-q", game, mod)
            check(code == 0 and b"new text" in game.read_bytes(), f"{sides}: the update once free: {code} {err!r}")
            write_archive(game, records, data, big_endian=False)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("the lock holds between the builds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
