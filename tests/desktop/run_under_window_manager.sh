#!/usr/bin/env bash
# Runs a program on its own Xvfb screen with the openbox window manager, on Qt's xcb platform:
# the window gets a real frame, the style its real sizes, and the screen the given scale factor.
# Usage: run_under_window_manager.sh WIDTHxHEIGHT SCALE PROGRAM [ARGUMENTS...]
set -euo pipefail
size=$1
scale=$2
shift 2
for tool in Xvfb openbox xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing: run scripts/install-deps.sh and scripts/install-test-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The server picks a free display itself and writes its number (no race with other servers).
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "$0: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
# the window manager has taken the screen once it names itself on the root window
for _ in $(seq 150); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || { echo "$0: openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" "$@"
