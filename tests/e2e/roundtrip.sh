#!/usr/bin/env bash
# Pack, then extract with the names list pack wrote: the tree comes back byte
# for byte. The tree is real and nobody wrote it for this test: the installed
# documentation (/usr/share/doc, or the folder given), copied without its
# links and without the few names an archive cannot hold as they stand.
# Usage: roundtrip.sh BIN_DIR [SOURCE_TREE]
set -euo pipefail
bin=$(cd "$1" && pwd)
source_tree=${2:-/usr/share/doc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "roundtrip: $*" >&2; exit 1; }

# Kept: regular files whose names an archive stores as they stand (no '\',
# ':' or line end), the first of any names that share a hash (case twins
# too), since an archive holds one entry per hash.
(cd "$source_tree" && find . -type f -print0) | python3 -c '
import sys
def name_hash(name):
    value = 0
    for byte in reversed(name):
        if 0x61 <= byte <= 0x7A:
            byte -= 0x20
        if byte >= 0x80:
            byte -= 256
        value = (value * 131 + byte) & 0xFFFFFFFF
    return value
seen = set()
for path in sorted(sys.stdin.buffer.read().split(b"\0")):
    if not path:
        continue
    name = path[2:].replace(b"/", b"\\")
    if any(c in name for c in b":\r\n") or b"\\" in path:
        continue
    h = name_hash(name)
    if h in seen:
        continue
    seen.add(h)
    sys.stdout.buffer.write(path + b"\0")
' >"$work/files"
count=$(tr -cd '\0' <"$work/files" | wc -c)
[ "$count" -ge 1000 ] || fail "only $count files under $source_tree; a thousand or more make the test"
mkdir "$work/tree"
(cd "$source_tree" && xargs -0 cp --parents -t "$work/tree" <"$work/files")

"$bin/xpac" pack -q "$work/tree" -o "$work/docs.xpac" --names-out "$work/docs.list"
[ "$("$bin/xpac" list --names "$work/docs.list" "$work/docs.xpac" | wc -l)" -eq "$count" ] ||
  fail "the archive does not hold $count entries"
"$bin/xpac" list --names "$work/docs.list" --unknown only "$work/docs.xpac" | grep -q . &&
  fail "the names list pack wrote leaves entries unknown"
"$bin/xpac" extract -q --names "$work/docs.list" -o "$work/out" "$work/docs.xpac"
diff -r "$work/tree" "$work/out" >"$work/diff" || fail "the extracted tree differs: $(head -20 "$work/diff")"
echo "roundtrip: $count files from $source_tree packed and extracted byte for byte"
