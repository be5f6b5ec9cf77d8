#!/usr/bin/env python3
"""Power loss during an in-place update, simulated below the kill loop: one
real run of xpac update is recorded with strace (every write, positioned
write, flush of a file or a folder, creation and removal of a file), and
every prefix of that record is replayed as the disk could hold it after a
power loss: the writes a file had flushed are there, any subset of its later
writes is there or lost, and a name created or removed without a flush of
its folder after it may be either way. On each such disk the next writer
runs, and the archive must then be the old one or the new one, byte for
byte. Not simulated: a write torn inside itself (each system call's bytes are
all there or all lost), reordering across a flush, and a disk that lies
about its flushes.

usage: crash_simulation.py BIN_FOLDER"""
import hashlib
import itertools
import pathlib
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from xpac_fixtures import archive_bytes, check, failures, name_hash  # noqa: E402

CALL = re.compile(r"^(?:\d+ +)?(\w+)\((.*)\) += (-?\d+)")
STRING = re.compile(r'"((?:\\x[0-9a-f]{2})*)"')


def text(hex_string):
    return bytes.fromhex(hex_string.replace("\\x", ""))


def record(xpac, args, folder):
    """The file operations of one run on files under folder, in order."""
    log = folder.parent / "strace.log"
    subprocess.run(["strace", "-f", "-qq", "-xx", "-s", "100000000", "-o", log, "-e",
                    "trace=openat,write,pwrite64,lseek,fsync,fdatasync,close,unlink,rename,ftruncate,copy_file_range",
                    xpac, *args], check=True, capture_output=True)
    fds, positions, ops = {}, {}, []
    for line in log.read_text().splitlines():
        match = CALL.match(line)
        if not match:
            continue
        call, arguments, result = match.group(1), match.group(2), int(match.group(3))
        if result < 0:
            continue
        strings = [text(s) for s in STRING.findall(arguments)]
        fd = int(arguments.split(",")[0]) if arguments[:1].isdigit() else None
        if call == "unlink":
            if strings[0].decode().startswith(str(folder)):
                ops.append(("unlink", strings[0].decode()))
        elif call == "openat":
            path = strings[0].decode()
            if "O_DIRECTORY" in arguments:
                fds[result] = None
            elif path.startswith(str(folder)):
                fds[result], positions[result] = path, 0
                if "O_CREAT" in arguments:
                    ops.append(("create", path))
                if "O_TRUNC" in arguments:
                    ops.append(("truncate", path, 0))
        elif fd not in fds:
            continue
        elif fds[fd] is None:
            if call in ("fsync", "fdatasync"):
                ops.append(("syncdir",))
            elif call == "close":
                del fds[fd]
        elif call in ("write", "pwrite64"):
            offset = int(arguments.rsplit(",", 1)[1]) if call == "pwrite64" else positions[fd]
            ops.append(("write", fds[fd], offset, strings[0][:result]))
            if call == "write":
                positions[fd] += result
        elif call == "lseek":
            positions[fd] = result
        elif call in ("fsync", "fdatasync"):
            ops.append(("sync", fds[fd]))
        elif call == "close":
            del fds[fd]
        elif call == "copy_file_range":
            check(False, "the simulation expects no in-kernel copies: keep its files small")
    return ops


