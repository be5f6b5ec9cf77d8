#!/usr/bin/env bash
# xpac under a memory limit (ulimit -v) against archives that declare huge
# tables, as sparse files: list streams its rows whatever the count, extract's
# progress bar counts without holding the table, the commands that hold every
# record refuse a table beyond their limit in plain words, and running out of
# memory reads as our own message, never a library's. (Linux: Wine has no
# such limit to set.)
# Usage: memory_limits.sh BIN_DIR
set -euo pipefail
xpac=$(cd "$1" && pwd)/xpac
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit
failures=0
check() {  # what expected got
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"$'\n'"--- expected"$'\n'"$2"$'\n'"--- got"$'\n'"$3"
    failures=$((failures + 1))
  fi
}
# 48 MiB of address space: xpac itself needs under 10.
limit_kib=49152
limited() { (ulimit -v "$limit_kib" && exec "$@"); }

# archive PATH COUNT RECORDS [TAIL]: a little-endian header declaring COUNT,
# a first record named first.txt, then zero records up to RECORDS (a hole in
# the file, no disk), then TAIL bytes, so a TAIL of 1 to 15 cuts the table.
archive() {
  python3 - "$here/../xpac_fixtures.py" "$@" <<'PY'
import importlib.util, sys
found = importlib.util.spec_from_file_location("xpac_fixtures", sys.argv[1])
module = importlib.util.module_from_spec(found)
found.loader.exec_module(module)
path, count, records = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
tail = int(sys.argv[5]) if len(sys.argv) > 5 else 0
with open(path, "wb") as out:
    out.write(module.archive_bytes([(module.name_hash(b"first.txt"), 0, 4)], big_endian=False, count=count))
    out.truncate(16 + 16 * records + tail)
PY
}
printf 'first.txt\r\n' >names.list
# Every record there: 2,147,483,647 of them, 32 GiB.
archive huge.xpac 2147483647 2147483647
# The same count over four million whole records and half a record: 64 MiB
# of table, more than the limit lets a program hold.
archive cut.xpac 2147483647 4194304 8

# list: the first rows at once; the reader stops when head has its rows.
check "list, text: first rows" "first.txt	00000000	4
__Unknown\\00000000	00000000	0
__Unknown\\00000000	00000000	0" "$(limited timeout 60 "$xpac" list --names names.list huge.xpac 2>&1 | head -n 3)"
check "list, json: first rows" '[
  {"hash": "8EBA28D2", "name": "first.txt", "offset": 0, "size": 4, "known": true, "refused": false, "type": "xpac", "grade": "listed", "rivals": []},
  {"hash": "00000000", "name": "__Unknown\\00000000", "offset": 0, "size": 0, "known": false, "refused": false, "type": "data", "grade": null, "rivals": []},' \
  "$(limited timeout 60 "$xpac" list --names names.list huge.xpac --format json 2>&1 | head -n 3 | cut -c 1-200)"
# A cut table: the rows before the cut, then the read error and exit 1.
set +e
rows=$(limited "$xpac" list --names names.list cut.xpac 2>list.err | tail -n +4194304 | head -c 1000)
code=$?
set -e
check "list, cut: the last row before the cut" "__Unknown\\00000000	00000000	0" "$rows"
check "list, cut: message" "xpac: cut.xpac: Stream read error" "$(cat list.err)"
check "list, cut: every row" 4194304 "$(limited "$xpac" list --names names.list cut.xpac 2>/dev/null | wc -l)"

# extract in a terminal, so the progress bar's counting pass runs: it holds
# no table, the entry before the cut is written, the read error ends it.
script -qefc "bash -c 'ulimit -v $limit_kib; \"$xpac\" extract --names names.list -o out --unknown skip cut.xpac; echo EXIT=\$?'" \
  /dev/null </dev/null >terminal.log 2>&1 || true
check "extract in a terminal: message and exit" "xpac: cut.xpac: Stream read error
EXIT=1" "$(tr -d '\r' <terminal.log | grep -aoE '(xpac: .*|EXIT=.*)')"
grep -aq 'cut.xpac \[' terminal.log || check "extract in a terminal: the progress bar" "drawn" "$(cat -v terminal.log)"
check "extract in a terminal: the entry before the cut" "CAPX" "$(cat out/first.txt 2>&1)"

# Commands that hold every record refuse a table beyond their limit at once.
archive many.xpac 16777217 16777217
too_many="xpac: many.xpac: the archive has more than 16777216 entries, too many for this command"
check "diff: too large" "$too_many" "$(limited "$xpac" diff --names names.list many.xpac many.xpac 2>&1)"
check "guess: too large" "$too_many" \
  "$(limited "$xpac" guess --names names.list --archive many.xpac --pattern 'x{num:0-9}' 2>&1)"
check "cat: too large" "$too_many" "$(limited "$xpac" cat many.xpac first.txt 2>&1)"
check "update: too large" "$too_many" "$(limited "$xpac" update many.xpac --remove first.txt -o new.xpac 2>&1)"
mkdir -p tree && printf 'data' >tree/first.txt
check "pack --like: too large" "$too_many" "$(limited "$xpac" pack tree -o like.xpac --like many.xpac 2>&1)"

# unknown holds a few bytes per distinct unknown hash: a million of them, each
# entry's data the archive's own first four bytes, fit well within the limit.
python3 - <<'PY'
import struct
count = 1000000
with open("distinct.xpac", "wb") as out:
    out.write(b"CAPX" + struct.pack("<iII", count, 0, 0))
    out.write(b"".join(struct.pack("<IIII", (i * 2654435761) & 0xFFFFFFFF, 0, 4, 0) for i in range(count)))
PY
check "unknown: a million distinct hashes" "1000009 xpac	1000000" \
  "$(limited "$xpac" unknown --names names.list distinct.xpac 2>&1 | awk 'END { print NR " " last } /^xpac\t/ { last = $0 }')"

# guess --auto bounds the work per name: five names of 6,000 words each (a
# list of 60 KB) are left out of learning and said to be, not learnt from
# at a cost that grows with the square of their length.
python3 -c 'import sys; sys.stdout.write("".join("a_" * 6000 + "%d.txt\n" % i for i in range(5)) + "sfx\\a_1.wav\n")' >long.list
check "guess --auto: overlong names skipped" "5 names of the list skipped: longer than 512 bytes
0 names accepted for 1 unknown hash (estimated precision 100.000%), 0 refused" \
  "$(limited "$xpac" guess --auto --names long.list --hash 12345678 2>&1 >/dev/null | tail -n 2)"

# Out of memory: our own words. A names list of 1 GiB (a hole) is read whole.
truncate -s 1G big.list
set +e
message=$(limited "$xpac" resolve --count --names big.list 2>&1)
code=$?
set -e
check "out of memory: message" "xpac: not enough memory" "$message"
check "out of memory: exit" 1 "$code"

[ "$failures" -eq 0 ] || exit 1
echo "memory_limits: huge tables stream, large ones are refused plainly, no library text"
