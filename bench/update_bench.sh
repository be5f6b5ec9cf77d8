#!/usr/bin/env bash
# Whole-process timings of update on a 1 GiB archive (16,384 entries of
# 64 KiB, data aligned to 4 KiB), medians from hyperfine, all in one run:
#   1. in place, replacing one 4 KiB entry (new bytes each run, so no run
#      finds the file unchanged), against cp of the archive;
#   2. in place, adding 100 entries (new names each run), so the table grows
#      into the room the alignment left and then over the first entries' data;
#   3. update -o, replacing the one entry, against cp followed by sync of the
#      copy (update flushes its new archive before the rename; cp does not).
# Usage: bench/update_bench.sh [BIN_DIR]   (default build/native/bin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bin=$(cd "${1:-build/native/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/xpac-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "file system of $work: $(stat -f -c %T "$work")"

python3 bench/make_update_archive.py "$work"
echo "archive: $(stat -c %s "$work/game.xpac") bytes"
entry="$work/mod/__Unknown/$(printf %08X $((0x10000000 + 8000)))"
new_entry="head -c 4096 /dev/urandom >'$entry'"
# 100 files under names no earlier run used.
new_files="rm -rf '$work/add' && mkdir -p '$work/add' && for i in \$(seq 100); do head -c 4096 /dev/urandom >'$work/add/'\$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \\n').bin; done"

hyperfine --warmup 1 --runs 9 --export-json "$work/in-place.json" \
  -n "xpac update in place (one 4 KiB entry)" --prepare "$new_entry" "'$bin/xpac' update -q '$work/game.xpac' '$work/mod'" \
  -n "xpac update in place (100 entries added)" --prepare "$new_files" "'$bin/xpac' update -q '$work/game.xpac' '$work/add'" \
  -n "cp of the archive" --prepare "$new_entry" "cp '$work/game.xpac' '$work/copy.xpac'"
rm -f "$work/copy.xpac"
hyperfine --warmup 1 --runs 7 --export-json "$work/copy.json" --prepare "$new_entry" \
  -n "xpac update -o (one 4 KiB entry)" "'$bin/xpac' update -q --force '$work/game.xpac' '$work/mod' -o '$work/updated.xpac'" \
  -n "cp and sync of the copy" "cp '$work/game.xpac' '$work/copy.xpac' && sync '$work/copy.xpac'"
echo "archive after the runs: $(stat -c %s "$work/game.xpac") bytes"

python3 - "$work/in-place.json" "$work/copy.json" <<'PY'
import json, sys
medians = {}
for path in sys.argv[1:]:
    for result in json.load(open(path))["results"]:
        medians[result["command"]] = result["median"]
        print(f"{result['command']}: median {result['median'] * 1000:.1f} ms")
cp, cp_sync = medians["cp of the archive"], medians["cp and sync of the copy"]
print(f"in place, one entry / cp: {medians['xpac update in place (one 4 KiB entry)'] / cp:.3f}")
print(f"in place, 100 added / cp: {medians['xpac update in place (100 entries added)'] / cp:.3f}")
print(f"update -o / (cp + sync): {medians['xpac update -o (one 4 KiB entry)'] / cp_sync:.2f}")
PY
