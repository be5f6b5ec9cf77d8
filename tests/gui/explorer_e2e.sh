#!/usr/bin/env bash
# BRVXPACExplorer.exe driven as a user drives it, by keyboard and menus, in
# the Wine desktop of a GUI session (scripts/gui-session): an archive given on
# the command line, the search box, the text and hex previews, copy names,
# Extract Selected into the folder the dialog offers, Extract All into the
# folder it offers, a damaged archive through File > Open, 20,000 entries, a
# texture zoomed and Find in the text and hex previews. Screenshots land in
# SHOTS.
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
  # One key at a time: each move in the tree fills the list anew, and on a
  # busy machine keys sent at once have been seen to go astray.
  sleep 0.5
  local key
  for key in shift+Tab Home Down Down Down; do
    keys key "$key"
    sleep 0.3
  done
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
  previews_run

  keys key alt+f i
  for _ in $(seq 1 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "File > Exit did not end the program"
  else
    wait "$app_pid" || fail "the program ended with code $?"
  fi
}
# The previews: a texture zoomed by its keys with its facts above it, Find
# in a text, Go To and Find bytes in the hex view.
previews_run() {
  python3 "$root/tests/gui/make_preview_archive.py" "$work/previews.xpac" "$app/Projects/FileNames.list"
  local shown="$title - [previews.xpac]"
  keys key ctrl+o
  probe wait "Open XPAC archive" 40 || { fail "Ctrl+O showed no dialog"; return; }
  keys type --delay 30 "$(winpath "$work/previews.xpac")"
  keys key Return
  probe wait "$shown" 60 || { fail "previews.xpac did not open"; return; }
  keys key F5
  texts_have "$shown" "	3 entries" || fail "previews: $(probe contents "$shown" | tr '\n' '|')"
  keys key ctrl+f
  keys type --delay 30 "previews"
  keys key Tab Tab Home
  texts_have "$shown" "256 x 256, DXT1, 9 mip levels - fit, 100%" ||
    fail "texture facts: $(probe contents "$shown" | tr '\n' '|')"
  # Tab to the picture, past the list's filters; + zooms (then 150%, 200%).
  local filters=(Tab Tab Tab Tab) back=(shift+Tab shift+Tab shift+Tab shift+Tab)
  keys key "${filters[@]}" Tab plus plus
  texts_have "$shown" "256 x 256, DXT1, 9 mip levels - 200%" ||
    fail "texture zoom: $(probe contents "$shown" | tr '\n' '|')"
  screenshot explorer-texture "$shown"

  # The text in its encoding; Ctrl+F in it, Enter finds, F3 the next.
  keys key "${back[@]}" shift+Tab Down
  texts_have "$shown" "UTF-8, 209 bytes" || fail "text facts: $(probe contents "$shown" | tr '\n' '|')"
  keys key "${filters[@]}" Tab ctrl+f
  keys type --delay 30 "dragon"
  keys key Return F3
  sleep 1
  screenshot explorer-text-find "$shown"

  # The hex view: Ctrl+G goes to an offset, Ctrl+F finds bytes.
  keys key Escape "${back[@]}" shift+Tab Down
  texts_have "$shown" "DATA, 1024 bytes" || fail "hex facts: $(probe contents "$shown" | tr '\n' '|')"
  keys key "${filters[@]}" Tab ctrl+g
  keys type --delay 30 "1F0"
  keys key Return ctrl+f
  keys type --delay 30 '"MAGIC'
  keys key Return
  sleep 1
  screenshot explorer-hex-find "$shown"
}

run

