#!/usr/bin/env python3
"""Faults that need a second process, against xpac extract as users run it:
a file size limit that stops a write short (Linux; guess --append-to too), and
an output file or an archive that another program holds open (Windows, where
files are shared by mode; run under Wine). Each ends with the exact message, exit 1, and nothing
already written is lost.

usage: faults.py BIN_FOLDER SYSTEM [LAUNCH]"""
import pathlib
import resource
import signal
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from xpac_fixtures import Held, Launcher, check, failures, laid_out, name_hash, write_archive  # noqa: E402

# The system's text for ERROR_SHARING_VIOLATION, as FormatMessage gives it with
# the full stop cut off: Windows' own, and Wine's.
SHARING_VIOLATION = ("The process cannot access the file because it is being used by another process",
                     "Sharing violation")

class Programs(Launcher):
    def extract(self, *args, preexec=None):
        result = subprocess.run(self.command_of("xpac", "extract", "-q", *args), capture_output=True,
                                timeout=300, preexec_fn=preexec)
        return result.returncode, result.stderr.decode("latin-1")


def entries(*pairs):
    return [(name_hash(name), data) for name, data in pairs]


def archive(path, pairs):
    path.parent.mkdir(parents=True, exist_ok=True)
    records, data = laid_out(entries(*pairs))
    write_archive(path, records, data, big_endian=False)


def file_size_limit(programs, top, names):
    """A file size limit stands in for a full disk: the write stops short."""
    limit = 100000
    big = bytes(range(256)) * 1024
    source = top / "limit.xpac"
    archive(source, [(b"first.txt", b"small"), (b"big.bin", big), (b"after.txt", b"never")])
    out = top / "limit-out"

    def limited():
        # Ignored, the signal a process gets at the limit turns into a short write.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    code, err = programs.extract("-o", out, source, "--names", names, preexec=limited)
    check(code == 1 and err == "xpac: Stream write error. File too large\n", f"file size limit: {code} {err!r}")
    check((out / "first.txt").read_bytes() == b"small", "file size limit: the earlier entry stays")
    check((out / "big.bin").read_bytes() == big[:limit], "file size limit: the file keeps what was written")
    check(not (out / "after.txt").exists(), "file size limit: no later entry")


def append_under_file_size_limit(programs, top, names):
    """guess --append-to a list that the limit lets grow by two bytes: the
    write stops short, the list is cut back to what it was."""
    listed = b"a.txt\n" * 100
    target = top / "append.list"
    target.write_bytes(listed)
    (top / "words.txt").write_bytes(b"miss\n")

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(listed) + 2, len(listed) + 2))

    result = subprocess.run(programs.command_of("xpac", "guess", "--names", names, "--words", top / "words.txt",
                                                "--pattern", "{word}.txt", "--hash", f"{name_hash(b'miss.txt'):08X}",
                                                "--append-to", target),
                            capture_output=True, timeout=300, preexec_fn=limited)
    err = result.stderr.decode("latin-1")
    check(result.returncode == 1 and err.endswith("xpac: Stream write error. File too large\n"),
          f"append under a file size limit: {result.returncode} {err!r}")
    check(target.read_bytes() == listed, "append under a file size limit: the list is as it was")


def output_file_held(programs, top, names):
    source = top / "held-out.xpac"
    archive(source, [(b"first.txt", b"new first"), (b"held.txt", b"new held"), (b"after.txt", b"never")])
    out = top / "held-out"
    out.mkdir()
    (out / "held.txt").write_bytes(b"old held")
    with Held(programs, out / "held.txt"):
        code, err = programs.extract("-o", out, source, "--names", names)
    expected = [f'xpac: Cannot create file "{programs.path(out / "held.txt")}". {text}\n' for text in SHARING_VIOLATION]
    check(code == 1 and err in expected, f"output file held open: {code} {err!r}")
    check((out / "first.txt").read_bytes() == b"new first", "output file held open: the earlier entry stays")
    check((out / "held.txt").read_bytes() == b"old held", "output file held open: the held file is untouched")
    check(not (out / "after.txt").exists(), "output file held open: no later entry")
    # Released, the same command goes through: nothing was left open.
    code, err = programs.extract("-o", out, source, "--names", names)
    check(code == 0 and (out / "held.txt").read_bytes() == b"new held", f"after the release: {code} {err!r}")


def archive_held(programs, top, names):
    source = top / "held.xpac"
    archive(source, [(b"first.txt", b"first")])
    with Held(programs, source):
        code, err = programs.extract(source, "--names", names)
    expected = [f'xpac: Cannot open file "{programs.path(source)}". {text}\n' for text in SHARING_VIOLATION]
    check(code == 1 and err in expected, f"archive held open: {code} {err!r}")
    check(not (top / "held").exists(), "archive held open: no folder made")
    code, err = programs.extract(source, "--names", names)
    check(code == 0 and (top / "held" / "first.txt").read_bytes() == b"first", f"after the release: {code} {err!r}")


def archive_held_for_reading(programs, top, names):
    """A reader that shares the archive with readers only: a writer that would
    replace the archive opens it as one that changes it in place does, so it
    is refused before it writes anything, in the system's words."""
    source = top / "read.xpac"
    archive(source, [(b"first.txt", b"first")])
    before = source.read_bytes()
    tree = top / "read-tree"
    tree.mkdir()
    (tree / "first.txt").write_bytes(b"changed")
    expected = [f'xpac: Cannot open file "{programs.path(source)}". {text}\n' for text in SHARING_VIOLATION]
    commands = {"update --copy": ["update", "--copy", source, tree],
                "pack --force": ["pack", tree, "-o", source, "--force"]}
    with Held(programs, source, "read"):
        for label, command in commands.items():
            result = subprocess.run(programs.command_of("xpac", *command), capture_output=True, timeout=300)
            err = result.stderr.decode("latin-1")
            check(result.returncode == 1 and err in expected, f"{label} of an archive held for reading: {err!r}")
    check(source.read_bytes() == before, "archive held for reading: unchanged")
    check(sorted(p.name for p in top.iterdir() if p.name.startswith(".read")) == [],
          f"archive held for reading: nothing left beside it: {list(top.iterdir())}")


def main():
    programs = Programs(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")
    with tempfile.TemporaryDirectory(prefix="xpac-faults-") as scratch:
        top = pathlib.Path(scratch)
        names = top / "names.list"
        names.write_bytes(b"first.txt\nbig.bin\nafter.txt\nheld.txt\n")
        if programs.windows:
            output_file_held(programs, top, names)
            archive_held(programs, top, names)
            archive_held_for_reading(programs, top, names)
        else:
            file_size_limit(programs, top, names)
            append_under_file_size_limit(programs, top, names)
            print("skipped: files held open (POSIX has no share modes)")
    print(f"{len(failures)} failed" if failures else "all fault checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
