#!/usr/bin/env bash
# A drag of 1,000 of the explorer's rows out to a folder against Extract
# Selected of the same rows, under Wine (explorer_drag_bench.exe, in one
# process, medians of RUNS), figures in bench/README.md. The archive holds
# 5,000 entries of 16 KiB in 25 folders; the rows dragged are the first
# 1,000 of its root, in 5 of those folders.
# Usage: bench/explorer_drag_bench.sh [BUILD_DIR] [RUNS]   (build/windows 7)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
runs=${2:-7}
# The window needs a display: a session of our own (scripts/gui-session).
if [ -z "${XPAC_GUI_SESSION:-}" ]; then
  cmake --build "$build" --target explorer_drag_bench -j2 >/dev/null
  exec "$root/scripts/gui-session" "$0" "$build" "$runs"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$root" "$work" <<'PY'
import pathlib, struct, sys
sys.path.insert(0, str(pathlib.Path(sys.argv[1]) / "tests"))
from xpac_fixtures import name_hash
work = pathlib.Path(sys.argv[2])
names = [b"pack%02d\\file%05d.bin" % (i // 200, i) for i in range(5000)]
size = 16384
offset = 16 + 16 * len(names)
table = [b"XPAC", struct.pack(">iII", len(names), 0, 0)]
for i, n in enumerate(names):
    table.append(struct.pack(">IIII", name_hash(n), offset + i * size, size, 0))
with open(work / "drag.xpac", "wb") as f:
    f.write(b"".join(table))
    for i in range(len(names)):
        f.write(bytes([i % 251]) * size)
(work / "drag.list").write_bytes(b"".join(n + b"\r\n" for n in names))
PY

w() { printf 'Z:%s' "${1//\//\\}"; }
echo "--- 1,000 rows dragged out against Extract Selected, $runs runs"
"$root/scripts/wine-run" "$build/bin/explorer_drag_bench.exe" "$(w "$work/drag.xpac")" "$(w "$work/drag.list")" 1000 "$runs" |
  tr -d '\r'
