#!/usr/bin/env bash
# Takes the README's screenshots: runs the real program under Xvfb, puts a short note-line
# paste on the clipboard, clicks the button, and captures the window before and after.
# Needs Xvfb, xdotool, xclip and ImageMagick's import. Usage: docs/make-screenshots.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program="$build/app/staffwright"
[ -x "$program" ] || { echo "no $program: build the target staffwright first" >&2; exit 1; }

display=:97
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1400x620x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$work/Desktop"
HOME="$work" "$program" >/dev/null 2>&1 &
pids+=($!)
window=""
for _ in $(seq 50); do
  window=$(xdotool search --name '^Staffwright$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 0.5
import -window "$window" docs/screenshot-start.png

# Four bars of a melody over a bass line, as a music program copies notes.
printf '%s\n' \
  "1 1 1 1 Note 1 C4 80 0 1 0 0" "1 2 1 1 Note 1 E4 80 0 1 0 0" "1 3 1 1 Note 1 G4 80 0 1 0 0" \
  "1 4 1 1 Note 1 C5 80 0 1 0 0" "1 1 1 1 Note 1 C2 80 1 0 0 0" \
  "2 1 1 1 Note 1 B3 80 0 2 0 0" "2 3 1 1 Note 1 D4 80 0 2 0 0" "2 1 1 1 Note 1 G2 80 1 0 0 0" \
  "3 1 1 1 Note 1 A3 80 0 1 2 0" "3 2 3 1 Note 1 C4 80 0 0 2 0" "3 3 1 1 Note 1 E4 80 0 2 0 0" \
  "3 1 1 1 Note 1 A2 80 1 0 0 0" "4 1 1 1 Note 1 C4 80 1 0 0 0" "4 1 1 1 Note 1 C2 80 1 0 0 0" \
  | xclip -selection clipboard -loops 1 &
pids+=($!)
sleep 0.3

# The button: 25 pixels from the client area's left edge, 197 down, below the menu bar.
height=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
menu=$((height - 259))
xdotool mousemove --window "$window" 640 $((menu + 197 + 12)) click 1
sleep 1
import -window "$window" docs/screenshot-after-click.png
ls "$work/Desktop"
