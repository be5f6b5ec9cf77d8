#!/usr/bin/env python3
"""Names read in the archive's own data (`xpac guess --auto`, references).

Two kinds of tree, each packed whole into an archive with its real data:
  - a real tree of this machine whose files name other files by path (HTML
    documentation: href and src values, relative, with ".." and "#part");
  - a generated game-like tree: Lua scripts, JSON manifests with escaped
    "\\\\" paths, materials naming "../textures/...", models holding UTF-16LE
    texture paths behind a length prefix, and data with real signatures
    (DDS, RIFF WAVE, OggS), besides decoy paths that name nothing.
The names list holds every name except the referenced ones (found here by a
plain regular expression over quoted and attribute strings, resolved as a
browser or a game would), so every referenced name is unknown. The figures:
referenced unknown names, how many `guess --auto` accepts right and false,
and how many the references strategy found.

With --big N, a generated tree grown by N MiB of texture-like data is packed,
and the whole `guess --auto` run is timed against `cat ARCHIVE > /dev/null`
(nine runs of each in turns, the archive read once before, so both read from
the page cache: the medians and the median of the ratios pair by pair).

With --ids, the game tree also holds props models that name each texture
after a 4-byte id, in bytes: a third of such ids end in a printable byte.

usage: references_bench.py XPAC [--real FOLDER...] [--game [--ids]] [--big MIB [--against XPAC]]"""
import argparse
import os
import pathlib
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from xpac_fixtures import name_hash  # noqa: E402

QUOTED = re.compile(rb"""(?:href|src)\s*=\s*["']([^"'#?]+)|["']([^"'\s]+\.[A-Za-z0-9]{1,5})["']""")
# A run of printable bytes in binary data that ends in an extension: its
# end may be a path.
PRINTABLE = re.compile(rb"[\x21-\x7e]{1,254}\.[A-Za-z0-9]{1,5}(?![A-Za-z0-9])")


def fold(name):
    return bytes(b - 0x20 if 0x61 <= b <= 0x7A else b for b in name)


def tree_files(root):
    files = {}
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                rel = os.path.relpath(path, root).encode()
                if b"\\" not in rel:
                    files[rel] = path
    return files


def referenced(files):
    """Names (with '/') that another file of the tree names by path."""
    known = {fold(n) for n in files}
    found = set()
    for name, path in files.items():
        data = pathlib.Path(path).read_bytes()[:16 << 20]
        texts = [data]
        if b"\0" in data:
            texts.append(data.decode("utf-16-le", "ignore").encode("latin-1", "ignore"))
        folder = os.path.dirname(name)
        for text in texts:
            refs = [(match.group(1) or match.group(2)) for match in QUOTED.finditer(text)]
            if b"\0" in data:
                # Any end of a printable run: a name after an id or a hash.
                refs += [run[i:] for run in PRINTABLE.findall(text) for i in range(len(run))]
            for ref in refs:
                ref = ref.replace(b"\\\\", b"/").replace(b"\\", b"/")
                for base in (folder, b""):
                    target = os.path.normpath(os.path.join(base, ref.lstrip(b"/")))
                    if fold(target) in known and fold(target) != fold(name):
                        found.add(fold(target))
    return {n for n in files if fold(n) in found}


