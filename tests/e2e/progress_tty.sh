#!/usr/bin/env bash
# xpac extract draws its progress bar on a terminal and nowhere else: run it
# in a real terminal (a tmux pane, every byte it writes recorded), then with
# standard error piped to a file. The bar never changes what is written or how
# the command ends: an archive whose table is cut short writes the same
# entries, with the same message and exit code, either way. With a launcher
# (scripts/wine-run) the Windows xpac.exe runs in the terminal, through Wine's
# console.
# Usage: progress_tty.sh BIN_DIR [LAUNCHER]
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -n "${2:-}" ]; then
  xpac="'$(realpath "$2")' '$bin/xpac.exe'"
else
  xpac="'$bin/xpac'"
fi
work=$(mktemp -d)
session="xpac-progress-$$"
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  tmux kill-session -t "$session-cut" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "progress_tty: $*" >&2; exit 1; }

# Paths relative to the work folder, which both systems read the same way.
cd "$work" || exit
# An archive of a few hundred entries, packed by xpac itself.
mkdir -p tree/sub
for i in $(seq 1 300); do
  head -c 20000 /dev/urandom >"tree/sub/file$i.bin"
done
eval "$xpac pack -q tree -o game.xpac --names-out names.list"

# The pane waits for the go file, so the recording starts before xpac does.
tmux new-session -d -s "$session" -x 100 -y 20 \
  "cd '$work' || exit; while [ ! -e go ]; do sleep 0.05; done; $xpac extract --names names.list -o out1 game.xpac; echo EXIT=\$?; sleep 30"
tmux pipe-pane -t "$session" -o "cat >'$work/pane.log'"
touch "$work/go"
for _ in $(seq 1 600); do
  grep -q 'EXIT=' "$work/pane.log" 2>/dev/null && break
  sleep 0.1
done
grep -q 'EXIT=0' "$work/pane.log" || fail "xpac did not end well in the terminal: $(cat "$work/pane.log")"
# Wine's console draws through escape sequences, a blank as "erase to the end,
# one step right"; the text as it reads.
perl -pe 's/\e\[K\e\[1C/ /g; s/\e\[[0-9;?]*[A-Za-z]//g' "$work/pane.log" >"$work/pane.txt"
# The bar: its frame, the entries and bytes done, the rate and the time left.
grep -aqE 'game\.xpac \[[#-]+\] +[0-9]+%  [0-9]+/300 entries  [0-9.]+ [KMG]?i?B/5\.7 MiB  ([0-9.]+ [KMG]?i?B|--)/s  ([0-9]+:[0-9]{2}|-:--) left' \
  "$work/pane.txt" || fail "no progress bar in the terminal: $(cat -v "$work/pane.txt")"
# Wiped before the summary: the screen keeps the summary and no bar.
screen=$(tmux capture-pane -p -t "$session")
grep -q 'game.xpac: 300 entries, 6000000 bytes' <<<"$screen" || fail "no summary on the screen: $screen"
grep -q 'left' <<<"$screen" && fail "the bar stayed on the screen: $screen"

# Piped: the summary line alone, nothing drawn.
eval "$xpac extract --names names.list -o out2 game.xpac" 2>"$work/piped.err"
[ "$(wc -l <"$work/piped.err")" -eq 1 ] || fail "piped standard error holds more than the summary: $(cat -v "$work/piped.err")"
grep -q $'\r' "$work/piped.err" && fail "carriage return in piped standard error"
grep -q '^.*game.xpac: 300 entries, 6000000 bytes, 0 unknown names, 0 names refused as unsafe, [0-9.]* s$' \
  "$work/piped.err" || fail "unexpected piped summary: $(cat "$work/piped.err")"
cmp -s <(cd "$work/tree" && find . -type f -exec md5sum {} + | sort) \
  <(cd "$work/out1" && find . -type f -exec md5sum {} + | sort) || fail "the terminal run wrote other files"

# A table that promises four records and holds three and a half, each entry's
# data the archive's first four bytes: the three entries before the cut are
# written, then "Stream read error" and exit 1, on a terminal as in a pipe.
python3 - "$here/../xpac_fixtures.py" <<'PY'
import importlib.util, sys
found = importlib.util.spec_from_file_location("xpac_fixtures", sys.argv[1])
module = importlib.util.module_from_spec(found)
found.loader.exec_module(module)
names = [b"one.txt", b"two.txt", b"three.txt"]
records = [(module.name_hash(name), 0, 4) for name in names]
module.write_archive("cut.xpac", records, bytes(8), big_endian=False, count=4)
open("cut.list", "wb").write(b"\r\n".join(names) + b"\r\n")
PY
tmux new-session -d -s "$session-cut" -x 100 -y 20 \
  "cd '$work' || exit; $xpac extract --names cut.list -o cut-tty cut.xpac; echo EXIT=\$?; sleep 30"
for _ in $(seq 1 600); do
  screen=$(tmux capture-pane -p -t "$session-cut")
  grep -q 'EXIT=' <<<"$screen" && break
  sleep 0.1
done
grep -q '^xpac: cut.xpac: Stream read error *$' <<<"$screen" || fail "cut table in the terminal, no read error: $screen"
grep -q 'EXIT=1' <<<"$screen" || fail "cut table in the terminal, not exit 1: $screen"
set +e
eval "$xpac extract --names cut.list -o cut-piped cut.xpac" 2>"$work/cut.err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "cut table piped: exit $code"
[ "$(cat "$work/cut.err")" = "xpac: cut.xpac: Stream read error" ] || fail "cut table piped: $(cat -v "$work/cut.err")"
for written in cut-tty cut-piped; do
  [ "$(cd "$work/$written" 2>/dev/null && find . -type f | sort | tr '\n' ' ')" = "./one.txt ./three.txt ./two.txt " ] ||
    fail "cut table: $written does not hold the three entries before the cut: $(ls -R "$work/$written" 2>&1)"
  [ "$(cat "$work/$written/two.txt")" = "CAPX" ] || fail "cut table: $written/two.txt is not the entry's data"
done
echo "progress_tty: bar drawn on a terminal, absent when piped; a cut table ends alike in both"
