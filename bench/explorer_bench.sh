#!/usr/bin/env bash
# The explorer under Wine against xpac.exe on the same files, figures in
# bench/README.md:
#  1. in one process (explorer_bench.exe measure): an archive of ENTRIES
#     records with a names list naming every one opened to the first painted
#     list, keystrokes in the search box, and the memory the names base and
#     the open archive take;
#  2. whole commands, with hyperfine: the explorer made, its list loaded and
#     the archive opened and painted, against `xpac.exe list` of the same
#     archive with the same list to a file;
#  3. whole commands: 20,000 entries of 4 KiB, all selected and extracted,
#     against `xpac.exe extract` of the same archive with the same list;
#  4. in one process (explorer_bench.exe answers): how long the window takes
#     to answer a message every 20 ms during Reload Names, the opening, Extract
#     Selected, Save and Compact (an archive of 64 entries of 4 MiB).
# Usage: bench/explorer_bench.sh [BUILD_DIR] [ENTRIES] [RUNS]   (build/windows 1000000 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
entries=${2:-1000000}
runs=${3:-5}
# The window needs a display: a session of our own (scripts/gui-session).
if [ -z "${XPAC_GUI_SESSION:-}" ]; then
  cmake --build "$build" --target explorer_bench xpac -j2 >/dev/null
  exec "$root/scripts/gui-session" "$0" "$build" "$entries" "$runs"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$root" "$work" "$entries" <<'PY'
import pathlib, struct, sys
sys.path.insert(0, str(pathlib.Path(sys.argv[1]) / "tests"))
from xpac_fixtures import name_hash
work, count = pathlib.Path(sys.argv[2]), int(sys.argv[3])

def write(archive, names_list, names, data):
    offset = 16 + 16 * len(names)
    table = [b"XPAC", struct.pack(">iII", len(names), 0, 0)]
    for i, n in enumerate(names):
        table.append(struct.pack(">IIII", name_hash(n), offset + data[i][0], data[i][1], 0))
    (work / archive).write_bytes(b"".join(table))
    (work / names_list).write_bytes(b"".join(n + b"\r\n" for n in names))

# A million records sharing 16 KiB of data.
names = [b"mod%03d\\sub%02d\\item%07d.dat" % (i % 500, i % 37, i) for i in range(count)]
write("big.xpac", "big.list", names, [((i % 1024) * 16, 16) for i in range(count)])
with open(work / "big.xpac", "ab") as f:
    f.write(b"0123456789ABCDEF" * 1024)
# 20,000 entries of 4 KiB each.
names = [b"pack%02d\\file%05d.bin" % (i % 40, i) for i in range(20000)]
write("small.xpac", "small.list", names, [(i * 4096, 4096) for i in range(20000)])
with open(work / "small.xpac", "ab") as f:
    for i in range(20000):
        f.write(bytes([i % 251]) * 4096)
# 64 entries of 4 MiB with 4 KiB of nothing after each, for Save and Compact.
names = [b"data\\chunk%02d.bin" % i for i in range(64)]
write("data.xpac", "data.list", names, [(i * ((1 << 22) + 4096), 1 << 22) for i in range(64)])
with open(work / "data.xpac", "ab") as f:
    for i in range(64):
        f.write(bytes([i]) * (1 << 22) + bytes(4096))
PY

cd "$root"
w() { printf 'Z:%s' "${1//\//\\}"; }
# hyperfine hands each command to a shell: the Windows paths go in single
# quotes, or the shell eats their backslashes.
q() { printf "'%s'" "$(w "$1")"; }
wine_run=$root/scripts/wine-run
bench=$build/bin/explorer_bench.exe
xpac=$build/bin/xpac.exe

echo "--- in one process: $entries entries, $runs runs"
"$wine_run" "$bench" measure "$(w "$work/big.xpac")" "$(w "$work/big.list")" "$runs" | tr -d '\r'

echo "--- open to the first painted list against xpac.exe list"
hyperfine --runs "$runs" --warmup 1 --export-json "$work/open.json" \
  -n explorer "$wine_run $bench open $(q "$work/big.xpac") $(q "$work/big.list")" \
  -n "xpac list" "$wine_run $xpac list $(q "$work/big.xpac") --names $(q "$work/big.list") > $work/list.txt"

echo "--- extract 20,000 x 4 KiB against xpac.exe extract"
hyperfine --runs "$runs" --warmup 1 --export-json "$work/extract.json" --prepare "rm -rf $work/out" \
  -n explorer "$wine_run $bench extract $(q "$work/small.xpac") $(q "$work/small.list") $(q "$work/out")" \
  -n "xpac extract" "$wine_run $xpac extract $(q "$work/small.xpac") --names $(q "$work/small.list") -o $(q "$work/out") -q"

echo "--- the window's answers during each long command"
"$wine_run" "$bench" answers "$(w "$work/big.xpac")" "$(w "$work/big.list")" "$(w "$work/small.xpac")" \
  "$(w "$work/small.list")" "$(w "$work/data.xpac")" "$(w "$work/answers-out")" | tr -d '\r'

echo "--- medians"
python3 - "$work/open.json" "$work/extract.json" <<'PY'
import json, sys
for path in sys.argv[1:]:
    explorer, xpac = (r["median"] for r in json.load(open(path))["results"])
    print("%s: explorer %.3f s, xpac %.3f s, ratio %.2f" % (path.rsplit("/", 1)[1][:-5], explorer, xpac, explorer / xpac))
PY
