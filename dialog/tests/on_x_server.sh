#!/usr/bin/env bash
# on_x_server.sh [--no-window-manager] SECONDS COMMAND...: runs COMMAND on a throw-away X
# server (Xvfb) with a window manager (openbox), so that windows are mapped, activated and
# focused as on a user's desktop; without one, no one gives a window the focus back when a
# window above it closes. Both are started here and stopped however the command ends; COMMAND
# is ended after SECONDS.
set -euo pipefail

window_manager=yes
if [ "${1:-}" = --no-window-manager ]; then
  window_manager=no
  shift
fi
limit=$1
shift

for tool in Xvfb openbox xprop xdotool timeout; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "on_x_server.sh: $tool is missing (./run.sh installs it)" >&2
    exit 1
  }
done

work=$(mktemp -d /tmp/dorka-x.XXXXXX)
xvfb_pid=
wm_pid=
stop() {
  local pid
  for pid in $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $wm_pid $xvfb_pid; do
    # Bounded: a server that does not end on TERM is killed.
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM INT

# Xvfb picks a free display and writes its number to the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "on_x_server.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '\n' <"$work/display")"
# The server takes clients once it answers one.
for _ in $(seq 200); do
  xprop -root >/dev/null 2>&1 && break
  sleep 0.05
done
if ! xprop -root >/dev/null 2>&1; then
  echo "on_x_server.sh: Xvfb on $DISPLAY takes no client:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

wm_started() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if [ "$window_manager" = yes ]; then
  # On a loaded machine openbox has been seen to fail to open a display that had just answered
  # xprop; a second or third start has always worked.
  for attempt in 1 2 3; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 200); do
      wm_started && break
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.05
    done
    wm_started && break
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    echo "on_x_server.sh: the window manager did not start (attempt $attempt):" >&2
    cat "$work/openbox.log" >&2
    sleep 0.2
  done
  wm_started || { echo "on_x_server.sh: no window manager on $DISPLAY; giving up" >&2; exit 1; }
fi

export QT_QPA_PLATFORM=xcb
status=0
timeout --kill-after=5 "$limit" "$@" || status=$?
[ "$status" -eq 124 ] && echo "on_x_server.sh: '$*' did not end within $limit seconds" >&2
exit "$status"
