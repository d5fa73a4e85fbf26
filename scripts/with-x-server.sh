#!/usr/bin/env bash
# Runs a command under a virtual X server of its own (Xvfb, 1280 x 1024) with a window manager
# (openbox) that frames its windows, as a user's desktop does: the test programs that check
# where windows come back run this way (their ctest launcher). The server and the manager end
# with the command; its exit status is the script's. A listing of a program's tests
# (--gtest_list_tests) needs no server and runs on Qt's offscreen platform.
#
# usage: scripts/with-x-server.sh COMMAND [ARGS...]
set -u

for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then
    QT_QPA_PLATFORM=offscreen exec "$@"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/dossara-x.XXXXXX")
server=
manager=
finish() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# Each run takes a display number of its own, held by a lock file for as long as it runs. The
# server's own search for a free display (-displayfd) is not safe when several servers start at
# once: one trying a number in use unlinks the socket of the server that holds it, whose clients
# then cannot connect ("Failed to open the display").
lock_display() {
  local n d
  for n in $(seq 0 999); do
    d=$((100 + ($$ + n) % 1000))
    exec {display_lock}>"${TMPDIR:-/tmp}/dossara-x-display-$d.lock" || continue
    if flock -n "$display_lock" && [ ! -e "/tmp/.X$d-lock" ] && [ ! -e "/tmp/.X11-unix/X$d" ]; then
      display=$d
      return 0
    fi
    exec {display_lock}>&-
  done
  return 1
}

# start_x: the server and the manager, ready to take clients; 1 when either did not start.
start_x() {
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp 2>"$work/server.log" &
  server=$!
  export DISPLAY=":$display"
  local ready=
  for _ in $(seq 600); do
    xprop -root WM_NAME >/dev/null 2>&1 && { ready=1; break; }
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$ready" ]; then
    echo "with-x-server: the X server did not start on $DISPLAY:" >&2
    cat "$work/server.log" >&2
    return 1
  fi
  # The manager runs once it has named itself on the root window.
  HOME="$work" openbox --sm-disable >"$work/manager.log" 2>&1 &
  manager=$!
  for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$manager" 2>/dev/null || break
    sleep 0.1
  done
  echo "with-x-server: the window manager did not start on $DISPLAY:" >&2
  cat "$work/manager.log" >&2
  return 1
}

display=
display_lock=
started=
for attempt in 1 2 3; do
  if ! lock_display; then
    echo "with-x-server: no free display number" >&2
    exit 1
  fi
  if start_x; then
    started=1
    break
  fi
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  manager=
  server=
  exec {display_lock}>&-
  echo "with-x-server: trying again ($attempt of 3 failed)" >&2
done
[ -n "$started" ] || exit 1

QT_QPA_PLATFORM=xcb "$@"
