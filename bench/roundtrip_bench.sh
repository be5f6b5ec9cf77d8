#!/usr/bin/env bash
# Whole-process timings, medians from hyperfine: xpac pack --like against
# xpac pack of the same tree, the installed documentation (regular files of
# /usr/share/doc), page cache warm. update's figures: bench/update_bench.sh.
# Usage: bench/roundtrip_bench.sh [BIN_DIR]   (default build/native/bin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bin=$(cd "${1:-build/native/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/xpac-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "file system of $work: $(stat -f -c %T "$work")"

mkdir "$work/tree"
(cd /usr/share/doc && find . -type f -print0) | python3 tests/e2e/storable_files.py >"$work/files"
(cd /usr/share/doc && xargs -0 cp --parents -t "$work/tree" <"$work/files")
echo "tree: $(find "$work/tree" -type f | wc -l) files, $(du -sb "$work/tree" | cut -f1) bytes"
"$bin/xpac" pack -q "$work/tree" -o "$work/old.xpac"
hyperfine --warmup 2 --runs 15 --export-json "$work/pack.json" \
  -n "xpac pack" "'$bin/xpac' pack -q --force '$work/tree' -o '$work/plain.xpac'" \
  -n "xpac pack --like" "'$bin/xpac' pack -q --force '$work/tree' -o '$work/like.xpac' --like '$work/old.xpac'"
cmp "$work/old.xpac" "$work/like.xpac" && echo "pack --like of the unchanged tree: byte-identical"

python3 - "$work/pack.json" <<'PY'
import json, sys
for path in sys.argv[1:]:
    for result in json.load(open(path))["results"]:
        print(f"{result['command']}: median {result['median'] * 1000:.1f} ms")
PY
