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
(cd "$source_tree" && find . -type f -print0) | python3 "$(dirname "$0")/storable_files.py" >"$work/files"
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
