#!/usr/bin/env bash
# Under Wine: a 20,000-entry archive unpacked in the main window (the real Open
# command, in process) against `xpac.exe extract` of the same archive (whole
# process), plus the engine alone in the window's process and a bare xpac.exe
# start for scale. Medians of RUNS runs; ratios within this one run.
# Usage: bench/gui_vs_xpac.sh [BUILD_DIR] [ENTRIES] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
entries=${2:-20000}
runs=${3:-5}
bin=$build/bin
if [ -z "${XPAC_GUI_SESSION:-}" ]; then
  cmake --build "$build" --target gui_unpack_bench xpac -j "$(nproc)" >/dev/null
  exec "$root/scripts/gui-session" "$0" "$build" "$entries" "$runs"
fi
wine_run=$root/scripts/wine-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/tests/gui/make_archive.py" "$work/big.xpac" "$work/names.list" "$entries"
win() { printf 'Z:%s' "${1//\//\\}"; }

echo "archive: $entries entries, names list of $(wc -l <"$work/names.list") lines"
"$wine_run" "$bin/gui_unpack_bench.exe" "$(win "$work/big.xpac")" "$(win "$work/names.list")" "$runs" |
  tr -d '\r' | tee "$work/gui.txt"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
timed() {  # prints the wall seconds of one run of the command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
for _ in $(seq 1 "$runs"); do
  rm -rf "$work/big"
  timed "$wine_run" "$bin/xpac.exe" extract "$(win "$work/big.xpac")" --names "$(win "$work/names.list")"
done | median >"$work/xpac.txt"
[ -f "$work/big/folder0/file0.bin" ] || { echo "xpac.exe extract wrote nothing"; exit 1; }
for _ in $(seq 1 "$runs"); do timed "$wine_run" "$bin/xpac.exe" hash abc; done | median >"$work/start.txt"

window=$(awk '/window_median_s/ { print $2 }' "$work/gui.txt")
engine=$(awk '/engine_median_s/ { print $2 }' "$work/gui.txt")
xpac=$(cat "$work/xpac.txt")
start=$(cat "$work/start.txt")
printf 'xpac_extract_median_s %.3f\nxpac_start_median_s %.3f\n' "$xpac" "$start"
printf 'window / xpac extract (whole process): %.2f\n' "$(echo "$window / $xpac" | bc -l)"
printf 'window / xpac extract less its start:  %.2f\n' "$(echo "$window / ($xpac - $start)" | bc -l)"
printf 'window / engine alone:                 %.2f\n' "$(echo "$window / $engine" | bc -l)"
