#!/usr/bin/env python3
"""The modding round trip as users run it, checked byte for byte on disk:
extract then pack --like gives the same archive (both byte orders, several
alignments); update changes what it is asked and nothing else; cat writes
the exact bytes. On Linux also a loop of SIGKILLs at random moments of
update and of pack --force: every time, the archive is the old one or the
new one, whole, and the next run removes what the killed one left.

usage: round_trip.py BIN_FOLDER SYSTEM [LAUNCH]"""
import hashlib
import os
import pathlib
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from xpac_fixtures import Launcher, archive_bytes, check, failures, name_hash  # noqa: E402

class Xpac(Launcher):
    def command(self, *args):
        return self.command_of("xpac", *args)

    def run(self, *args):
        result = subprocess.run(self.command(*args), capture_output=True, timeout=300)
        return result.returncode, result.stdout, result.stderr.decode("latin-1")


def align(offset, alignment):
    return (offset + alignment - 1) // alignment * alignment


def build_archive(entries, big_endian, alignment, reserved=(0, 0)):
    """entries: (hash, data, reserved word); data in table order at the
    alignment, empty entries where the data has reached."""
    table_end = 16 + 16 * len(entries)
    records, data, position = [], bytearray(), table_end
    for hash_value, payload, word in entries:
        if payload:
            position = align(position, alignment)
            data += bytes(position - table_end - len(data)) + payload
        records.append((hash_value, position, len(payload), word))
        position += len(payload)
    return archive_bytes(records, bytes(data), big_endian, reserved=reserved)


def parse_archive(blob):
    order = ">" if blob[:4] == b"XPAC" else "<"
    count, first, second = struct.unpack(order + "iII", blob[4:16])
    entries = [struct.unpack(order + "IIII", blob[16 + 16 * i:32 + 16 * i]) for i in range(max(count, 0))]
    return order, (first, second), entries


def data_of(blob, entry):
    return blob[entry[1]:entry[1] + entry[2]]


GAME_NAMES = [b"readme.txt", b"data\\model.bin", b"data\\empty.dat", b"..\\outside.txt", b"sfx\\boom.wav"]


def game_entries(rng):
    entries = [(name_hash(name), rng.randbytes(rng.choice([0, 5, 300, 70000])) if i else b"Read me.\n", i * 3)
               for i, name in enumerate(GAME_NAMES)]
    entries += [(rng.getrandbits(32), rng.randbytes(rng.randrange(1, 5000)), 0) for _ in range(20)]
    return entries


def unchanged_round_trip(xpac, top, rng):
    names = top / "names.list"
    names.write_bytes(b"\r\n".join(GAME_NAMES) + b"\r\n")
    for big_endian in (True, False):
        for alignment in (1, 16, 4096):
            case = top / f"rt-{big_endian}-{alignment}"
            case.mkdir()
            old = build_archive(game_entries(rng), big_endian, alignment, reserved=(7, 0xDEADBEEF))
            (case / "game.xpac").write_bytes(old)
            code, _, err = xpac.run("extract", "-q", "--names", names, "-o", case / "mod", case / "game.xpac")
            check(code == 0, f"extract for the round trip: {err}")
            code, _, err = xpac.run("pack", "-q", case / "mod", "-o", case / "again.xpac", "--like", case / "game.xpac")
            check(code == 0 and err == "", f"pack --like: {err}")
            again = (case / "again.xpac").read_bytes() if (case / "again.xpac").exists() else b""
            check(again == old, f"pack --like of the unchanged unpacking differs ({big_endian}, {alignment})")