def make_game(root, rng, big_mib=0, ids=False):
    def put(name, data):
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)

    levels = 40
    for level in range(levels):
        textures = [f"textures/lvl{level}/{kind}_{n:02d}.dds" for kind in ("wall", "floor", "door")
                    for n in sorted(rng.sample(range(1, 40), 3))]
        sounds = [f"sfx/lvl{level}/{kind}_{n}.wav" for kind in ("step", "hit") for n in sorted(rng.sample(range(1, 20), 2))]
        music = f"music/theme_{level}.ogg"
        for tex in textures:
            put(tex, b"DDS |\0\0\0" + rng.randbytes(120))
        for snd in sounds:
            put(snd, b"RIFF\0\0\0\0WAVEfmt " + rng.randbytes(64))
        put(music, b"OggS\0\2" + rng.randbytes(64))
        manifest = '{"textures": [%s], "music": "%s", "build": "C:\\\\\\\\build\\\\\\\\tmp\\\\\\\\x.obj"}' % (
            ", ".join('"%s"' % t.replace("/", "\\\\\\\\") for t in textures), music)
        put(f"levels/lvl{level}/manifest.json", manifest.encode())
        put(f"materials/lvl{level}.mat", "".join(f"diffuse ../{t}\n" for t in textures[:3]).encode())
        model = b"MDL\x01"
        for tex in textures[3:6]:
            model += struct.pack("<I", len(tex)) + tex.encode("utf-16-le")
        put(f"models/lvl{level}/level.mdl", model + rng.randbytes(256))
        if ids:
            # Props whose model names each texture after a 4-byte id, in bytes.
            props = [f"textures/lvl{level}/prop_{n:02d}.dds" for n in range(6)]
            for tex in props:
                put(tex, b"DDS |\0\0\0" + rng.randbytes(120))
            put(f"models/lvl{level}/props.mdl",
                b"MDL\x02" + b"".join(rng.randbytes(4) + t.encode() + b"\0" for t in props) + rng.randbytes(64))
        put(f"scripts/levels/lvl{level}.lua",
            ("dofile(\"scripts/common/util_%d.lua\")\n" % (level % 7) +
             "".join(f"sound.play('{s}')\n" for s in sounds) +
             f"load_model(\"models/lvl{level}/level.mdl\")\n"
             f"material(\"materials/lvl{level}.mat\")\n").encode())
    for n in range(7):
        put(f"scripts/common/util_{n}.lua", b"return {}\n")
    put("scripts/main.lua", "".join(f'require "scripts/levels/lvl{n}.lua"\n' for n in range(levels)).encode())
    chunk = 16 << 20
    for n in range(big_mib * (1 << 20) // chunk):
        put(f"textures/big/atlas_{n:03d}.dds", b"DDS |\0\0\0" + rng.randbytes(chunk - 8))


def run_case(xpac, label, root, work):
    files = tree_files(root)
    refs = referenced(files)
    archive = work / f"{label}.xpac"
    subprocess.run([xpac, "pack", str(root), "-o", str(archive), "--force"], check=True, capture_output=True)
    listed = [n.replace(b"/", b"\\") for n in files if n not in refs]
    (work / f"{label}.list").write_bytes(b"\r\n".join(listed) + b"\r\n")
    (work / f"{label}.first.list").write_bytes(b"\r\n".join(listed) + b"\r\n")
    truth = {name_hash(n.replace(b"/", b"\\")): fold(n.replace(b"/", b"\\")) for n in refs}
    # A reference inside an entry whose own name is unknown is placed only as
    # it stands and under the known top folders: a second run, on the list
    # the first appended to, places the references of the entries it named.
    report = []
    right = wrong = by_refs = contradicted = 0
    for round_number in (1, 2):
        start = time.monotonic()
        run = subprocess.run([xpac, "guess", "--auto", "--names", str(work / f"{label}.list"), "--archive", str(archive),
                              "--append-to", str(work / f"{label}.list")], capture_output=True, check=True)
        seconds = time.monotonic() - start
        for line in run.stdout.splitlines():
            hash_text, name, strategy, _, verdict, _ = line.split(b"\t")
            contradicted += verdict == b"contradicted"
            if verdict != b"accepted":
                continue
            value = int(hash_text, 16)
            if value in truth and truth[value] == fold(name):
                right += 1
                by_refs += strategy == b"references"
            else:
                wrong += 1
        report.append(f"run {round_number}: {right} right ({by_refs} by references), {wrong} false, "
                      f"{contradicted} contradicted, {seconds:.1f} s")
    print(f"{label}: {len(files)} files, {len(refs)} referenced and unknown; " + "; ".join(report))
    sys.stdout.flush()
    return archive


def seconds_of(command):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, shell=True)
    return time.monotonic() - start


def paired_times(command, yardstick, runs=9):
    """The two commands run in turn, so that both see the machine alike:
    the median of each and the median of the ratios pair by pair."""
    pairs = [(seconds_of(command), seconds_of(yardstick)) for _ in range(runs)]
    return (statistics.median(a for a, _ in pairs), statistics.median(b for _, b in pairs),
            statistics.median(a / b for a, b in pairs))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("xpac")
    parser.add_argument("--real", nargs="*", default=[])
    parser.add_argument("--game", action="store_true")
    parser.add_argument("--ids", action="store_true", help="with --game: props models naming textures after 4-byte ids")
    parser.add_argument("--big", type=int, default=0)
    parser.add_argument("--against", help="another xpac (an earlier build) timed on the same big archive")
    args = parser.parse_args()
    xpac = os.path.abspath(args.xpac)
    with tempfile.TemporaryDirectory(prefix="references-bench-") as scratch:
        work = pathlib.Path(scratch)
        for folder in args.real:
            # A copy without case twins, which one archive cannot hold.
            copy = work / "real" / pathlib.Path(folder).name
            shutil.copytree(folder, copy, symlinks=True)
            seen = set()
            for name in sorted(tree_files(copy)):
                if fold(name) in seen:
                    os.remove(copy / os.fsdecode(name))
                seen.add(fold(name))
            run_case(xpac, pathlib.Path(folder).name, copy, work)
        if args.game:
            make_game(work / "game", random.Random(7), ids=args.ids)
            run_case(xpac, "game", work / "game", work)
        if args.big:
            make_game(work / "big", random.Random(8), args.big)
            archive = run_case(xpac, f"game+{args.big}MiB", work / "big", work)
            cat = f"cat '{archive}' > /dev/null"
            subprocess.run(cat, shell=True, check=True)
            names = work / ("game+%dMiB.first.list" % args.big)
            for label, build in [("guess --auto", xpac)] + ([(f"the same by {args.against}", args.against)]
                                                            if args.against else []):
                guess, cat_seconds, ratio = paired_times(
                    f"'{os.path.abspath(build)}' guess --auto --names '{names}' --archive '{archive}'", cat)
                print(f"{archive.stat().st_size >> 20} MiB archive, medians of 9 run in turns with cat: {label} "
                      f"{guess:.3f} s, cat {cat_seconds:.3f} s, ratio {ratio:.2f}")


if __name__ == "__main__":
    main()
