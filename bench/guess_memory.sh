#!/usr/bin/env bash
# Wall time and peak resident memory (/usr/bin/time) of `xpac guess --auto`
# on generated names lists of 1,000,000 and 10,000,000 lines, each with an
# archive of the names it withholds (bench/make_guess_list.py), against the
# names base alone (`xpac resolve --count`, which loads the list and nothing
# more); and of a guess whose list is /dev/zero. Medians of RUNS runs
# (default 3). With a second xpac (an earlier build), each case runs with
# both, one after the other.
# Usage: bench/guess_memory.sh [XPAC] [OTHER_XPAC]   (default build/native/bin/xpac)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
xpacs=("$(realpath "${1:-build/native/bin/xpac}")")
[[ $# -ge 2 ]] && xpacs+=("$(realpath "$2")")
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Prints "median seconds, median peak MB" of the command, run $runs times.
measure() {
  for _ in $(seq "$runs"); do
    # A command that fails has time put its exit status on a line before.
    /usr/bin/time -f "%e %M" -o "$work/run" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/run"
  done >"$work/runs"
  echo "$(cut -d' ' -f1 "$work/runs" | median) s, $(( $(cut -d' ' -f2 "$work/runs" | median) / 1024 )) MB"
}

for lines in 1000000 10000000; do
  python3 bench/make_guess_list.py "$lines" "$work/names.list" "$work/names.xpac"
  echo "$lines lines ($(( $(stat -c %s "$work/names.list") / 1000000 )) MB):"
  for xpac in "${xpacs[@]}"; do
    echo "  $xpac: base alone $(measure "$xpac" resolve --count --names "$work/names.list")," \
      "guess --auto $(measure "$xpac" guess --auto --names "$work/names.list" --archive "$work/names.xpac")"
  done
done
for xpac in "${xpacs[@]}"; do
  echo "--names /dev/zero, $xpac: $(measure "$xpac" guess --auto --names /dev/zero --archive "$work/names.xpac")"
done
