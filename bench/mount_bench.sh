#!/usr/bin/env bash
# xpac mount against the same archive unpacked into a folder on the same
# disk, page cache warm, medians from hyperfine:
#   1. reading every file (tar of the tree into a pipe; tar skips the reads
#      when it writes to /dev/null itself): an archive of 20,000 files of 64
#      bytes to 512 KiB (1.1 GB), and one of 1,000,000 files of 0 to 64 bytes;
#   2. find MOUNTPOINT | wc -l over the 1,000,000 entries;
#   3. from xpac mount to its first listing (ls), against xpac list of the
#      archive to /dev/null; the mount's run ends with a lazy unmount;
#   4. the server's resident memory with 1,000,000 entries mounted, less what
#      the names list alone takes (xpac resolve --count's peak).
# Needs root or fusermount3, /dev/fuse, about 6 GB in WORK (default: a new
# folder under /tmp), and some minutes: the first read of a million files
# through the mount is one trip to the server per file.
# Usage: bench/mount_bench.sh [BIN_DIR] [WORK]   (default build/native/bin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit
bin=$(cd "${1:-build/native/bin}" && pwd)
xpac=$bin/xpac
keep=${2:-}
work=${keep:-$(mktemp -d)}
mkdir -p "$work"
cleanup() {
  for point in "$work"/mnt-*; do
    ! mountpoint -q "$point" || fusermount3 -uz "$point"
  done
  [ -n "$keep" ] || rm -rf "$work"
}
trap cleanup EXIT

for kind in files million; do
  [ -f "$work/$kind.xpac" ] || python3 bench/make_mount_data.py "$work" "$kind" "$xpac"
  [ -d "$work/$kind-tree" ] ||
    "$xpac" extract -q --names "$work/$kind.list" -o "$work/$kind-tree" "$work/$kind.xpac" 2>/dev/null
  mkdir -p "$work/mnt-$kind"
  mountpoint -q "$work/mnt-$kind" ||
    "$xpac" mount -q --names "$work/$kind.list" "$work/$kind.xpac" "$work/mnt-$kind"
done

hyperfine --warmup 1 --runs 9 --export-json "$work/read.json" \
  -n "mount: read 20,000 files" "tar -cf - -C '$work/mnt-files' . | cat >/dev/null" \
  -n "folder: read 20,000 files" "tar -cf - -C '$work/files-tree' . | cat >/dev/null"
hyperfine --warmup 1 --runs 5 --export-json "$work/read-million.json" \
  -n "mount: read 1,000,000 files" "tar -cf - -C '$work/mnt-million' . | cat >/dev/null" \
  -n "folder: read 1,000,000 files" "tar -cf - -C '$work/million-tree' . | cat >/dev/null"
hyperfine --warmup 1 --runs 9 --export-json "$work/find.json" \
  -n "mount: find | wc -l" "find '$work/mnt-million' | wc -l" \
  -n "folder: find | wc -l" "find '$work/million-tree' | wc -l"
mkdir -p "$work/mnt-first"
hyperfine --warmup 1 --runs 9 --export-json "$work/first.json" \
  -n "mount to first listing" \
  "'$xpac' mount -q --names '$work/million.list' '$work/million.xpac' '$work/mnt-first' && ls '$work/mnt-first' >/dev/null && fusermount3 -uz '$work/mnt-first'" \
  -n "xpac list" "'$xpac' list --names '$work/million.list' '$work/million.xpac' >/dev/null"

server=$(pgrep -f -- "mount -q --names $work/million.list $work/million.xpac $work/mnt-million" | head -n 1)
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$server/status")
names=$(/usr/bin/time -f %M "$xpac" resolve --count --names "$work/million.list" 2>&1 >/dev/null)
entries=$("$xpac" list --names "$work/million.list" "$work/million.xpac" | wc -l)

python3 - "$work" "$rss" "$names" "$entries" <<'PY'
import json, sys
work, rss, names, entries = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
median = {}
for part in ("read", "read-million", "find", "first"):
    for result in json.load(open(f"{work}/{part}.json"))["results"]:
        median[result["command"]] = result["median"]
        print(f"{result['command']}: median {result['median'] * 1000:.1f} ms")
for what, a, b in [("read 20,000 files", "mount: read 20,000 files", "folder: read 20,000 files"),
                   ("read 1,000,000 files", "mount: read 1,000,000 files", "folder: read 1,000,000 files"),
                   ("find", "mount: find | wc -l", "folder: find | wc -l"),
                   ("mount to first listing / list", "mount to first listing", "xpac list")]:
    print(f"{what}: {median[a] / median[b]:.2f}x")
beyond = (rss - names) * 1024
print(f"server: {rss} KiB resident, names list alone {names} KiB: {beyond / entries:.1f} bytes an entry beyond it")
PY
