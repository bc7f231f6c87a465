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

friends=5  # a few rows, so that moving down and deleting are plain to check
source "$(dirname "$0")/RealWindow.sh"
"$strata" create-friends "$work/BASE" >/dev/null
"$strata" sample "$work/BASE/base" "$friends" >/dev/null
"$strata" dump "$work/BASE/base" >"$work/before.csv"

start_brisvel "$brisvel"

focus_window 'Brisvel 1\.1'
if [ "$down" = --down ]; then
  xdotool key Down
fi
xdotool key Delete
focus_window 'Подтвердите удаление!'
xdotool key Return

quit_brisvel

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