def main():
    xpac = pathlib.Path(sys.argv[1]) / "xpac"
    rng = random.Random(5)
    with tempfile.TemporaryDirectory(prefix="xpac-crash-") as scratch:
        top = pathlib.Path(scratch)
        disk = top / "disk"
        disk.mkdir()
        # 20 entries right after a table with no room to grow: adding 30
        # moves the first entries' data; one entry replaced, one removed.
        entries = [(name_hash(f"e{i}".encode()), rng.randbytes(rng.randrange(1, 3000))) for i in range(20)]
        offset, records, data = 16 + 16 * len(entries), [], b""
        for hash_value, payload in entries:
            records.append((hash_value, offset + len(data), len(payload), 0))
            data += payload
        old = archive_bytes(records, data, False)
        mod = top / "mod"
        (mod / "new").mkdir(parents=True)
        for i in range(30):
            (mod / "new" / f"{i}.bin").write_bytes(rng.randbytes(rng.randrange(1, 2000)))
        (mod / "e3").write_bytes(b"replaced")
        game = disk / "game.xpac"
        game.write_bytes(old)
        ops = record(xpac, ["update", "-q", game, mod, "--remove", "e7"], disk)
        new = game.read_bytes()
        check(new != old, "the recorded run changed the archive")
        journal = str(disk / ".game.xpac.journal")
        check(("unlink", journal) in ops, "the run removed its journal")
        states = set()
        for cut in range(len(ops) + 1):
            states.update(disks_after(ops[:cut], {str(game): old}, rng))
        empty = top / "empty"
        empty.mkdir()
        outcomes = {"old": 0, "new": 0}
        for files in states:
            # The archive keeps its identity from disk to disk, as it does on
            # the one disk a power loss hits; everything else goes.
            for item in disk.iterdir():
                if item != game:
                    shutil.rmtree(item) if item.is_dir() else item.unlink()
            for path, content in files:
                pathlib.Path(path).write_bytes(content)
            subprocess.run([xpac, "update", "-q", game, empty, "-o", top / "side.xpac", "--force"],
                           capture_output=True)
            after = game.read_bytes()
            check(after in (old, new) and not pathlib.Path(journal).exists(),
                  f"after a power loss and the next writer the archive is neither old nor new "
                  f"({sorted(p for p, _ in files)})")
            outcomes["old" if after == old else "new"] += 1
        print(f"crash simulation: {len(ops)} operations, {len(states)} distinct disks after a power loss: "
              f"{outcomes['old']} rolled back or old, {outcomes['new']} new")
    print(f"crash_simulation: {len(failures)} failures")
    return 1 if failures else 0


def disks_after(ops, initial, rng):
    """The disks a power loss after ops could leave, each a sorted tuple of
    (path, content)."""
    durable = {path: bytearray(content) for path, content in initial.items()}
    pending = {path: [] for path in durable}
    # Whether each name is on the disk: True, False, or None for either way
    # (created or removed since the folder's last flush).
    names = {path: True for path in durable}
    unsettled = {}
    for op in ops:
        kind = op[0]
        if kind == "syncdir":
            names.update(unsettled)
            unsettled = {}
            continue
        path = op[1]
        if kind == "create":
            durable.setdefault(path, bytearray())
            pending.setdefault(path, [])
            if not names.get(path):
                names[path], unsettled[path] = None, True
        elif kind in ("write", "truncate"):
            pending[path].append(op)
        elif kind == "sync":
            for write in pending[path]:
                apply(durable[path], write)
            pending[path] = []
        elif kind == "unlink":
            names[path], unsettled[path] = None, False
    results = []
    choices = []
    for path in durable:
        count = len(pending[path])
        subsets = (list(itertools.product((False, True), repeat=count)) if count <= 4 else
                   [tuple(rng.random() < 0.5 for _ in range(count)) for _ in range(12)] +
                   [(True,) * count, (False,) * count])
        exists = {True: [True], False: [False], None: [False, True]}[names.get(path, False)]
        choices.append([(path, keep, there) for keep in subsets for there in exists])
    for combination in itertools.product(*choices):
        files = []
        for path, keep, there in combination:
            if not there:
                continue
            content = bytearray(durable[path])
            for write, kept in zip(pending[path], keep):
                if kept:
                    apply(content, write)
            files.append((path, bytes(content)))
        results.append(tuple(sorted(files)))
        if len(results) > 400:
            break
    return results


def apply(content, op):
    if op[0] == "truncate":
        del content[op[2]:]
        return
    _, _, offset, data = op
    if len(content) < offset:
        content.extend(bytes(offset - len(content)))
    content[offset:offset + len(data)] = data


if __name__ == "__main__":
    sys.exit(main())
