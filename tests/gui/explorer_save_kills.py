#!/usr/bin/env python3
"""The explorer's File > Save killed at random moments, on Linux under Wine:
the real window (explorer_save_kill.exe) replaces one entry of a 16 MiB
archive and adds 300 files (a table that grows over the first entries' data),
and is killed with SIGKILL at a random moment of its
Save. What stands under the archive's name is then the old archive, the new
one, or one whose journal the next writer (xpac.exe update) rolls back to the
old one.

Usage: explorer_save_kills.py BIN [ROUNDS]   (BIN: the windows build's bin)
"""
import hashlib
import pathlib
import random
import struct
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
WINE_RUN = str(ROOT / "scripts" / "wine-run")


def winpath(path):
    return "Z:" + str(path).replace("/", "\\")


def sha(path):
    return hashlib.sha256(path.read_bytes()).hexdigest() if path.exists() else "missing"


def build_archive(rng):
    """64 entries of 256 KiB under hashes, data aligned to 4 KiB, little-endian."""
    count, size, alignment = 64, 256 * 1024, 4096
    first = (16 + 16 * count + alignment - 1) // alignment * alignment
    hashes = [rng.getrandbits(32) for _ in range(count)]
    records = b"".join(struct.pack("<IIII", h, first + k * size, size, 0) for k, h in enumerate(hashes))
    head = b"CAPX" + struct.pack("<iII", count, 0, 0) + records
    return head + bytes(first - len(head)) + rng.randbytes(count * size), hashes


def save(bin_dir, target, entry, picked, added):
    return subprocess.Popen([WINE_RUN, str(bin_dir / "explorer_save_kill.exe"), winpath(target), entry,
                             winpath(picked), winpath(added)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def main():
    bin_dir = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    rng = random.Random(5)
    failures = []
    with tempfile.TemporaryDirectory(prefix="xpac-save-kills-") as scratch:
        work = pathlib.Path(scratch)
        old, hashes = build_archive(rng)
        old_sha = hashlib.sha256(old).hexdigest()
        target, journal = work / "target.xpac", work / ".target.xpac.journal"
        picked = work / "picked.bin"
        picked.write_bytes(rng.randbytes(300 * 1024))
        entry = "__Unknown\\%08X" % hashes[10]
        added = work / "added"
        added.mkdir()
        for i in range(300):
            (added / f"f{i}.bin").write_bytes(rng.randbytes(rng.randrange(1, 20000)))
        empty = work / "empty"
        empty.mkdir()

        # Whole runs: the new archive, and how long a Save takes.
        durations = []
        for _ in range(2):
            target.write_bytes(old)
            process = save(bin_dir, target, entry, picked, added)
            out, _ = process.communicate()
            if process.returncode != 0 or "saved" not in out:
                print(f"FAIL: a whole Save: exit {process.returncode}, {out!r}")
                return 1
            durations.append(float(out.split("saved")[1].split()[0]) / 1000)
        new_sha = sha(target)
        duration = min(durations)

        seen = {"old": 0, "new": 0, "rolled back": 0}
        for _ in range(rounds):
            target.write_bytes(old)
            process = save(bin_dir, target, entry, picked, added)
            if process.stdout.readline().strip() != "saving":
                failures.append("the program did not reach Save")
                process.kill()
                process.wait()
                continue
            time.sleep(rng.uniform(0, duration))
            process.kill()
            process.wait()
            # Wine lets go of the killed program's files once its server knows.
            time.sleep(0.3)
            if journal.exists():
                seen["rolled back"] += 1
                result = subprocess.run([WINE_RUN, str(bin_dir / "xpac.exe"), "update", "-q", winpath(target),
                                         winpath(empty), "-o", winpath(work / "side.xpac"), "--force"],
                                        capture_output=True)
                if result.returncode != 0 or b"left by a run that did not finish" not in result.stderr:
                    failures.append(f"the next writer did not name the journal: {result.stderr!r}")
                if journal.exists() or sha(target) != old_sha:
                    failures.append("rolled back, the archive is not the old one")
                continue
            state = sha(target)
            if state not in (old_sha, new_sha):
                failures.append("killed during Save, the archive is neither old nor new")
            else:
                seen["old" if state == old_sha else "new"] += 1
        print(f"explorer Save: {rounds} kills over {duration * 1000:.0f} ms saves: {seen['old']} old, "
              f"{seen['new']} new, {seen['rolled back']} rolled back")
    for failure in failures:
        print(f"FAIL: explorer Save killed: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
