#!/usr/bin/env bash
# In a Windows console xpac.exe's text reads as the characters its ANSI bytes
# stand for, though the console's own code page is another; into a pipe or a
# file the bytes stay exactly as they are. xpac.exe runs in a tmux pane,
# through Wine's console (ANSI code page 1252, console code page 437 here),
# with names that hold "é" (E9), and then the same commands piped.
# Usage: console_text.sh BIN_DIR LAUNCHER
set -euo pipefail
bin=$(cd "$1" && pwd)
xpac="'$(realpath "$2")' '$bin/xpac.exe'"
work=$(mktemp -d)
socket="xpac-console-$$"
# The pane's terminal and Wine's side of it speak UTF-8.
export LC_ALL=C.UTF-8
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "console_text: $*" >&2; exit 1; }

cd "$work"
mkdir -p "tree/café"
echo hi >"tree/café/menu.txt"
eval "$xpac pack -q tree -o café.xpac --names-out names.list"
[ "$(cat names.list)" = $'caf\xe9\\menu.txt\r' ] || fail "names list not in code page 1252: $(od -c names.list)"

# Standard output (hash, list) and standard error (a summary, the progress
# bar, an error message) on the console.
commands="$xpac hash café; $xpac list --names names.list café.xpac; $xpac extract --names names.list café.xpac; $xpac extract nosuché.xpac"
tmux -L "$socket" new-session -d -s console -x 150 -y 20 \
  "cd '$work'; while [ ! -e go ]; do sleep 0.05; done; $commands; echo EXIT=\$?; sleep 30"
tmux -L "$socket" pipe-pane -t console -o "cat >'$work/pane.log'"
touch go
for _ in $(seq 1 600); do
  grep -q 'EXIT=' pane.log 2>/dev/null && break
  sleep 0.1
done
grep -q 'EXIT=1' pane.log || fail "xpac did not end as expected in the console: $(cat -v pane.log)"
screen=$(tmux -L "$socket" capture-pane -p -t console)
for want in '[0-9A-F]\{8\} \+café$' '^café\\menu\.txt \+00000020 \+3$' '^café\.xpac: 1 entries, 3 bytes, ' \
  '^xpac: Cannot open file "Z:.*\\nosuché\.xpac"\. File not found$'; do
  grep -q "$want" <<<"$screen" || fail "'$want' not on the screen: $screen"
done
grep -q 'Θ' <<<"$screen" && fail "bytes shown in the console's code page: $screen"
# The bar, drawn and wiped while the extract ran: see every byte written.
perl -pe 's/\e\[K\e\[1C/ /g; s/\e\[[0-9;?]*[A-Za-z]//g' pane.log >pane.txt
grep -aq 'café\.xpac \[[#-]*\]' pane.txt || fail "no progress bar for café.xpac: $(cat -v pane.txt)"

# Piped: the ANSI bytes, unchanged.
eval "$xpac hash café" >hash.out
grep -aqx $'[0-9A-F]\\{8\\}\tcaf\xe9' hash.out || fail "piped hash: $(od -c hash.out)"
eval "$xpac list --names names.list café.xpac" >list.out
[ "$(cat list.out)" = $'caf\xe9\\menu.txt\t00000020\t3' ] || fail "piped list: $(od -c list.out)"
eval "$xpac extract -o out --names names.list café.xpac" 2>extract.err
grep -aq $'^caf\xe9\\.xpac: 1 entries, 3 bytes, ' extract.err || fail "piped summary: $(od -c extract.err)"
eval "$xpac extract nosuché.xpac" 2>missing.err && fail "a missing archive was unpacked"
grep -aqx $'xpac: Cannot open file "Z:.*\\\\nosuch\xe9\\.xpac"\\. File not found' missing.err ||
  fail "piped error: $(od -c missing.err)"
# Binary data into the null device, which is no console though the C
# runtime calls every character device a terminal.
mkdir -p bintree
printf '\0\1\2' >bintree/bin.bin
eval "$xpac pack -q bintree -o bin.xpac"
eval "$xpac cat bin.xpac bin.bin" >/dev/null 2>null.err || fail "cat into /dev/null refused: $(cat null.err)"
echo "console_text: characters on the console, bytes unchanged in pipes and files"
