#!/usr/bin/env python3
"""Recall and precision of `xpac guess --auto` on real names corpora.

A corpus is the file paths under a folder of this machine (never made up),
written as archive-side names (`usr\\share\\man\\man1\\ls.1.gz`). 10% of the
names are withheld, either at random or as whole folders (folders drawn at
random until 10% of the names are gone). An archive holds every name's hash,
the names list the rest; `xpac guess --auto --append-to` runs on them, and
the names it adds are counted against the withheld ones, without regard to
ASCII case. With --data, each entry holds its file's data too (at most
--data-cap MiB of each, as an archive's 32-bit offsets must reach it), so
what the files write about each other counts as in a real archive. Per strategy, the hits (best name per hash) are split into right
and false, and the estimated precision is set against the measured one.

usage: recovery_bench.py XPAC CORPUS_FOLDER... [--holdout random|folders]
                         [--precision P] [--seed N] [--keep DIR]
                         [--data [--data-cap MIB]]"""
import argparse
import os
import pathlib
import random
import re
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from xpac_fixtures import name_hash, table_bytes  # noqa: E402


def fold(name):
    return bytes(b - 0x20 if 0x61 <= b <= 0x7A else b for b in name)


def corpus_names(root):
    """Every regular file under root, as an archive-side name; one per hash."""
    names, seen = [], set()
    for folder, dirs, files in os.walk(os.fsencode(root)):
        dirs.sort()
        for file in sorted(files):
            path = os.path.join(folder, file)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            name = path.lstrip(b"/")
            if b"\\" in name or b":" in name or b"\n" in name or b"\r" in name:
                continue
            name = name.replace(b"/", b"\\")
            value = name_hash(name)
            if value not in seen:
                seen.add(value)
                names.append(name)
    return names


def folder_of(name):
    cut = name.rfind(b"\\")
    return name[: cut + 1]


def withhold(names, how, rng):
    goal = len(names) // 10
    if how == "random":
        return set(rng.sample(range(len(names)), goal))
    by_folder = {}
    for i, name in enumerate(names):
        by_folder.setdefault(fold(folder_of(name)), []).append(i)
    folders = sorted(by_folder)
    rng.shuffle(folders)
    held = set()
    for folder in folders:
        if len(held) >= goal:
            break
        held.update(by_folder[folder])
    return held


def file_of(name):
    return b"/" + name.replace(b"\\", b"/")


def write_archive(path, names, data_cap=None):
    offset = 16 + 16 * len(names)
    if data_cap is None:
        pathlib.Path(path).write_bytes(table_bytes([(name_hash(name), offset, 0) for name in names]))
        return
    sizes = [min(os.path.getsize(file_of(name)), data_cap) for name in names]
    records = []
    for name, size in zip(names, sizes):
        records.append((name_hash(name), offset, size))
        offset += size
    if offset >= 1 << 32:
        sys.exit(f"the data takes {offset >> 20} MiB, beyond what 32-bit offsets reach: lower --data-cap")
    with open(path, "wb") as out:
        out.write(table_bytes(records))
        for name, size in zip(names, sizes):
            with open(file_of(name), "rb") as data:
                out.write(data.read(size).ljust(size, b"\0"))


def run(args, work, names, held):
    known = [n for i, n in enumerate(names) if i not in held]
    withheld = {fold(names[i]) for i in held}
    (work / "known.list").write_bytes(b"\r\n".join(known) + b"\r\n")
    (work / "withheld.list").write_bytes(b"\r\n".join(names[i] for i in sorted(held)) + b"\r\n")
    write_archive(work / "all.xpac", names, args.data_cap << 20 if args.data else None)
    added_list = work / "added.list"
    added_list.write_bytes(b"")
    command = [args.xpac, "guess", "--auto", "--names", str(work / "known.list"), "--archive",
               str(work / "all.xpac"), "--append-to", str(added_list), "--precision", str(args.precision)]
    start = time.perf_counter()
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    done = subprocess.run(command, capture_output=True, check=True)
    seconds = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    added = [line for line in added_list.read_bytes().split(b"\r\n") if line]
    right = sum(1 for name in added if fold(name) in withheld)
    # Best name per hash, per strategy: right or false.
    per = {}
    for line in done.stdout.split(b"\n"):
        if not line:
            continue
        _, name, strategy, precision, verdict = line.split(b"\t")[:5]
        row = per.setdefault(strategy.decode(), [0, 0, 0, 0, 0.0])
        ok = fold(name) in withheld
        row[0] += 1
        row[1] += 0 if ok else 1
        if verdict == b"accepted":
            row[2] += 1
            row[3] += 0 if ok else 1
            row[4] += 1 - float(precision.rstrip(b"%")) / 100
    # Missed names whose file name no known name has: no strategy that
    # learns from the list alone can make them.
    known_bases = {fold(name[name.rfind(b"\\") + 1:]) for name in known}
    found = {fold(name) for name in added}
    missed = [names[i] for i in held if fold(names[i]) not in found]
    unseen = sum(1 for name in missed if fold(name[name.rfind(b"\\") + 1:]) not in known_bases)
    return {
        "missed": len(missed), "unseen": unseen,
        "names": len(names), "withheld": len(held), "added": len(added), "right": right,
        "seconds": seconds, "peak_mb": max(peak, before) / 1024, "per": per, "stderr": done.stderr.decode(),
    }


def report(corpus, how, precision, result):
    added, right, held = result["added"], result["right"], result["withheld"]
    print(f"## {corpus}, {how} holdout, --precision {precision}: {result['names']} names, {held} withheld")
    print(f"added {added}, right {right}: recall {100 * right / held:.2f}%, "
          f"precision {100 * right / max(added, 1):.3f}% "
          f"({result['seconds']:.2f} s, peak {result['peak_mb']:.0f} MB of the process)")
    print(f"missed {result['missed']}, of which {result['unseen']} have a file name no known name has "
          f"(recall could reach at most {100 * (held - result['unseen']) / held:.2f}% from the list alone)")
    print(result["stderr"].rstrip())
    print("strategy     best-per-hash  false  accepted  accepted-false  expected-false-accepted")
    for strategy, (hits, false, accepted, accepted_false, expected) in sorted(result["per"].items()):
        print(f"{strategy:12} {hits:13} {false:6} {accepted:9} {accepted_false:15} {expected:24.2f}")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("xpac")
    parser.add_argument("corpus", nargs="+", help="folders whose files make the corpus")
    parser.add_argument("--holdout", choices=["random", "folders"], default="random")
    parser.add_argument("--precision", type=float, default=0.999)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", help="folder to keep the list, archive and added names in")
    parser.add_argument("--data", action="store_true", help="each entry holds its file's data")
    parser.add_argument("--data-cap", type=int, default=16, help="MiB of each file's data at most, with --data")
    args = parser.parse_args()
    names = [name for root in args.corpus for name in corpus_names(root)]
    held = withhold(names, args.holdout, random.Random(args.seed))
    if args.keep:
        work = pathlib.Path(args.keep)
        work.mkdir(parents=True, exist_ok=True)
        report(" + ".join(args.corpus), args.holdout, args.precision, run(args, work, names, held))
    else:
        with tempfile.TemporaryDirectory() as temp:
            report(" + ".join(args.corpus), args.holdout, args.precision, run(args, pathlib.Path(temp), names, held))


if __name__ == "__main__":
    main()
