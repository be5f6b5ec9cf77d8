#!/usr/bin/env bash
# A names list that is no regular file (a pipe on standard input, a process
# substitution, a FIFO) gives xpac the same list as the file itself: the same
# count, the same rows, the same files written. (Linux: on Windows none of
# these has a path a program can be given; the engine's test reads a named
# pipe there.)
# Usage: names_from_pipes.sh BIN_DIR
set -euo pipefail
xpac=$(cd "$1" && pwd)/xpac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # what expected got
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"$'\n'"--- expected"$'\n'"$2"$'\n'"--- got"$'\n'"$3"
    failures=$((failures + 1))
  fi
}

cd "$work" || exit
mkdir -p tree/sfx
for i in $(seq 1 20); do printf 'sound %s' "$i" >"tree/sfx/s$i.wav"; done
"$xpac" pack -q tree -o game.xpac --names-out packed.list
# Far more than one read of the list, and its last line without a line end.
{ cat packed.list; seq -f 'extra\name%g.txt' 1 20000; printf 'last'; } >names.list

want_count=$("$xpac" resolve --count --names names.list)
want_list=$("$xpac" list --names names.list game.xpac)
check "the list from the file" 20021 "$want_count"

# Each kind of list source, given to each command.
with_fifo() {  # command... (the FIFO's path stands for {})
  rm -f fifo && mkfifo fifo
  cat names.list >fifo &
  "${@/\{\}/fifo}"
  wait
}
# cat, not a redirection: standard input must be a pipe, not the file itself.
# shellcheck disable=SC2002
check "resolve, list on standard input" "$want_count" "$(cat names.list | "$xpac" resolve --count --names /dev/stdin)"
check "resolve, process substitution" "$want_count" "$("$xpac" resolve --count --names <(cat names.list))"
check "resolve, FIFO" "$want_count" "$(with_fifo "$xpac" resolve --count --names {})"
# shellcheck disable=SC2002
check "list, list on standard input" "$want_list" "$(cat names.list | "$xpac" list --names /dev/stdin game.xpac)"
check "list, process substitution" "$want_list" "$("$xpac" list --names <(cat names.list) game.xpac)"
check "list, FIFO" "$want_list" "$(with_fifo "$xpac" list --names {} game.xpac)"

# extract: every entry under its name, none unknown.
summary() { sed -E 's/, [0-9.]+ s$//' "$1"; }
"$xpac" extract --names <(cat names.list) -o out game.xpac 2>extract.err
check "extract, process substitution: summary" "game.xpac: 20 entries, 151 bytes, 0 unknown names, 0 names refused as unsafe" \
  "$(summary extract.err)"
check "extract, process substitution: files" "$(cd tree && find . -type f | sort)" "$(cd out && find . -type f | sort)"

[ "$failures" -eq 0 ] || exit 1
echo "names_from_pipes: pipes, process substitutions and FIFOs read as the file"
