#!/usr/bin/env bash
# xpac extract against tar -xf of a tar holding the same files, in one run on
# the same data: 16 files of 64 MiB, and 20,000 files of 4 KiB. Then the peak
# memory of extracting one 1 GiB entry against an archive with no entries.
# Needs about 5 GB free in the scratch folder; removes everything it made.
#
# usage: bench/extract_bench.sh [XPAC_BINARY] [SCRATCH_FOLDER]
# CASES="big small memory" (the default) picks the parts to run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
xpac=$(realpath "${1:-$here/../build/native/bin/xpac}")
scratch=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/xpac-extract-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
runs=${RUNS:-7}

compare() {
  local kind=$1
  local data=$scratch/$kind
  mkdir -p "$data"
  python3 "$here/make_extract_data.py" "$data" "$kind"
  tar -cf "$data/$kind.tar" -C "$data/tree" .
  rm -rf "$data/tree"
  echo "== $kind: $(du -sh "$data/$kind.xpac" | cut -f1) archive"
  hyperfine --runs "$runs" --warmup 1 --export-json "$scratch/$kind.json" \
    --prepare "rm -rf '$data/out' && mkdir '$data/out' && sync" \
    -n "xpac extract" "'$xpac' extract -q --names '$data/$kind.list' -o '$data/out' '$data/$kind.xpac'" \
    -n "tar -xf" "tar -xf '$data/$kind.tar' -C '$data/out'"
  python3 - "$scratch/$kind.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
medians = {r["command"]: statistics.median(r["times"]) for r in results}
base = medians["xpac extract"]
for command, median in medians.items():
    print(f"median {command:<13} {median:7.3f} s   {median / base:5.2f} x xpac")
PY
  rm -rf "$data"
}

peak_memory() {
  local data=$scratch/huge
  mkdir -p "$data"
  python3 "$here/make_extract_data.py" "$data" huge
  rm -rf "$data/tree"
  printf 'CAPX\0\0\0\0\0\0\0\0\0\0\0\0' >"$data/idle.xpac"
  echo "== peak memory (max resident set, KiB), median of 5"
  for archive in idle huge; do
    local sizes=()
    for _ in 1 2 3 4 5; do
      rm -rf "$data/out"
      sizes+=("$(/usr/bin/time -f %M "$xpac" extract -q --names "$data/huge.list" -o "$data/out" \
        "$data/$archive.xpac" 2>&1 >/dev/null | tail -1)")
    done
    printf '%s\n' "${sizes[@]}" | sort -n | sed -n 3p | xargs printf '%-5s %s KiB\n' "$archive"
  done
  rm -rf "$data"
}

echo "xpac: $xpac"
for part in ${CASES:-big small memory}; do
  case $part in
    big | small) compare "$part" ;;
    memory) peak_memory ;;
    *) echo "unknown part: $part" >&2; exit 2 ;;
  esac
done
