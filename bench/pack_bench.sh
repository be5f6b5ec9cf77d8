#!/usr/bin/env bash
# Whole-process timings, medians from hyperfine:
#   1. xpac pack against tar -cf of the same tree: the installed documentation
#      (regular files of /usr/share/doc, copied once), page cache warm, both
#      writing to the same file system.
#   2. xpac list --format json of an archive of 100,000 entries, every name
#      known, output to /dev/null.
# Usage: bench/pack_bench.sh [BIN_DIR]   (default build/native/bin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit
bin=$(cd "${1:-build/native/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/tree"
# Without the case twins and other names an archive cannot hold, which tar would take.
(cd /usr/share/doc && find . -type f -print0) | python3 tests/e2e/storable_files.py >"$work/files"
(cd /usr/share/doc && xargs -0 cp --parents -t "$work/tree" <"$work/files")
files=$(find "$work/tree" -type f | wc -l)
bytes=$(du -sb "$work/tree" | cut -f1)
echo "tree: $files files, $bytes bytes"

hyperfine --warmup 2 --runs 15 --export-json "$work/pack.json" \
  -n "xpac pack" "'$bin/xpac' pack -q --force '$work/tree' -o '$work/tree.xpac'" \
  -n "tar -cf" "tar -cf '$work/tree.tar' -C '$work/tree' ."

python3 - "$work/list" <<'PY'
import sys, pathlib
sys.path.insert(0, "tests")
from xpac_fixtures import archive_bytes, name_hash
folder = pathlib.Path(sys.argv[1]); folder.mkdir()
names, seen = [], set()
i = 0
while len(names) < 100000:
    name = b"data\\level%03d\\model_%06d.mdl" % (i % 500, i)
    i += 1
    h = name_hash(name)
    if h not in seen:
        seen.add(h); names.append(name)
(folder / "names.list").write_bytes(b"\r\n".join(names) + b"\r\n")
table_end = 16 + 16 * len(names)
records = [(name_hash(name), table_end + k, 1) for k, name in enumerate(names)]
(folder / "big.xpac").write_bytes(archive_bytes(records, bytes(len(names))))
PY
hyperfine --warmup 2 --runs 15 --export-json "$work/list.json" \
  -n "xpac list --format json (100,000 entries)" \
  "'$bin/xpac' list --format json --names '$work/list/names.list' '$work/list/big.xpac'" \
  -n "xpac list text (100,000 entries)" \
  "'$bin/xpac' list --names '$work/list/names.list' '$work/list/big.xpac'"

python3 - "$work/pack.json" "$work/list.json" <<'PY'
import json, sys
for path in sys.argv[1:]:
    for result in json.load(open(path))["results"]:
        print(f"{result['command']}: median {result['median'] * 1000:.1f} ms")
PY
