#!/usr/bin/env bash
# Peak resident memory and wall time of xpac list, which streams its rows,
# against tables of growing size (sparse archives: every record there, all
# zero but the first), output to /dev/null; medians of 5 runs each.
# Usage: bench/list_memory.sh [BIN_DIR]   (default build/native/bin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
bin=$(cd "${1:-build/native/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'first.txt\r\n' >"$work/names.list"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for records in 65536 1048576 4194304 16777216; do
  python3 - "$work/t.xpac" "$records" <<'PY'
import struct, sys
path, records = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as out:
    out.write(b"CAPX" + struct.pack("<i", records) + bytes(8))
    out.truncate(16 + 16 * records)
PY
  for format in text json; do
    for _ in 1 2 3 4 5; do
      /usr/bin/time -f "%M %e" -o "$work/run" "$bin/xpac" list --format "$format" --names "$work/names.list" \
        "$work/t.xpac" >/dev/null
      cat "$work/run"
    done >"$work/runs"
    echo "$records records, $format: peak $(cut -d' ' -f1 "$work/runs" | median) KiB," \
      "$(cut -d' ' -f2 "$work/runs" | median) s"
  done
done