def update_round_trip(xpac, top, rng):
    case = top / "update"
    case.mkdir()
    entries = game_entries(rng)
    old = build_archive(entries, True, 512, reserved=(1, 2))
    (case / "game.xpac").write_bytes(old)
    changes = case / "changes"
    (changes / "data").mkdir(parents=True)
    (changes / "data" / "model.bin").write_bytes(b"a new model")
    unknown = entries[7][0]
    (changes / "__Unknown").mkdir()
    (changes / "__Unknown" / f"{unknown:08x}").write_bytes(b"the unknown one, changed")
    (changes / "new.txt").write_bytes(b"a new file")
    removed = entries[9][0]
    code, _, err = xpac.run("update", "-q", case / "game.xpac", changes, "--remove", f"{removed:08X}")
    check(code == 0, f"update: {err}")
    new = (case / "game.xpac").read_bytes()
    _, _, before = parse_archive(old)
    order, reserved, after = parse_archive(new)
    check(order == ">" and reserved == (1, 2), "update kept byte order and header")
    kept = [e for e in before if e[0] != removed]
    check([e[0] for e in after] == [e[0] for e in kept] + [name_hash(b"new.txt")], "update's table order")
    changed = {name_hash(b"data\\model.bin"): b"a new model", unknown: b"the unknown one, changed",
               name_hash(b"new.txt"): b"a new file"}
    for old_entry, new_entry in zip(kept + [None], after):
        if new_entry[0] in changed:
            check(data_of(new, new_entry) == changed[new_entry[0]], f"update's new data of {new_entry[0]:08X}")
            check(new_entry[1] % 512 == 0, "new data at the archive's alignment")
        else:
            check(data_of(new, new_entry) == data_of(old, old_entry), f"untouched data of {new_entry[0]:08X}")
        if old_entry:
            check(new_entry[3] == old_entry[3], "reserved word kept")
    # The old bytes after the table, untouched, where the table left them.
    first = min(e[1] for e in before if e[2])
    check(new[first:len(old)] == old[first:], "the old data byte for byte")
    code, out, err = xpac.run("cat", case / "game.xpac", "data\\model.bin", f"{unknown:08X}", "readme.txt")
    check(code == 0 and out == b"a new model" + b"the unknown one, changed" + b"Read me.\n", f"cat: {out!r} {err}")
    check(sorted(p.name for p in case.iterdir()) == ["changes", "game.xpac"], "nothing left beside the archive")


def cat_to_terminal(xpac, top):
    """cat with standard output on a terminal (a pseudo-terminal): text goes
    through, binary data only with --force."""
    import pty  # noqa: F401  (Linux only, like the caller)
    archive = top / "tty.xpac"
    archive.write_bytes(build_archive([(name_hash(b"a.txt"), b"plain text\n", 0),
                                       (name_hash(b"b.bin"), b"\x89PNG\0\1", 0)], True, 1))

    def run(*args):
        main, side = os.openpty()
        result = subprocess.run(xpac.command(*args), stdout=side, stderr=subprocess.PIPE, timeout=60)
        os.close(side)
        shown = b""
        try:
            while chunk := os.read(main, 4096):
                shown += chunk
        except OSError:
            pass
        os.close(main)
        return result.returncode, shown, result.stderr.decode("latin-1")

    code, shown, err = run("cat", archive, "b.bin", "a.txt")
    check(code == 1 and shown.replace(b"\r\n", b"\n") == b"plain text\n", f"cat to a terminal: {code} {shown!r}")
    check(err == f'xpac: {archive}: "b.bin" holds binary data; not written to a terminal (--force writes it)\n',
          f"cat's refusal: {err!r}")
    code, shown, err = run("cat", "--force", archive, "b.bin")
    check(code == 0 and shown.startswith(b"\x89PNG"), f"cat --force to a terminal: {code} {shown!r} {err}")


def sha(path):
    return hashlib.sha256(path.read_bytes()).hexdigest() if path.exists() else "missing"


