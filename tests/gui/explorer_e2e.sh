#!/usr/bin/env bash
# BRVXPACExplorer.exe driven as a user drives it, by keyboard and menus, in
# the Wine desktop of a GUI session (scripts/gui-session): an archive given on
# the command line, the search box, the text and hex previews, copy names,
# Extract Selected into the folder the dialog offers, Extract All into the
# folder it offers, a damaged
# archive through File > Open, 20,000 entries. Screenshots land in SHOTS.
# Usage: tests/gui/explorer_e2e.sh BIN SHOTS   (exit code: failed checks)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd) || exit
bin=$1
shots=$2
wine_run=$root/scripts/wine-run
title="Brevanta 3 XPAC Explorer"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() {
  echo "FAIL: explorer: $*"
  failures=$((failures + 1))
  local desktop
  desktop=$(xdotool search --name "Wine desktop" 2>/dev/null | head -1)
  [ -n "$desktop" ] && import -window "$desktop" "$shots/failure-explorer-$failures.png" 2>/dev/null &&
    echo "      screen: $shots/failure-explorer-$failures.png"
}
probe() { "$wine_run" "$bin/win_probe.exe" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
keys() {
  local desktop
  desktop=$(xdotool search --name "Wine desktop" | head -1)
  xdotool windowfocus --sync "$desktop" 2>/dev/null || xdotool windowfocus "$desktop"
  xdotool "$@"
}
screenshot() {  # NAME WINDOW-TITLE
  local desktop rect
  desktop=$(xdotool search --name "Wine desktop" | head -1)
  rect=$(probe rect "$2") || { fail "no window \"$2\" for the screenshot $1"; return; }
  read -r x y w h <<<"$rect"
  import -window "$desktop" "$tmp/full.png" &&
    convert "$tmp/full.png" -crop "${w}x${h}+${x}+${y}" +repage "$shots/$1.png" &&
    echo "screenshot: $shots/$1.png"
}
# Waits until the clipboard holds exactly the expected lines.
clipboard_is() {
  local _
  for _ in $(seq 1 50); do
    [ "$(probe clipboard)" = "$1" ] && return 0
    sleep 0.2
  done
  echo "      clipboard: $(probe clipboard | head -5)"
  return 1
}
texts_have() {  # TITLE LINE: a child window of TITLE shows LINE (a status bar its first panel)
  local _
  for _ in $(seq 1 50); do
    probe contents "$1" | grep -qxF -- "$2" && return 0
    sleep 0.2
  done
  return 1
}

app=$tmp/app
work=$tmp/work
mkdir -p "$app/Projects" "$work"
cp "$bin/BRVXPACExplorer.exe" "$bin/BRVLib.dll" "$app/"
python3 "$root/tests/gui/make_explorer_archive.py" "$work" "$app/Projects/FileNames.list"

(cd "$app" && exec "$wine_run" BRVXPACExplorer.exe "$(winpath "$work/mods.xpac")") >"$tmp/app.log" 2>&1 &
app_pid=$!
main="$title - [mods.xpac]"

# Find Names on an archive whose list knows a few of a numbered family, then
# changes saved through the window, checked with xpac cat.
edit_and_find_names() {
  python3 -c '
import sys
sys.path.insert(0, sys.argv[3])
from xpac_fixtures import laid_out, name_hash, write_archive
wav = b"RIFF\x24\0\0\0WAVEfmt " + bytes(48)
png = b"\x89PNG\r\n\x1a\n" + bytes(56)
# Every third name known; the thirteenth holds a picture, whatever its name says.
entries = [(b"sfx\\hit_%02d.wav" % i, png if i == 13 else wav) for i in range(30)]
entries.append((b"docs\\keep.txt", b"old words\r\n"))
records, data = laid_out([(name_hash(name), body) for name, body in entries])
write_archive(sys.argv[1], records, data, big_endian=True)
known = [name for i, (name, _) in enumerate(entries) if i % 3 == 0 or name.startswith(b"docs")]
with open(sys.argv[2], "ab") as out:
    out.write(b"".join(name + b"\r\n" for name in known))
' "$work/edit.xpac" "$app/Projects/FileNames.list" "$root/tests"
  printf 'new words\r\n' >"$work/keep-new.txt"
  printf 'added file\r\n' >"$work/added.txt"
  local edit="$title - [edit.xpac]"
  keys key ctrl+o
  probe wait "Open XPAC archive" 40 || { fail "Ctrl+O showed no dialog"; return; }
  keys type --delay 30 "$(winpath "$work/edit.xpac")"
  keys key Return
  probe wait "$edit" 60 || { fail "edit.xpac did not open"; return; }
  keys key F5

  keys key alt+t f
  probe wait "Find Names" 30 || { fail "Tools > Find Names showed no window"; return; }
  local _
  for _ in $(seq 1 150); do
    probe contents "Find Names" | grep -q "names accepted for" && break
    sleep 0.2
  done
  probe contents "Find Names" | grep -q "names accepted for" || fail "Find Names: $(probe contents "Find Names" | tr '\n' '|')"
  screenshot explorer-find-names "Find Names"
  keys key space
  texts_have "Find Names" "$(probe contents "Find Names" | grep -m1 "names added to")" ||
    fail "Accept All: $(probe contents "Find Names" | tr '\n' '|')"
  keys key Escape
  probe gone "Find Names" 30 || fail "Find Names stayed open"
  grep -qaF 'sfx\hit_20.wav' "$app/Projects/FileNames.list" || fail "sfx\\hit_20.wav was not added to the list"
  grep -qaF 'sfx\hit_13.wav' "$app/Projects/FileNames.list" && fail "a name its data contradicts was added"
  probe activate "$edit"

  # Replace docs\keep.txt, add a file, remove sfx\hit_29.wav, save.
  keys key ctrl+f
  keys type --delay 30 "keep.txt"
  keys key Tab Tab ctrl+a
  keys key alt+e r
  probe wait 'Replace docs\keep.txt' 30 || { fail "Edit > Replace showed no dialog"; return; }
  keys type --delay 20 "$(winpath "$work/keep-new.txt")"
  keys key Return
  probe wait "$title - [edit.xpac*]" 30 || fail "no * in the caption after Replace"
  probe activate "$title - [edit.xpac*]"
  keys key alt+e a
  probe wait "Add files to edit.xpac" 30 || { fail "Edit > Add Files showed no dialog"; return; }
  keys type --delay 20 "$(winpath "$work/added.txt")"
  keys key Return
  probe gone "Add files to edit.xpac" 30 || fail "the Add Files dialog stayed"
  probe activate "$title - [edit.xpac*]"
  keys key ctrl+f ctrl+a
  keys type --delay 30 "hit_29"
  keys key Tab Tab ctrl+a Delete
  keys key ctrl+f ctrl+a BackSpace
  screenshot explorer-changes "$title - [edit.xpac*]"
  keys key ctrl+s
  probe wait "$edit" 60 || { fail "Ctrl+S did not save"; return; }
  local cat=("$wine_run" "$bin/xpac.exe" cat "$(winpath "$work/edit.xpac")")
  [ "$("${cat[@]}" 'docs\keep.txt' 2>/dev/null | tr -d '\r')" = "new words" ] || fail "xpac cat: keep.txt not replaced"
  [ "$("${cat[@]}" 'added.txt' 2>/dev/null | tr -d '\r')" = "added file" ] || fail "xpac cat: added.txt not added"
  "${cat[@]}" 'sfx\hit_29.wav' >/dev/null 2>&1 && fail "sfx\\hit_29.wav was not removed"
  "${cat[@]}" 'sfx\hit_27.wav' --force 2>/dev/null | head -c 4 | grep -q RIFF || fail "sfx\\hit_28.wav lost its bytes"
}

run() {
  probe wait "$main" 60 || { fail "the window did not open the archive named on the command line"; return; }
  probe activate "$main"
  texts_have "$main" "	7 entries" || fail "status bar: $(probe contents "$main" | tr '\n' '|')"

  # A piece of a name, in any case, in the search box; the rows copied.
  keys key ctrl+f
  keys type --delay 30 "README"
  keys key Tab Tab ctrl+a ctrl+c
  clipboard_is 'docs\ReadMe.txt' || fail "search for README, copy names"
  keys key Home
  probe contents "$main" | grep -q "^Brevanta 3 mod notes" || fail "no text preview of docs\\ReadMe.txt"
  screenshot explorer-text "$main"

  # A glob over the full names, then the hex view of a binary entry.
  keys key ctrl+f
  keys type --delay 30 "data/**/*.bin"
  keys key Tab Tab Home
  sleep 1
  keys key ctrl+c
  clipboard_is 'data\tables\items.bin' || fail "glob search"
  screenshot explorer-hex "$main"

  # A picture the system does not decode (PPM), told by its bytes.
  keys key ctrl+f
  keys type --delay 30 "sky"
  keys key Tab Tab Home
  sleep 1
  screenshot explorer-image "$main"
  # The gradient drawn: far more colours in the preview pane than a hex view has.
  colours=$(convert "$shots/explorer-image.png" -gravity east -crop 35%x60%+10+0 +repage -format %k info: 2>/dev/null)
  [ "${colours:-0}" -gt 500 ] || fail "no picture in the preview ($colours colours)"

  # Extract Selected into a folder typed in the dialog, the path below
  # the current folder (the whole archive here) kept.
  keys key ctrl+e
  probe wait "Extract to folder" 30 || { fail "Ctrl+E showed no dialog"; return; }
  keys type --delay 20 "$(winpath "$work/chosen")"
  keys key Return
  probe wait "Information" 60 || { fail "Extract Selected showed no summary"; return; }
  probe texts Information | grep -qxF "1 of 1 entries extracted (18445 bytes) into $(winpath "$work/chosen")." ||
    fail "summary: $(probe texts Information | tr '\n' '|')"
  keys key Return
  probe gone Information 30 || fail "the summary stayed"
  [ "$(head -c 8 "$work/chosen/textures/sky.ppm" 2>/dev/null)" = $'P6\n96 64' ] ||
    fail "textures/sky.ppm not extracted with its bytes"
  [ "$(find "$work/chosen" -type f | wc -l)" -eq 1 ] || fail "Extract Selected wrote: $(find "$work/chosen" -type f)"

  # Extract Selected on a folder of the tree (textures, the third below the
  # root) keeps only the paths below it.
  keys key ctrl+f
  keys key BackSpace
  keys key shift+Tab Home Down Down Down
  keys key ctrl+e
  probe wait "Extract to folder" 30 || { fail "Ctrl+E on a folder showed no dialog"; return; }
  keys key ctrl+a
  keys type --delay 20 "$(winpath "$work/textures-only")"
  keys key Return
  probe wait "Information" 60 || { fail "Extract Selected on a folder showed no summary"; return; }
  keys key Return
  probe gone Information 30 || fail "the summary stayed"
  { [ -f "$work/textures-only/sky.ppm" ] && [ -f "$work/textures-only/stripes.bmp" ]; } ||
    fail "the folder's entries below it: $(find "$work/textures-only" -type f)"
  keys key Home

  # Extract All as the unpacker does: into the folder named after the
  # archive that its dialog offers, the refused name under __Unknown.
  keys key alt+f x
  probe wait "Extract to folder" 30 || { fail "Extract All asked for no folder"; return; }
  keys key Return
  probe wait "Information" 60 || { fail "Extract All showed no summary"; return; }
  probe texts Information | grep -q "^7 of 7 entries extracted" || fail "summary: $(probe texts Information | tr '\n' '|')"
  probe texts Information | grep -q "^1 names refused" || fail "no refused name in: $(probe texts Information | tr '\n' '|')"
  keys key Return
  probe gone Information 30 || fail "the summary stayed"
  { [ -f "$work/mods/docs/ReadMe.txt" ] && [ -f "$work/mods/sound/beep.wav" ]; } || fail "Extract All: $(find "$work/mods" | head)"
  [ "$(find "$work/mods/__Unknown" -type f | wc -l)" -eq 2 ] || fail "Extract All: __Unknown holds $(ls "$work/mods/__Unknown")"
  [ -e "$tmp/outside.txt" ] && fail "a refused name was written outside the folder"

  # A damaged archive through File > Open: what its table reads, and the error.
  keys key ctrl+o
  probe wait "Open XPAC archive" 40 || { fail "Ctrl+O showed no dialog"; return; }
  keys type --delay 30 "$(winpath "$work/damaged.xpac")"
  keys key Return
  { probe wait "$title" 30 && texts_have "$title" "Stream read error."; } ||
    fail "no error box for the damaged archive"
  keys key Return
  probe wait "$title - [damaged.xpac]" 30 || fail "the damaged archive did not open"
  texts_have "$title - [damaged.xpac]" "	3 entries" || fail "damaged: $(probe contents "$title - [damaged.xpac]" | tr '\n' '|')"

  # 20,000 entries: open, search, select all, copy.
  keys key ctrl+o
  probe wait "Open XPAC archive" 40 || { fail "Ctrl+O showed no dialog"; return; }
  keys type --delay 30 "$(winpath "$work/many.xpac")"
  keys key Return
  probe wait "$title - [many.xpac]" 60 || { fail "many.xpac did not open"; return; }
  texts_have "$title - [many.xpac]" "	20000 entries" || fail "many: $(probe contents "$title - [many.xpac]" | tr '\n' '|')"
  keys key ctrl+f
  keys type --delay 30 "item1999"
  keys key Tab Tab ctrl+a ctrl+c
  clipboard_is "$(for i in 0 1 2 3 4 5 6 7 8 9; do printf 'pack%d\\item1999%d.dat\n' $(((19990 + i) % 40)) "$i"; done)" ||
    fail "search among 20,000 entries"
  screenshot explorer-many "$title - [many.xpac]"

  edit_and_find_names

  keys key alt+f i
  for _ in $(seq 1 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "File > Exit did not end the program"
  else
    wait "$app_pid" || fail "the program ended with code $?"
  fi
}
run
kill "$app_pid" 2>/dev/null
exit "$failures"
