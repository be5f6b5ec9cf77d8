#!/usr/bin/env bash
# The explorer's thumbnail view under Wine, figures in bench/README.md: an
# archive of PICTURES PNG pictures of SIDE x SIDE pixels (each drawn apart,
# so none decodes from another's cache) with a names list naming every one,
# then thumbnail_bench.exe (see bench/thumbnail_bench.cpp).
# Usage: bench/thumbnail_bench.sh [BUILD_DIR] [PICTURES] [SIDE] [RUNS]   (build/windows 10000 256 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
pictures=${2:-10000}
side=${3:-256}
runs=${4:-5}
# The window needs a display: a session of our own (scripts/gui-session).
if [ -z "${XPAC_GUI_SESSION:-}" ]; then
  cmake --build "$build" --target thumbnail_bench -j2 >/dev/null
  exec "$root/scripts/gui-session" "$0" "$build" "$pictures" "$side" "$runs"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$root" "$work" "$pictures" "$side" <<'PY'
import pathlib, struct, sys, zlib
sys.path.insert(0, str(pathlib.Path(sys.argv[1]) / "tests"))
from xpac_fixtures import name_hash
work, count, side = pathlib.Path(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

def png(i):
    # A pattern of its own for each picture, as textures differ: a row of
    # its own, shifted on every line.
    base = bytes(((x * 3 + i) & 255, (x * 5 + i * 7) & 255, (x ^ i) & 255)[c] for x in range(side) for c in range(3))
    rows = b"".join(b"\0" + base[3 * (y % side):] + base[:3 * (y % side)] for y in range(side))
    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b"")

names = [b"textures\\set%02d\\tex%05d.png" % (i % 20, i) for i in range(count)]
data = [png(i) for i in range(count)]
offset = 16 + 16 * count
table = [b"XPAC", struct.pack(">iII", count, 0, 0)]
for name, blob in zip(names, data):
    table.append(struct.pack(">IIII", name_hash(name), offset, len(blob), 0))
    offset += len(blob)
(work / "pictures.xpac").write_bytes(b"".join(table) + b"".join(data))
(work / "pictures.list").write_bytes(b"".join(n + b"\r\n" for n in names))
print("archive: %d pictures of %dx%d, %.1f MB" % (count, side, side, offset / 1e6))
PY

w() { printf 'Z:%s' "${1//\//\\}"; }
echo "--- $pictures pictures, $runs runs"
"$root/scripts/wine-run" "$build/bin/thumbnail_bench.exe" "$(w "$work/pictures.xpac")" "$(w "$work/pictures.list")" "$runs" |
  tr -d '\r'
