#!/usr/bin/env bash
# The real program in a real X window: on a table of sample friends, real key presses delete the
# current friend after the question and close the program after the other; the engine then finds
# exactly that friend gone. With --down the grid moves one row down first, so the second friend
# goes. Skips (77) where there is no Xvfb or xdotool.
#
# Usage: RealWindowRun.sh BRISVEL STRATA [--down]
set -euo pipefail

brisvel=$1
strata=$2
down=${3:-}

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

# Generous for a busy machine: each wait ends as soon as its window appears.
timeout_seconds=60
friends=5  # a few rows, so that moving down and deleting are plain to check

work=$(mktemp -d)
xvfb_pid=
brisvel_pid=
cleanup() {
  [ -n "$brisvel_pid" ] && kill "$brisvel_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/BASE"
"$strata" create-friends "$work/BASE" >/dev/null
"$strata" sample "$work/BASE/base" "$friends" >/dev/null
"$strata" dump "$work/BASE/base" >"$work/before.csv"

# Xvfb picks a free display and writes its number to the descriptor given.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t "$timeout_seconds" -u "$display_fd" display_number
export DISPLAY=":$display_number"

BRISVEL_BASE="$work/BASE" QT_QPA_PLATFORM=xcb "$brisvel" >"$work/brisvel.log" 2>&1 &
brisvel_pid=$!

# Waits for the window with this exact caption and gives it the keyboard (there is no window
# manager to do it).
focus_window() {
  local window
  window=$(timeout "$timeout_seconds" xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
  if [ -z "$window" ]; then
    echo "no window \"$1\"" >&2
    cat "$work/brisvel.log" >&2
    exit 1
  fi
  xdotool windowfocus --sync "$window"
}

focus_window 'Brisvel 1\.1'
if [ "$down" = --down ]; then
  xdotool key Down
fi
xdotool key Delete
focus_window 'Подтвердите удаление!'
xdotool key Return

focus_window 'Brisvel 1\.1'
xdotool key ctrl+q
focus_window 'Выходим\?'
xdotool key Return

for _ in $(seq "$((timeout_seconds * 10))"); do
  kill -0 "$brisvel_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$brisvel_pid" 2>/dev/null; then
  echo "the program did not end after the close was confirmed" >&2
  exit 1
fi
wait "$brisvel_pid"
brisvel_pid=

"$strata" dump "$work/BASE/base" >"$work/after.csv"
# The dump's first line names the columns; friend N is line N + 1.
gone=2
[ "$down" = --down ] && gone=3
sed "${gone}d" "$work/before.csv" >"$work/expected.csv"
if ! diff -u "$work/expected.csv" "$work/after.csv"; then
  echo "the table does not lack exactly the friend expected" >&2
  exit 1
fi
echo "friend $((gone - 1)) of $friends deleted, the program closed"
