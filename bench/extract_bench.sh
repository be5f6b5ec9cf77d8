#!/usr/bin/env bash
# xpac extract against tar -xf of a tar holding the same files, in one run on
# the same data: 16 files of 64 MiB, 20,000 and 5,000 files of 4 KiB. The
# system calls per entry of both (strace -c -f). Under Wine, xpac.exe extract
# of the 20,000 files against Wine's xcopy /E /I of the tree it wrote. Then the
# peak memory of extracting one 1 GiB entry against an archive with no entries.
# Needs about 5 GB free in the scratch folder; removes everything it made.
#
# usage: bench/extract_bench.sh [XPAC_BINARY] [SCRATCH_FOLDER]
# CASES="big small small5k syscalls memory" (the default) picks the parts to
# run; "wine" adds the Wine part (XPAC_EXE, default build/windows/bin/xpac.exe).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
xpac=$(realpath "${1:-$here/../build/native/bin/xpac}")
scratch=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/xpac-extract-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
runs=${RUNS:-7}

# Medians of each command from a hyperfine JSON file, with the CPU time
# (user + system, hyperfine's means) beside them.
report() {
  python3 - "$1" "$2" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
medians = {r["command"]: statistics.median(r["times"]) for r in results}
base = medians[sys.argv[2]]
for r in results:
    median = medians[r["command"]]
    print(f"median {r['command']:<16} {median:7.3f} s   {median / base:5.2f} x {sys.argv[2]}"
          f"   CPU {r['user'] + r['system']:6.3f} s")
PY
}

make_data() {
  local kind=$1 data=$2
  mkdir -p "$data"
  python3 "$here/make_extract_data.py" "$data" "$kind"
  tar -cf "$data/$kind.tar" -C "$data/tree" .
  rm -rf "$data/tree"
}

compare() {
  local kind=$1
  local data=$scratch/$kind
  make_data "$kind" "$data"
  echo "== $kind: $(du -sh "$data/$kind.xpac" | cut -f1) archive; load: $(uptime | sed 's/.*load/load/')"
  hyperfine --runs "$runs" --warmup 1 --export-json "$scratch/$kind.json" \
    --prepare "rm -rf '$data/out' && mkdir '$data/out' && sync" \
    -n "xpac extract" "'$xpac' extract -q --names '$data/$kind.list' -o '$data/out' '$data/$kind.xpac'" \
    -n "tar -xf" "tar -xf '$data/$kind.tar' -C '$data/out'"
  report "$scratch/$kind.json" "tar -xf"
  rm -rf "$data"
}

# System calls of one whole run, counted by strace -c -f, per entry.
syscalls() {
  local data=$scratch/syscalls entries=20000
  make_data small "$data"
  echo "== system calls per entry, $entries entries of 4 KiB (strace -c -f, whole process)"
  for tool in xpac tar; do
    rm -rf "$data/out" && mkdir "$data/out"
    if [ $tool = xpac ]; then
      strace -c -f -o "$data/$tool.txt" "$xpac" extract -q --names "$data/small.list" -o "$data/out" "$data/small.xpac"
    else
      strace -c -f -o "$data/$tool.txt" tar -xf "$data/small.tar" -C "$data/out"
    fi
    # Lines: % time, seconds, usecs/call, calls, [errors,] name; calls is the fourth.
    awk -v tool=$tool -v n=$entries '$1 ~ /^[0-9.]+$/ {
        if ($NF == "total") printf "%-5s %6.2f calls per entry\n", tool, $4 / n
        else if ($4 / n >= 0.01) printf "      %-14s %6.2f\n", $NF, $4 / n }' "$data/$tool.txt"
  done
  rm -rf "$data"
}

# Under Wine: xpac.exe extract against Wine's own xcopy of the tree it wrote.
# Both are whole Wine processes, started through scripts/wine-run.
wine_compare() {
  local data=$scratch/wine exe
  exe=$(realpath "${XPAC_EXE:-$here/../build/windows/bin/xpac.exe}")
  make_data small "$data"
  win() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }
  local run=$here/../scripts/wine-run
  "$run" "$exe" extract -q --names "$(win "$data/small.list")" -o "$(win "$data/tree")" "$(win "$data/small.xpac")"
  echo "== Wine: 20,000 x 4 KiB; load: $(uptime | sed 's/.*load/load/')"
  hyperfine --runs "$runs" --warmup 1 --export-json "$scratch/wine.json" \
    --prepare "rm -rf '$data/out' '$data/copy' && sync" \
    -n "xpac.exe extract" "'$run' '$exe' extract -q --names '$(win "$data/small.list")' -o '$(win "$data/out")' '$(win "$data/small.xpac")'" \
    -n "xcopy /E /I" "'$run' xcopy /E /I /Q '$(win "$data/tree")' '$(win "$data/copy")'"
  report "$scratch/wine.json" "xcopy /E /I"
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
for part in ${CASES:-big small small5k syscalls memory}; do
  case $part in
    big | small | small5k) compare "$part" ;;
    syscalls) syscalls ;;
    wine) wine_compare ;;
    memory) peak_memory ;;
    *) echo "unknown part: $part" >&2; exit 2 ;;
  esac
done