# Name This Entry by keyboard: an unknown entry's row, a wrong name refused
# with its hash shown, the right one (typed with '/') taken into the list and
# shown at once.
name_in_place() {
  local named=$tmp/named names=$tmp/named/Projects/FileNames.list
  mkdir -p "$named/Projects"
  cp "$bin/BRVXPACExplorer.exe" "$bin/BRVLib.dll" "$named/"
  local hash wrong
  read -r hash wrong < <(python3 -c '
import sys
sys.path.insert(0, sys.argv[2])
from xpac_fixtures import laid_out, name_hash, write_archive
records, data = laid_out([(name_hash(b"sfx\\known.wav"), b"known"), (name_hash(b"sfx\\secret.wav"), b"secret")])
write_archive(sys.argv[1], records, data, big_endian=False)
print("%08X %08X" % (name_hash(b"sfx\\secret.wav"), name_hash(b"sfx\\wrong.wav")))
' "$work/named.xpac" "$root/tests")
  printf 'sfx\\known.wav\r\n' >"$names"
  (cd "$named" && exec "$wine_run" BRVXPACExplorer.exe "$(winpath "$work/named.xpac")") >"$tmp/named.log" 2>&1 &
  local named_pid=$! window="$title - [named.xpac]"
  probe wait "$window" 60 || { fail "named.xpac did not open"; return; }
  probe activate "$window"
  keys key ctrl+f
  keys type --delay 30 "$hash"
  keys key Tab Tab ctrl+a
  keys key alt+e n
  probe wait "Name This Entry" 30 || { fail "Edit > Name This Entry showed no dialog"; return; }
  keys type --delay 20 "sfx/wrong.wav"
  keys key Return
  texts_have "Name This Entry" "\"sfx/wrong.wav\" hashes to $wrong, not to the entry's $hash" ||
    fail "the wrong name: $(probe contents "Name This Entry" | tr '\n' '|')"
  screenshot explorer-name-entry "Name This Entry"
  keys key ctrl+a
  keys type --delay 20 "sfx/secret.wav"
  keys key Return
  probe gone "Name This Entry" 30 || fail "the right name was not taken"
  grep -qxF 'sfx\secret.wav' <(tr -d '\r' <"$names") || fail "the list: $(cat "$names")"
  probe activate "$window"
  keys key ctrl+c
  clipboard_is 'sfx\secret.wav' || fail "the row does not show its name"
  keys key alt+f i
  for _ in $(seq 1 300); do kill -0 "$named_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$named_pid" 2>/dev/null
}
name_in_place
kill "$app_pid" 2>/dev/null

# The Mods menu by keyboard: a mod saved from the pending changes, a second
# made by xpac, both applied with their conflict shown first, one reverted;
# each checked with xpac cat.
mods_by_keyboard() {
  local game=$work/modgame
  mkdir -p "$game/two"
  python3 -c '
import sys
sys.path.insert(0, sys.argv[2])
from xpac_fixtures import laid_out, name_hash, write_archive
records, data = laid_out([(name_hash(b"a.txt"), b"aaaa"), (name_hash(b"b.txt"), b"bbbb")])
write_archive(sys.argv[1], records, data, big_endian=True)
' "$game/game.xpac" "$root/tests"
  printf 'a.txt\r\nb.txt\r\n' >>"$app/Projects/FileNames.list"
  printf 'a by one' >"$game/one.txt"
  printf 'a by two' >"$game/two/a.txt"
  local xpac=("$wine_run" "$bin/xpac.exe")
  local open="$title - [game.xpac]" changed="$title - [game.xpac*]"
  (cd "$app" && exec "$wine_run" BRVXPACExplorer.exe "$(winpath "$game/game.xpac")") >"$tmp/mods.log" 2>&1 &
  local pid=$!
  probe wait "$open" 60 || { fail "mods: game.xpac did not open"; kill "$pid"; return; }
  probe activate "$open"

  keys key ctrl+f
  keys type --delay 30 "a.txt"
  keys key Tab Tab ctrl+a
  keys key alt+e r
  probe wait 'Replace a.txt' 30 || { fail "mods: Edit > Replace showed no dialog"; kill "$pid"; return; }
  keys type --delay 20 "$(winpath "$game/one.txt")"
  keys key Return
  probe wait "$changed" 30 || { fail "mods: no * after Replace"; kill "$pid"; return; }
  probe activate "$changed"
  keys key alt+m s
  probe wait "Save changes as mod" 30 || { fail "mods: Save Changes as Mod showed no dialog"; kill "$pid"; return; }
  keys key ctrl+a
  keys type --delay 20 "$(winpath "$game/one.xmod")"
  keys key Return
  probe wait "Mod" 30 || { fail "mods: no box for the mod's name"; kill "$pid"; return; }
  keys type --delay 30 "One"
  keys key Return
  probe wait "Information" 60 || { fail "mods: Save Changes as Mod showed no summary"; kill "$pid"; return; }
  probe texts Information | grep -qxF "Saved the mod \"One\" in \"$(winpath "$game/one.xmod")\": 1 replaced, 0 added, 0 removed." ||
    fail "mods: summary: $(probe texts Information | tr '\n' '|')"
  keys key Return
  probe gone Information 30 || fail "mods: the summary stayed"
  [ "$("${xpac[@]}" cat "$(winpath "$game/game.xpac")" a.txt 2>/dev/null)" = "aaaa" ] || fail "mods: the archive changed"
  "${xpac[@]}" mod make "$(winpath "$game/game.xpac")" "$(winpath "$game/two")" -o "$(winpath "$game/two.xmod")" \
    --name Two >/dev/null 2>&1 || fail "mods: xpac mod make"

  # Apply Mod: Don't Save drops the pending change; both packages chosen.
  probe activate "$changed"
  keys key alt+m a
  probe wait "$title" 30 || { fail "mods: Apply Mod did not ask about the changes"; kill "$pid"; return; }
  keys key n
  probe wait "Choose mod packages" 30 || { fail "mods: Apply Mod showed no file dialog"; kill "$pid"; return; }
  keys type --delay 20 "$(winpath "$game")"
  keys key Return
  sleep 1
  keys type --delay 20 '"one.xmod" "two.xmod"'
  keys key Return
  probe wait "Apply Mod" 60 || { fail "mods: no check's list"; kill "$pid"; return; }
  texts_have "Apply Mod" "1 applies, 0 already applied, 1 conflict, 0 mergeable, 0 stale, 0 missing" ||
    fail "mods: the check: $(probe contents "Apply Mod" | tr '\n' '|')"
  screenshot explorer-mods "Apply Mod"
  keys key Return
  probe wait "Information" 60 || { fail "mods: Apply showed no summary"; kill "$pid"; return; }
  keys key Return
  probe gone Information 30 || fail "mods: the summary stayed"
  [ "$("${xpac[@]}" cat "$(winpath "$game/game.xpac")" a.txt 2>/dev/null)" = "a by two" ] || fail "mods: Two did not win"

  # Applied Mods: the last applied is chosen; Revert.
  probe activate "$open"
  keys key alt+m p
  probe wait "Applied Mods" 30 || { fail "mods: Applied Mods showed no window"; kill "$pid"; return; }
  keys key Tab Tab Return
  probe wait "Information" 60 || { fail "mods: Revert showed no summary"; kill "$pid"; return; }
  keys key Return
  probe gone Information 30 || fail "mods: the summary stayed"
  [ "$("${xpac[@]}" cat "$(winpath "$game/game.xpac")" a.txt 2>/dev/null)" = "a by one" ] || fail "mods: Two was not reverted"
  "${xpac[@]}" mod status "$(winpath "$game/game.xpac")" 2>/dev/null | tr -d '\r' | grep -q "^mod 1	One" ||
    fail "mods: status: $("${xpac[@]}" mod status "$(winpath "$game/game.xpac")" 2>&1 | tr '\n' '|')"

  probe activate "$open"
  keys key alt+f i
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { fail "mods: File > Exit did not end the program"; kill "$pid"; }
}
mods_by_keyboard
# The list's own commands by keyboard: a type filter, Alt+Enter, File >
# Export List, View > Thumbnails.
list_commands() {
  local _
  (cd "$app" && exec "$wine_run" BRVXPACExplorer.exe "$(winpath "$work/mods.xpac")") >"$tmp/list.log" 2>&1 &
  app_pid=$!
  probe wait "$main" 60 || { fail "the window did not open mods.xpac again"; return; }
  probe activate "$main"
  texts_have "$main" "	7 entries" || fail "status bar: $(probe contents "$main" | tr '\n' '|')"
  # Search, Whole archive, the list, then the filters: a letter typed in the
  # type filter goes to the next type it starts: pdf, png, ppm.
  keys key ctrl+f
  keys key Tab Tab Tab
  keys type --delay 300 "ppp"
  keys key shift+Tab Home ctrl+a ctrl+c
  clipboard_is 'textures\sky.ppm' || fail "the type filter ppm"
  keys key alt+Return
  probe wait "Properties" 30 || { fail "Alt+Enter showed no properties"; return; }
  keys key ctrl+c
  for _ in $(seq 1 50); do probe clipboard | grep -qxF 'Name: textures\sky.ppm' && break; sleep 0.2; done
  { probe clipboard | grep -qxF 'Name: textures\sky.ppm' && probe clipboard | grep -qxF 'Type: ppm' &&
    probe clipboard | grep -q '^Size: [0-9]* bytes ([0-9.]* KiB)$'; } || fail "properties: $(probe clipboard | tr '\n' '|')"
  keys key Escape
  probe gone "Properties" 30 || fail "the properties stayed"
  probe activate "$main"
  keys key alt+f p
  probe wait "Export list" 40 || { fail "File > Export List showed no dialog"; return; }
  keys key ctrl+a
  keys type --delay 20 "$(winpath "$work/shown.csv")"
  keys key Return
  probe gone "Export list" 30 || fail "the export dialog stayed"
  for _ in $(seq 1 50); do [ -s "$work/shown.csv" ] && break; sleep 0.2; done
  { [ "$(head -1 "$work/shown.csv" 2>/dev/null)" = "hash,name,offset,size,known,refused,type,grade,rivals" ] &&
    [ "$(wc -l <"$work/shown.csv")" -eq 2 ] && grep -q ',textures\\sky.ppm,.*,true,false,ppm,listed,$' "$work/shown.csv"; } ||
    fail "Export List wrote: $(tr '\n' '|' <"$work/shown.csv" 2>/dev/null)"
  # Every picture as a thumbnail: the type filter back to All types first.
  keys key ctrl+f Tab Tab Tab Home
  keys key alt+v t
  sleep 2
  screenshot explorer-thumbnails "$main"
  keys key alt+v d
  keys key alt+f i
  for _ in $(seq 1 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "File > Exit did not end the program"
}
list_commands
kill "$app_pid" 2>/dev/null
exit "$failures"
