#!/usr/bin/env bash
# Whole-process timings, medians from hyperfine, all in one run:
#   1. xpac update replacing one 4 KiB entry of a 1 GiB archive (16,384
#      entries of 64 KiB, data aligned to 4 KiB), written to a new file,
#      against cp of the archive, and against cp followed by sync of the copy
#      (update flushes its new archive to the disk before the rename; cp does not).
#   2. xpac pack --like against xpac pack of the same tree: the installed
#      documentation (regular files of /usr/share/doc), page cache warm.
# Usage: bench/roundtrip_bench.sh [BIN_DIR]   (default build/native/bin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bin=$(cd "${1:-build/native/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/xpac-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "file system of $work: $(stat -f -c %T "$work")"

python3 - "$work" <<'PY'
import os, struct, sys, pathlib
work = pathlib.Path(sys.argv[1])
count, size, alignment = 16384, 64 * 1024, 4096
table_end = 16 + 16 * count
first = (table_end + alignment - 1) // alignment * alignment
records = b"".join(struct.pack(">IIII", 0x10000000 + k, first + k * size, 4096 if k == 8000 else size, 0)
                   for k in range(count))
with open(work / "game.xpac", "wb") as out:
    out.write(b"XPAC" + struct.pack(">iII", count, 0, 0) + records + bytes(first - table_end))
    block = os.urandom(size)
    for _ in range(count):
        out.write(block)
mod = work / "mod" / "__Unknown"
mod.mkdir(parents=True)
(mod / f"{0x10000000 + 8000:08X}").write_bytes(os.urandom(4096))
PY
echo "archive: $(stat -c %s "$work/game.xpac") bytes"

hyperfine --warmup 1 --runs 7 --export-json "$work/update.json" \
  -n "xpac update (one 4 KiB entry, 1 GiB archive)" \
  "'$bin/xpac' update -q --force '$work/game.xpac' '$work/mod' -o '$work/updated.xpac'" \
  -n "cp of the archive" "cp '$work/game.xpac' '$work/copy.xpac'" \
  -n "cp and sync of the copy" "cp '$work/game.xpac' '$work/copy.xpac' && sync '$work/copy.xpac'"
rm -f "$work/updated.xpac" "$work/copy.xpac" "$work/game.xpac"

mkdir "$work/tree"
(cd /usr/share/doc && find . -type f -print0) | python3 tests/e2e/storable_files.py >"$work/files"
(cd /usr/share/doc && xargs -0 cp --parents -t "$work/tree" <"$work/files")
echo "tree: $(find "$work/tree" -type f | wc -l) files, $(du -sb "$work/tree" | cut -f1) bytes"
"$bin/xpac" pack -q "$work/tree" -o "$work/old.xpac"
hyperfine --warmup 2 --runs 15 --export-json "$work/pack.json" \
  -n "xpac pack" "'$bin/xpac' pack -q --force '$work/tree' -o '$work/plain.xpac'" \
  -n "xpac pack --like" "'$bin/xpac' pack -q --force '$work/tree' -o '$work/like.xpac' --like '$work/old.xpac'"
cmp "$work/old.xpac" "$work/like.xpac" && echo "pack --like of the unchanged tree: byte-identical"

python3 - "$work/update.json" "$work/pack.json" <<'PY'
import json, sys
for path in sys.argv[1:]:
    for result in json.load(open(path))["results"]:
        print(f"{result['command']}: median {result['median'] * 1000:.1f} ms")
PY
