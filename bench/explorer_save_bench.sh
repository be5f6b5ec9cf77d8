#!/usr/bin/env bash
# The explorer's File > Save of one replaced 4 KiB entry in a 1 GiB archive
# (16,384 entries of 64 KiB, data aligned to 4 KiB, as bench/update_bench.sh
# builds it) against `xpac update` of the same change, all in one run:
#   1. explorer_save_bench.exe under Xvfb and Wine: Save in the real window,
#      from the click to the archive written and shown again (median);
#      then the same change through the engine's update alone in that process;
#   2. xpac.exe update under Wine, the whole process (hyperfine median);
#   3. the native xpac update, the whole process (hyperfine median).
# Usage: bench/explorer_save_bench.sh [BUILD_DIR] [NATIVE_BIN] [RUNS]
#        (defaults build/windows build/native/bin 9)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
native=$(cd "${2:-$root/build/native/bin}" && pwd)
runs=${3:-9}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/xpac-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target explorer_save_bench xpac -j2 >/dev/null

python3 "$root/bench/make_update_archive.py" "$work"
echo "archive: $(stat -c %s "$work/game.xpac") bytes, file system $(stat -f -c %T "$work")"
name=$(printf '__Unknown\\%08X' $((0x10000000 + 8000)))
entry="$work/mod/__Unknown/$(printf %08X $((0x10000000 + 8000)))"
new_entry="head -c 4096 /dev/urandom >'$entry'"
w() { printf 'Z:%s' "${1//\//\\}"; }

"$root/scripts/gui-session" "$root/scripts/wine-run" "$build/bin/explorer_save_bench.exe" \
  "$(w "$work/game.xpac")" "$name" "$(w "$work/picked.bin")" "$runs" | tr -d '\r' | tee "$work/save.txt"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/update.json" --prepare "$new_entry" \
  -n "xpac.exe update under Wine" "'$root/scripts/wine-run' '$build/bin/xpac.exe' update -q '$(w "$work/game.xpac")' '$(w "$work/mod")'" \
  -n "xpac update (native)" "'$native/xpac' update -q '$work/game.xpac' '$work/mod'"

python3 - "$work/save.txt" "$work/update.json" <<'PY'
import json, sys
lines = {l.split()[0]: float(l.split()[1]) / 1000 for l in open(sys.argv[1]) if "_median_ms" in l}
save, engine = lines["explorer_save_median_ms"], lines["engine_update_median_ms"]
medians = {r["command"]: r["median"] for r in json.load(open(sys.argv[2]))["results"]}
print(f"explorer Save: median {save * 1000:.1f} ms; the engine's update alone in that process: {engine * 1000:.1f} ms")
for command, median in medians.items():
    print(f"{command}: median {median * 1000:.1f} ms; Save / this: {save / median:.3f}")
PY
