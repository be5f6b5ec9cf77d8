#!/usr/bin/env bash
# BRVLib exports exactly brv_hash and needs nothing; every program binds it at
# load time and does not start without it.
# Arguments: BIN_DIR SYSTEM(Linux|Windows) OBJDUMP LAUNCHER
set -uo pipefail
bin=$1 system=$2 objdump=$3 launch=${4:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ "$system" = Windows ]; then
  lib=$bin/BRVLib.dll
  dump=$("$objdump" -p "$lib")
  exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
  [ "$exports" = brv_hash ] || fail "BRVLib.dll exports [$exports], not just brv_hash"
  printf '%s\n' "$dump" | grep -q 'DLL Name:' && fail "BRVLib.dll imports: $(printf '%s\n' "$dump" | grep 'DLL Name:' | tr -s ' ')"
  for program in "$bin"/xpac.exe "$bin"/BRVXPACUnpacker.exe; do
    [ -f "$program" ] || continue
    [ "$("$objdump" -p "$program" | grep -c 'DLL Name: BRVLib.dll')" = 1 ] || fail "$(basename "$program") does not import BRVLib.dll"
  done
  programs=("$bin/xpac.exe")
  suffix=.dll
else
  lib=$bin/libBRVLib.so
  exports=$(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}')
  [ "$exports" = brv_hash ] || fail "libBRVLib.so exports [$exports], not just brv_hash"
  needed=$("$objdump" -p "$lib" | grep NEEDED)
  [ -z "$needed" ] || fail "libBRVLib.so needs: $needed"
  [ "$("$objdump" -p "$bin/xpac" | grep -c 'NEEDED.*libBRVLib.so')" = 1 ] || fail "xpac does not link libBRVLib.so"
  programs=("$bin/xpac")
  suffix=.so
fi

# A copy of the program without the library beside it must not start.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for program in "${programs[@]}"; do
  cp "$program" "$scratch/"
  copy=$scratch/$(basename "$program")
  if [ -n "$launch" ]; then
    out=$("$launch" "$copy" hash abc 2>&1); code=$?
  else
    out=$(env -u LD_LIBRARY_PATH "$copy" hash abc 2>&1); code=$?
  fi
  [ $code -ne 0 ] || fail "$(basename "$program") started without BRVLib$suffix: $out"
  printf '%s\n' "$out" | grep -q '0011AD62' && fail "$(basename "$program") ran its code without BRVLib$suffix"
done

# ... and with it, it runs.
if [ -n "$launch" ]; then out=$("$launch" "${programs[0]}" hash abc 2>&1); else out=$("${programs[0]}" hash abc 2>&1); fi
printf '%s\n' "$out" | grep -q $'^0011AD62\tabc' || fail "$(basename "${programs[0]}") with BRVLib printed: $out"

[ $failures -eq 0 ] && echo "brvlib binding: all checks passed"
exit $((failures > 0))
