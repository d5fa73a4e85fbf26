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

# The server picks a free display and writes its number when it is ready to take clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "with-x-server: the X server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
# ... and takes them: on a busy machine a client started at once was once refused the display.
for _ in $(seq 300); do
  xprop -root WM_NAME >/dev/null 2>&1 && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done

# The manager runs once it has named itself on the root window.
HOME="$work" openbox --sm-disable >"$work/manager.log" 2>&1 &
manager=$!
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$manager" 2>/dev/null || break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "with-x-server: the window manager did not start:" >&2
  cat "$work/manager.log" >&2
  exit 1
fi

QT_QPA_PLATFORM=xcb "$@"
