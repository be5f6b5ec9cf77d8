#!/usr/bin/env python3
"""Mod runs killed at random moments: xpac mod apply of two mods, and mod
revert --all of them, each SIGKILLed somewhere in its run, then any next mod
run (mod apply with no package) settles what it left. Every time the archive
and its store must agree: the store lists both mods and the archive is the
whole modded one, or it lists none and the archive is the original, byte for
byte.

usage: mod_kills.py BIN_FOLDER"""
import hashlib
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from xpac_fixtures import archive_bytes, check, failures, name_hash  # noqa: E402

ROUNDS = 30


def sha(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def run(xpac, *args):
    return subprocess.run([xpac, *map(str, args)], capture_output=True, timeout=120)


def game_bytes(rng):
    entries = [(name_hash(f"e{i}".encode()), rng.randbytes(rng.randrange(1, 4000))) for i in range(40)]
    offset, records, data = 16 + 16 * len(entries), [], b""
    for hash_value, payload in entries:
        records.append((hash_value, offset + len(data), len(payload), 0))
        data += payload
    return archive_bytes(records, data, False)


def mods_listed(xpac, game):
    status = run(xpac, "mod", "status", game)
    return [line.split(b"\t")[1] for line in status.stdout.splitlines() if line.startswith(b"mod ")]


def kill_loop(xpac, work, label, prepare, args, states):
    """prepare() sets the archive and store up; args is the run to kill;
    states maps the mods a settled store lists to the archive's sha."""
    game = work / "game.xpac"
    durations = []
    for _ in range(3):
        prepare()
        start = time.monotonic()
        check(run(xpac, *args).returncode == 0, f"{label}: a whole run succeeds")
        durations.append(time.monotonic() - start)
    seen = {}
    for _ in range(ROUNDS):
        prepare()
        process = subprocess.Popen([xpac, *map(str, args)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0, min(durations)))
        process.kill()
        process.wait()
        settled = run(xpac, "mod", "apply", game)
        check(settled.returncode == 0, f"{label}: the next run settles what the killed one left: {settled.stderr!r}")
        listed = tuple(mods_listed(xpac, game))
        check(listed in states, f"{label}: the store lists {listed}")
        if listed in states:
            check(sha(game) == states[listed], f"{label}: the archive is as its store says ({listed})")
        seen[listed] = seen.get(listed, 0) + 1
    print(f"{label}: {ROUNDS} kills: " + ", ".join(f"{len(k)} mods listed {v} times" for k, v in seen.items()))


def main():
    xpac = pathlib.Path(sys.argv[1]) / "xpac"
    rng = random.Random(7)
    with tempfile.TemporaryDirectory(prefix="xpac-mod-kills-") as scratch:
        work = pathlib.Path(scratch)
        game = work / "game.xpac"
        store = work / ".game.xpac.mods"
        original = game_bytes(rng)
        game.write_bytes(original)
        for mod, count in (("A", 12), ("B", 20)):
            folder = work / mod / "__Unknown"
            folder.mkdir(parents=True)
            for i in range(count):
                (folder / f"{name_hash(f'e{i * 2}'.encode()):08X}").write_bytes(rng.randbytes(rng.randrange(1, 5000)))
            (folder / f"{name_hash(f'{mod}{count}'.encode()):08X}").write_bytes(b"new entry of " + mod.encode())
            check(run(xpac, "mod", "make", game, work / mod, "-o", work / f"{mod}.xmod", "--name", mod).returncode
                  == 0, f"mod {mod} is made")
        check(run(xpac, "mod", "apply", game, work / "A.xmod", work / "B.xmod").returncode == 0, "both apply")
        applied = game.read_bytes()
        applied_store = work / "applied.mods"
        shutil.copytree(store, applied_store)
        original_sha = hashlib.sha256(original).hexdigest()
        applied_sha = hashlib.sha256(applied).hexdigest()
        states = {(): original_sha, (b"A", b"B"): applied_sha}

        def fresh():
            shutil.rmtree(store, ignore_errors=True)
            game.unlink()
            game.write_bytes(original)

        def modded():
            shutil.rmtree(store, ignore_errors=True)
            shutil.copytree(applied_store, store)
            game.write_bytes(applied)

        kill_loop(xpac, work, "mod apply", fresh, ["mod", "apply", game, work / "A.xmod", work / "B.xmod"], states)
        kill_loop(xpac, work, "mod revert --all", modded, ["mod", "revert", game, "--all"], states)
    print(f"mod_kills: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