def kill_loop(xpac, work, args, old_bytes, new_sha, rounds, label, rollback_args=None):
    """Runs xpac with args on a fresh copy of the old archive, kills it at a
    random moment, and checks what stands under the archive's name: the old
    or the new archive, or (with a journal beside it) one that the next
    writer, run with rollback_args, rolls back to the old one."""
    target = work / "target.xpac"
    journal = work / ".target.xpac.journal"
    # The shortest of three whole runs: the kills fall across one run.
    durations = []
    for _ in range(3):
        target.write_bytes(old_bytes)
        start = time.monotonic()
        subprocess.run(xpac.command(*args), check=True, capture_output=True)
        durations.append(time.monotonic() - start)
        check(sha(target) == new_sha, f"{label}: a run to its end gives the new archive")
    duration = min(durations)
    old_sha = hashlib.sha256(old_bytes).hexdigest()
    seen = {"old": 0, "new": 0, "rolled back": 0, "left over": 0}
    for _ in range(rounds):
        target.write_bytes(old_bytes)
        process = subprocess.Popen(xpac.command(*args), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0, duration))
        process.kill()
        process.wait()
        if journal.exists() and rollback_args:
            seen["rolled back"] += 1
            result = subprocess.run(xpac.command(*rollback_args), capture_output=True)
            check(result.returncode == 0 and b"left by a run that did not finish" in result.stderr,
                  f"{label}: the next writer names the journal: {result.stderr!r}")
            check(not journal.exists(), f"{label}: the next writer removes the journal")
            check(sha(target) == old_sha, f"{label}: rolled back, the archive is the old one")
            continue
        state = sha(target)
        check(state in (old_sha, new_sha), f"{label}: killed, the archive is neither old nor new")
        seen["old" if state == old_sha else "new"] += 1
        leftovers = [p for p in work.iterdir() if p.name.startswith(".target.xpac.")]
        if leftovers:
            seen["left over"] += 1
            result = subprocess.run(xpac.command(*args), capture_output=True)
            check(result.returncode == 0 and b"left by a run that did not finish" in result.stderr,
                  f"{label}: the next run names the left-over file: {result.stderr!r}")
            check(not any(p.name.startswith(".target.xpac.") for p in work.iterdir()),
                  f"{label}: the next run removes the left-over file")
            check(sha(target) == new_sha, f"{label}: the next run finishes the job")
    print(f"{label}: {rounds} kills over {duration * 1000:.0f} ms runs: {seen['old']} old, {seen['new']} new, "
          f"{seen['rolled back']} rolled back, {seen['left over']} with a left-over file")


def kills(xpac, top, rng):
    work = top / "kill"
    work.mkdir()
    # update in place: a 16 MiB archive of 64 entries; two replaced, then 300
    # added (a table that grows over the first entries' data), then 20 removed.
    entries = [(rng.getrandbits(32), rng.randbytes(256 * 1024), 0) for _ in range(64)]
    old = build_archive(entries, False, 4096)
    replaced = top / "kill-replaced" / "__Unknown"
    replaced.mkdir(parents=True)
    for entry in entries[10:12]:
        (replaced / f"{entry[0]:08X}").write_bytes(rng.randbytes(5000))
    added = top / "kill-added" / "new"
    added.mkdir(parents=True)
    for i in range(300):
        (added / f"f{i}.bin").write_bytes(rng.randbytes(rng.randrange(1, 20000)))
    removals = [arg for entry in entries[20:40] for arg in ("--remove", f"{entry[0]:08X}")]
    side = str(top / "side.xpac")
    for label, changes in (("update: replace", [str(replaced.parent)]), ("update: add, a longer table", [str(added.parent)]),
                           ("update: remove", removals)):
        (work / "target.xpac").write_bytes(old)
        xpac.run("update", "-q", work / "target.xpac", *changes, "-o", top / "expected.xpac", "--force")
        args = ["update", "-q", str(work / "target.xpac"), *changes]
        kill_loop(xpac, work, args, old, sha(top / "expected.xpac"), 30, label,
                  rollback_args=args + ["-o", side, "--force"])
    # pack --force over an archive: a tree of 1500 files.
    tree = top / "kill-tree"
    for i in range(1500):
        path = tree / f"d{i % 30}" / f"f{i}.bin"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(rng.randbytes(rng.randrange(0, 20000)))
    xpac.run("pack", "-q", tree, "-o", top / "expected-pack.xpac")
    kill_loop(xpac, work, ["pack", "-q", "--force", str(tree), "-o", str(work / "target.xpac")], old,
              sha(top / "expected-pack.xpac"), 30, "pack --force")


