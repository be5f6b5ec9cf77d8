#!/usr/bin/env bash
# Whole-process timings of mod packages, medians from hyperfine, in one run:
#   1. mod apply of a mod of 100 entries of 4 KiB to the 1 GiB archive of
#      the update benchmarks, and mod revert --all of it, against cp of the
#      archive (each run starts from the state the other leaves);
#   2. mod check of 10 mods of 1,000 entries against a 100,000-entry
#      archive: time and peak memory, and how both grow with the entries
#      the mods touch (10 x 100, 10 x 1,000) and with the archive (10,000
#      and 100,000 entries, the same 10 x 100 touched).
# Usage: bench/mod_bench.sh [BIN_DIR]   (default build/native/bin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bin=$(cd "${1:-build/native/bin}" && pwd)
xpac="$bin/xpac"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/xpac-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "file system of $work: $(stat -f -c %T "$work")"

python3 bench/make_update_archive.py "$work"
mkdir -p "$work/hundred/__Unknown"
for k in $(seq 0 163 16300 | head -100); do
  head -c 4096 /dev/urandom >"$work/hundred/__Unknown/$(printf %08X $((0x10000000 + k)))"
done
"$xpac" mod make -q "$work/game.xpac" "$work/hundred" -o "$work/hundred.xmod" --name hundred
hyperfine --warmup 1 --runs 9 --export-json "$work/apply.json" \
  -n "xpac mod apply (100 entries of 4 KiB)" --prepare "'$xpac' mod revert -q '$work/game.xpac' --all || true" \
  "'$xpac' mod apply -q '$work/game.xpac' '$work/hundred.xmod'" \
  -n "xpac mod revert --all (of them)" --prepare "'$xpac' mod apply -q '$work/game.xpac' '$work/hundred.xmod' || true" \
  "'$xpac' mod revert -q '$work/game.xpac' --all" \
  -n "cp of the archive" --prepare "rm -f '$work/copy.xpac'" "cp '$work/game.xpac' '$work/copy.xpac'"
rm -rf "$work/copy.xpac" "$work/hundred" "$work"/game.xpac "$work"/.game.xpac.mods "$work/mod"

check() {  # label entries mods per
  local dir="$work/check-$2-$3x$4"
  mkdir -p "$dir"
  python3 bench/make_mod_check_data.py "$dir" "$2" "$3" "$4"
  local packages=()
  for m in $(seq 0 $(($3 - 1))); do
    "$xpac" mod make -q "$dir/big.xpac" "$dir/mod$m" -o "$dir/mod$m.xmod" --name "mod$m"
    packages+=("$dir/mod$m.xmod")
  done
  hyperfine --warmup 1 --runs 7 --export-json "$dir/check.json" -i -n "$1" \
    "'$xpac' mod check '$dir/big.xpac' ${packages[*]} >/dev/null 2>&1"
  /usr/bin/time -f %M -o "$dir/rss" "$xpac" mod check "$dir/big.xpac" "${packages[@]}" >/dev/null 2>&1 || true
  echo "$1: peak memory $(tail -1 "$dir/rss") KiB"
  rm -rf "$dir"/mod*/
}
check "mod check, 10 x 1,000 entries, 100,000-entry archive" 100000 10 1000
check "mod check, 10 x 100 entries, 100,000-entry archive" 100000 10 100
check "mod check, 10 x 100 entries, 10,000-entry archive" 10000 10 100

python3 - "$work"/apply.json "$work"/check-*/check.json <<'PY'
import json, sys
medians = {}
for path in sys.argv[1:]:
    for result in json.load(open(path))["results"]:
        medians[result["command"]] = result["median"]
        print(f"{result['command']}: median {result['median'] * 1000:.1f} ms")
cp = medians["cp of the archive"]
print(f"apply / cp: {medians['xpac mod apply (100 entries of 4 KiB)'] / cp:.3f}")
print(f"revert / cp: {medians['xpac mod revert --all (of them)'] / cp:.3f}")
PY
