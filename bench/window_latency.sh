#!/usr/bin/env bash
# Under Wine: how soon the main window answers a message after About, held
# open for HOLD seconds in the middle of a long unpacking, is closed. The real
# BRVXPACUnpacker.exe opens an archive of ENTRIES entries through its menu and
# dialog (xdotool), About comes from the Help menu and goes with Enter, and
# win_probe asks the window 20 times, 50 ms apart, from the moment About is
# gone; a line "SINCE ANSWER" (ms) each, and the same before About.
# BARE=1 runs on an X server of its own with no window manager and no Wine
# desktop, where Wine waits for a window manager each time it hides a window.
# Usage: bench/window_latency.sh [BUILD_DIR] [HOLD] [ENTRIES]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
hold=${2:-3}
entries=${3:-200000}
bin=$build/bin
title="Brevanta 3 XPAC Unpacker"
if [ -z "${XPAC_GUI_SESSION:-}" ]; then
  cmake --build "$build" --target BRVXPACUnpacker win_probe -j "$(nproc)" >/dev/null
  if [ -n "${BARE:-}" ]; then
    export XPAC_GUI_SESSION=bare WINEPREFIX=$build/wineprefix-bare
    Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'wineserver -k 2>/dev/null; kill $xvfb' EXIT
    sleep 1
    DISPLAY=:97 "$0" "$build" "$hold" "$entries"
    exit
  fi
  exec "$root/scripts/gui-session" "$0" "$build" "$hold" "$entries"
fi
wine_run=$root/scripts/wine-run
work=$(mktemp -d)
app_pid=
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/app/Projects"
cp "$bin/BRVXPACUnpacker.exe" "$bin/BRVLib.dll" "$work/app/"
python3 "$root/tests/gui/make_archive.py" "$work/big.xpac" "$work/app/Projects/FileNames.list" "$entries"
probe() { "$wine_run" "$bin/win_probe.exe" "$@" 2>/dev/null | tr -d '\r'; }
keys() {  # to the Wine desktop, or to the active window when there is none
  local desktop
  desktop=$(xdotool search --name "Wine desktop" 2>/dev/null | head -1 || true)
  if [ -n "$desktop" ]; then
    xdotool windowfocus --sync "$desktop" 2>/dev/null || xdotool windowfocus "$desktop"
  else
    xdotool windowfocus "$(xdotool search --name "$1" | head -1)"
  fi
  shift
  xdotool "$@"
}

(cd "$work/app" && exec "$wine_run" BRVXPACUnpacker.exe) >/dev/null 2>&1 &
app_pid=$!
probe wait "$title" 120 || { echo "the window did not appear"; exit 1; }
for _ in 1 2 3; do
  probe activate "$title" || true
  keys "^$title" key alt+f o
  probe wait "Open XPAC archive" 20 && break
  keys "^$title" key Escape Escape
done
keys "Open XPAC archive" type --delay 30 "Z:${work//\//\\}\\big.xpac"
keys "Open XPAC archive" key Return
sleep 3

echo "--- during the unpacking, no About (ms since the first message, ms to answer)"
probe answers TpMain -
echo "--- after About held ${hold} s (ms since About went, ms to answer)"
probe answers TpMain About >"$work/answers.txt" &
answers=$!
sleep 1
keys "^$title" key alt+h a
probe wait About 30 || { echo "About did not appear"; exit 1; }
sleep "$hold"
keys "^About\$" key Return
wait "$answers" || true
cat "$work/answers.txt"
echo "caption at the end: $(probe caption TpMain)"