def writers_at_once(xpac, top, rng):
    """Two, four and eight updates of one archive at once, each adding a file
    of its own: with --wait every one gets in; without it each run either
    gets its change in (exit 0) or is refused and changes nothing."""
    case = top / "writers"
    case.mkdir()
    base = build_archive([(rng.getrandbits(32), rng.randbytes(rng.randrange(1, 40000)), 0) for _ in range(50)],
                         True, 16)
    for count in (2, 4, 8):
        for wait in (True, False):
            archive = case / "game.xpac"
            archive.write_bytes(base)
            runs = []
            for i in range(count):
                folder = case / f"w{count}-{wait}-{i}"
                folder.mkdir()
                (folder / f"writer{i}.txt").write_bytes(f"written by {i}".encode())
                extra = ["--wait", "120"] if wait else []
                runs.append(subprocess.Popen(xpac.command("update", "-q", *extra, archive, folder),
                                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
            results = [(run.wait(timeout=300), run.stderr.read().decode("latin-1")) for run in runs]
            blob = archive.read_bytes()
            _, _, table = parse_archive(blob)
            held = {entry[0]: data_of(blob, entry) for entry in table}
            for i, (code, err) in enumerate(results):
                present = held.get(name_hash(f"writer{i}.txt".encode())) == f"written by {i}".encode()
                if code == 0:
                    check(present, f"{count} writers: writer {i} said done but its change is lost")
                else:
                    check(not wait and not present and
                          err == f"xpac: {xpac.path(archive)}: another program is writing this archive\n",
                          f"{count} writers (wait {wait}): writer {i}: {code} {err!r}")
            check(len(table) == 50 + sum(code == 0 for code, _ in results),
                  f"{count} writers: the table holds every change that was reported done")


def kept_links_and_modes(xpac, top):
    """A replaced archive keeps its mode and owner; an archive reached
    through a symbolic link is written where the link leads, the link kept."""
    case = top / "keep"
    (case / "real").mkdir(parents=True)
    (case / "mod").mkdir()
    (case / "mod" / "a.txt").write_bytes(b"new a")
    game = build_archive([(name_hash(b"a.txt"), b"old a", 0), (name_hash(b"b.txt"), b"old b", 0)], True, 1)
    real = case / "real" / "game.xpac"
    link = case / "game.xpac"
    commands = [["update", "-q", link, case / "mod"], ["update", "-q", "--copy", link, case / "mod"],
                ["pack", "-q", "--force", "--like", real, case / "mod", "-o", link]]
    for command in commands:
        real.write_bytes(game)
        os.chmod(real, 0o640)
        owned = os.getuid() == 0
        if owned:
            os.chown(real, 65534, 65534)
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(real)
        code, _, err = xpac.run(*command)
        label = " ".join(map(str, command[:3]))
        check(code == 0, f"{label}: {err}")
        check(link.is_symlink() and os.readlink(link) == str(real), f"{label}: the link stays a link")
        blob = real.read_bytes()
        _, _, table = parse_archive(blob)
        check(data_of(blob, table[0]) == b"new a", f"{label}: the linked archive holds the change")
        info = os.stat(real)
        check(info.st_mode & 0o7777 == 0o640, f"{label}: the mode is kept: {oct(info.st_mode)}")
        if owned:
            check((info.st_uid, info.st_gid) == (65534, 65534), f"{label}: the owner is kept")
        check(sorted(p.name for p in (case / "real").iterdir()) == ["game.xpac"], f"{label}: nothing left beside it")


def like_says_what_it_drops(xpac, top):
    case = top / "like-drops"
    (case / "mod").mkdir(parents=True)
    (case / "mod" / "a.txt").write_bytes(b"a")
    # The data of a.txt right after the table, then 10 bytes no entry claims.
    (case / "gaps.xpac").write_bytes(archive_bytes([(name_hash(b"a.txt"), 32, 1, 0)], b"a" + bytes(10), True))
    code, _, err = xpac.run("pack", "-q", "--like", case / "gaps.xpac", case / "mod", "-o", case / "new.xpac")
    check(code == 0 and err == f"xpac: {xpac.path(case / 'gaps.xpac')}: not kept: 10 bytes after the last entry's data\n",
          f"pack --like names what it drops: {code} {err!r}")


def main():
    xpac = Xpac(*sys.argv[1:4]) if len(sys.argv) > 3 else Xpac(sys.argv[1], sys.argv[2], "")
    rng = random.Random(11)
    with tempfile.TemporaryDirectory(prefix="xpac-roundtrip-") as scratch:
        top = pathlib.Path(scratch)
        unchanged_round_trip(xpac, top, rng)
        update_round_trip(xpac, top, rng)
        like_says_what_it_drops(xpac, top)
        writers_at_once(xpac, top, rng)
        # A SIGKILL of a Wine process is no kill of a Windows program.
        if not xpac.windows:
            cat_to_terminal(xpac, top)
            kept_links_and_modes(xpac, top)
            kills(xpac, top, rng)
    print(f"round_trip: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
