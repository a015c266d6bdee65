#!/usr/bin/env bash
# The real ostrel under Xvfb, first start (quick tips on), given a workspace
# whose layer file is missing: the error box must be the window with the input
# focus, owned by one of the program's windows and stacked above the Quick Tip,
# and the Quick Tip must not be a stay-on-top window that modal boxes end up
# behind. A screenshot of the moment is kept in the work folder (KEEP=1 copies
# it to /tmp/ostrel-xvfb-modal).
# Usage: xvfb_modal_messages.sh <ostrel binary>
set -euo pipefail
ostrel=$1
for tool in Xvfb xdotool xprop xwininfo import; do
  command -v "$tool" > /dev/null || { echo "missing $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2> /dev/null || true; [ -n "${KEEP:-}" ] && rm -rf /tmp/ostrel-xvfb-modal && cp -r "$work" /tmp/ostrel-xvfb-modal; rm -rf "$work"' EXIT
. "$(dirname "$0")/xvfb_session.sh"
start_xvfb_session 141 190

cat > "$work/survey.wsp" <<WSP
File=$work/missing/fixes.shp,Caption=fixes,Show=1,PenStyle=0,PenColor=255,BrushStyle=0,BrushColor=255,Mark=2
WSP

wait_window() { # name, tries
  for _ in $(seq "${2:-100}"); do
    xdotool search --onlyvisible --name "$1" 2> /dev/null | head -1 && return 0
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}

"$ostrel" "$work/survey.wsp" > "$work/ostrel.log" 2>&1 &
app=$!
wid=$(wait_window "License Agreement")
xdotool windowfocus "$wid" 2> /dev/null || true; xdotool key Escape; sleep 0.2; xdotool key Return
main=$(wait_window "^Ostrel")
tips=$(wait_window "Quick Tip" 100)

# The error box: a visible window of the program that is neither the main
# window nor the Quick Tip.
box=
for _ in $(seq 150); do
  for w in $(xdotool search --onlyvisible --pid "$app" 2> /dev/null || true); do
    [ "$w" = "$main" ] || [ "$w" = "$tips" ] && continue
    [ "$(xwininfo -id "$w" | awk '/Map State/ {print $3}')" = IsViewable ] || continue
    # Top-level windows only (Qt's top levels are children of the root).
    xwininfo -root -children | grep -q "^ *$w " || xwininfo -root -children | grep -q "0x$(printf '%x' "$w") " || continue
    box=$w
  done
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || { echo "no error box appeared"; exit 1; }
sleep 1
import -window root "$work/modal.png"
status=0

focus=$(xdotool getwindowfocus)
if [ "$focus" != "$box" ]; then
  echo "the error box ($box) does not have the focus ($focus: $(xdotool getwindowname "$focus" 2> /dev/null || true))"
  status=1
fi
owner=$(xprop -id "$box" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true)
if [ -z "$owner" ] || { [ $((owner)) != "$main" ] && [ $((owner)) != "$tips" ]; }; then
  echo "the error box is not owned by the main window or the Quick Tip (WM_TRANSIENT_FOR: ${owner:-none})"
  status=1
fi
if xprop -id "$tips" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; then
  echo "the Quick Tip stays above other windows"
  status=1
fi
# Stacking: xwininfo lists the root's children topmost first.
order=$(xwininfo -root -children | grep -o '^ *0x[0-9a-f]*' | tr -d ' ')
pos_box=$(grep -n -x "$(printf '0x%x' "$box")" <<< "$order" | cut -d: -f1)
pos_tips=$(grep -n -x "$(printf '0x%x' "$tips")" <<< "$order" | cut -d: -f1)
if [ -z "$pos_box" ] || [ -z "$pos_tips" ] || [ "$pos_box" -gt "$pos_tips" ]; then
  echo "the error box is not stacked above the Quick Tip (box at $pos_box, tip at $pos_tips from the top)"
  status=1
fi

# Answering the box gives the windows back: the Quick Tip then closes.
xdotool windowfocus "$box" 2> /dev/null || true
xdotool key Return
for _ in $(seq 50); do xwininfo -id "$box" > /dev/null 2>&1 && [ "$(xwininfo -id "$box" | awk '/Map State/ {print $3}')" = IsViewable ] || break; sleep 0.1; done
sleep 0.5
xdotool windowfocus "$tips" 2> /dev/null || true
xdotool key Escape
closed=
for _ in $(seq 50); do
  [ "$(xwininfo -id "$tips" 2> /dev/null | awk '/Map State/ {print $3}')" = IsViewable ] || { closed=1; break; }
  sleep 0.1
done
[ -n "$closed" ] || { echo "the Quick Tip does not close after the message"; status=1; }
[ $status -eq 0 ] && echo ok
exit $status
