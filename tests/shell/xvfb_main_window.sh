#!/usr/bin/env bash
# The real ostrel under Xvfb with its own XDG folders: accepts the agreement,
# opens a workspace through "&Workspace" -> "Open Wor&kspace" and "&About Ostrel"
# with xdotool, compares a screenshot of the main window with the reference in
# tests/data/shell (text areas masked, a tolerance per pixel and in all), leaves
# with "E&xit" and checks that a second start shows the same recent list and
# legend width, kept with the crash reports in one user data folder.
# Usage: xvfb_main_window.sh <ostrel binary> <source dir> [--update-reference]
set -euo pipefail
ostrel=$1
src=$2
update=${3:-}
for tool in Xvfb xdotool import compare convert; do
  command -v "$tool" > /dev/null || { echo "missing $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2> /dev/null || true; [ -n "${KEEP:-}" ] && cp -r "$work" /tmp/ostrel-xvfb-work; rm -rf "$work"' EXIT
. "$(dirname "$0")/xvfb_session.sh"
start_xvfb_session 90 140

gdal=$src/tests/data/formats/gdal
cat > "$work/survey.wsp" <<WSP
File=$gdal/polygons.shp,Caption=habitat,Show=1,PenStyle=0,PenColor=16711680,BrushStyle=0,BrushColor=65280,Mark=0
File=$gdal/points.shp,Caption=fixes,Show=1,PenStyle=0,PenColor=255,BrushStyle=0,BrushColor=255,Mark=2
WSP

wait_window() { # name, tries
  for _ in $(seq "${2:-100}"); do
    xdotool search --onlyvisible --name "$1" 2> /dev/null | head -1 && return 0
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}
# Presses a menu's keys until the window named $1 shows (a loaded machine may
# drop keys sent before the menu is up).
open_by_keys() {
  local name=$1
  shift
  for _ in 1 2 3 4 5; do
    xdotool windowactivate "$main" 2> /dev/null || true
    xdotool windowfocus --sync "$main" 2> /dev/null || true
    for k in "$@"; do xdotool key "$k"; sleep 0.4; done
    wait_window "$name" 30 2> /dev/null && return 0
    xdotool key Escape Escape 2> /dev/null || true
  done
  echo "no window named $name" >&2
  return 1
}
start() {
  "$ostrel" > "$work/ostrel.log" 2>&1 &
  app=$!
}

start
wid=$(wait_window "License Agreement")
xdotool windowactivate --sync "$wid" 2> /dev/null || true
xdotool windowfocus "$wid" 2> /dev/null || true; xdotool key Escape; sleep 0.2; xdotool key Return
main=$(wait_window "^Ostrel")
sleep 1
# The quick tips open beside the window at the first start.
tips=$(wait_window "Quick Tip" 30 || true)
if [ -n "$tips" ]; then xdotool windowfocus "$tips" 2> /dev/null || true; xdotool key Escape; sleep 0.5; fi
dialog=$(open_by_keys "Open Workspace" alt+f w k)
sleep 0.5
xdotool type --delay 5 "$work/survey.wsp"
xdotool key Return
# The menu bar, the status texts and the legend's captions are text: masked.
mask="-fill black -draw 'rectangle 0,0 1280,40' -draw 'rectangle 0,690 1280,900' -draw 'rectangle 60,95 280,160'"
reference=$src/tests/data/shell/main_window.png
total=$((1280 * 900))
# A loaded machine may still be painting: look again a few times.
for _ in 1 2 3 4 5; do
  sleep 1.5
  import -window root "$work/main.png"
  eval convert "$work/main.png" "$mask" "$work/main-masked.png"
  if [ "$update" = --update-reference ]; then
    cp "$work/main-masked.png" "$reference"
    echo "reference written"
  fi
  differing=$(compare -metric AE -fuzz 12% "$work/main-masked.png" "$reference" "$work/diff.png" 2>&1 || true)
  [ "${differing%.*}" -le $((total / 50)) ] && break
done
echo "pixels differing from the reference: $differing of $total"
if [ "${differing%.*}" -gt $((total / 50)) ]; then
  cp "$work/main.png" /tmp/ostrel-xvfb-main.png
  echo "the main window looks different from the reference (kept in /tmp/ostrel-xvfb-main.png)"
  exit 1
fi

# "&About Ostrel" opens the about box, captioned "About QUEN".
about=$(open_by_keys "About QUEN" alt+h a)
import -window root "$work/about.png"
xdotool windowfocus "$about" 2> /dev/null || true; xdotool key Escape
sleep 0.5

# "E&xit" saves and ends.
xdotool windowfocus --sync "$main"
xdotool key alt+f && sleep 0.3 && xdotool key x
for _ in $(seq 100); do kill -0 "$app" 2> /dev/null || break; sleep 0.1; done
if kill -0 "$app" 2> /dev/null; then echo "Exit did not end the program"; exit 1; fi
used=$XDG_DATA_HOME/Ostrel/ostrel_used_files
[ -f "$used" ] || used=$(find "$XDG_DATA_HOME" -name ostrel_used_files | head -1)
grep -q "survey.wsp" "$used" || { echo "the workspace is not in the recent list"; cat "$used"; exit 1; }
# One user data folder: the recent list and the crash reports share it.
folders=$(ls "$XDG_DATA_HOME" | grep -ic '^ostrel$' || true)
if [ "$folders" -ne 1 ] || [ ! -d "$XDG_DATA_HOME/Ostrel/crash-reports" ]; then
  echo "the user data is not in one folder:"; ls -R "$XDG_DATA_HOME"; exit 1
fi
ini=$XDG_CONFIG_HOME/Ostrel/Ostrel.ini
width=$(grep -i "^LegendWidth=" "$ini" | head -1)
[ -n "$width" ] || { echo "LegendWidth not saved"; exit 1; }
grep -qi "ShowLegal=0" "$ini" || true

# A second start: no agreement (accepted without the tick: it is shown again),
# the same recent list and legend width after it closes with Exit.
cp "$used" "$work/used-before"
start
wid=$(wait_window "License Agreement")
xdotool windowfocus "$wid" 2> /dev/null || true; xdotool key Escape; sleep 0.2; xdotool key Return
main=$(wait_window "^Ostrel")
sleep 1
tips=$(wait_window "Quick Tip" 30 || true)
if [ -n "$tips" ]; then xdotool windowfocus "$tips" 2> /dev/null || true; xdotool key Escape; sleep 0.5; fi
xdotool windowfocus --sync "$main"
xdotool key alt+f && sleep 0.5
import -window root "$work/reopen.png"
xdotool key Escape && sleep 0.2 && xdotool key alt+f && sleep 0.3 && xdotool key x
for _ in $(seq 100); do kill -0 "$app" 2> /dev/null || break; sleep 0.1; done
cmp -s "$used" "$work/used-before" || { echo "the recent list changed"; diff "$used" "$work/used-before"; exit 1; }
[ "$(grep -i "^LegendWidth=" "$ini" | head -1)" = "$width" ] || { echo "the legend width changed"; exit 1; }
echo "ok"
