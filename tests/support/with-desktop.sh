#!/usr/bin/env bash
# Runs a command on a virtual display of its own with a window manager
# (openbox), as a user's desktop would have one: stacking, focus, frames,
# maximizing and resizing are the window manager's real ones.
#
#   with-desktop.sh [--bare] [--no-leak-check] [--size WxH] command args...
#
# --bare: the display without a window manager (for the few cases that need
# one). --no-leak-check: under AddressSanitizer, the command (and the
# programs it starts) run without the leak checker: its stop-the-world
# tracer crashes now and then on the web engine's threads as such a process
# ends, which would fail a case whose checks all passed. The display number is free at the time of the start; DISPLAY is set
# for the command. The command's exit status is returned; the display and
# the window manager end with it.
set -uo pipefail

bare=0
size=1280x1024
while [ $# -gt 0 ]; do
  case "$1" in
    --bare) bare=1; shift ;;
    --no-leak-check) export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"; shift ;;
    --size) size=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "with-desktop.sh: no command" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmira-desktop.XXXXXX")
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Xvfb picks a free display itself and writes its number on the fd.
exec 5>"$tmp/display"
Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
x_pid=$!
for _ in $(seq 1 200); do
  [ -s "$tmp/display" ] && break
  kill -0 "$x_pid" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 3; }
  sleep 0.05
done
exec 5>&-
num=$(tr -dc '0-9' <"$tmp/display")
[ -n "$num" ] || { echo "with-desktop.sh: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 3; }
export DISPLAY=":$num"

if [ "$bare" -eq 0 ]; then
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm_pid=$!
  # The window manager is up once it has claimed the screen's manager
  # selection (it then sets _NET_SUPPORTING_WM_CHECK on the root window).
  for _ in $(seq 1 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
    kill -0 "$wm_pid" 2>/dev/null || { cat "$tmp/wm.log" >&2; exit 3; }
    sleep 0.05
  done
fi

"$@"
