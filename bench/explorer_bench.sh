#!/usr/bin/env bash
# The explorer at 1,000,000 entries under Wine: open to the first painted
# list against `xpac.exe list` of the same archive with the same names list
# to a file, a keystroke in the search box, and memory per entry
# (explorer_bench.exe); figures in bench/README.md.
# Usage: bench/explorer_bench.sh [BUILD_DIR] [ENTRIES] [RUNS]   (build/windows 1000000 3)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
entries=${2:-1000000}
runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target explorer_bench xpac -j2 >/dev/null

python3 - "$work" "$entries" <<'PY'
import pathlib, struct, sys
sys.path.insert(0, str(pathlib.Path(sys.argv[0]).resolve().parent))
sys.path.insert(0, "tests")
from xpac_fixtures import name_hash
work, count = pathlib.Path(sys.argv[1]), int(sys.argv[2])
names = [b"mod%03d\\sub%02d\\item%07d.dat" % (i % 500, i % 37, i) for i in range(count)]
offset = 16 + 16 * count
table = [b"XPAC", struct.pack(">iII", count, 0, 0)]
table += [struct.pack(">IIII", name_hash(n), offset + (i % 1024) * 16, 16, 0) for i, n in enumerate(names)]
(work / "big.xpac").write_bytes(b"".join(table) + b"0123456789ABCDEF" * 1024)
(work / "FileNames.list").write_bytes(b"".join(n + b"\r\n" for n in names))
PY

cd "$root"
w() { printf 'Z:%s' "${1//\//\\}"; }
"$root/scripts/wine-run" "$build/bin/explorer_bench.exe" "$(w "$work/big.xpac")" "$(w "$work/FileNames.list")" "$runs" |
  tr -d '\r'
# xpac reads Projects/FileNames.list beside itself: a copy of the program with the list.
mkdir -p "$work/xpac/Projects"
cp "$build/bin/xpac.exe" "$build/bin/BRVLib.dll" "$work/xpac/"
cp "$work/FileNames.list" "$work/xpac/Projects/"
hyperfine --runs "$runs" --warmup 1 \
  "$root/scripts/wine-run $work/xpac/xpac.exe list $(w "$work/big.xpac") > $work/list.txt"
