#!/usr/bin/env bash
# The real program in a real X window, driven by real key presses and clicks, on a table of
# sample friends two of whom have their birthday today:
#   - the birthday list names both, in table order, with their ages (read from the program's
#     birthday log);
#   - Ctrl+F, "Фамилия" chosen by its first letter and a lower-case Cyrillic prefix typed move
#     the table to the friend with that surname, whom Delete then removes: the engine finds
#     exactly that friend gone;
#   - F1 opens the about window and a click on "Ok!" closes it.
# Skips (77) where there is no Xvfb or xdotool.
#
# Usage: DialogsRealWindowRun.sh BRISVEL STRATA
set -euo pipefail

brisvel=$1
strata=$2

source "$(dirname "$0")/RealWindow.sh"
"$strata" create-friends "$work/BASE" >/dev/null
"$strata" sample "$work/BASE/base" 6 >/dev/null
# Ages that are multiples of four: on 29 February the dates of birth exist too.
year=$(date +%Y)
today=$(date +%m-%d)
cat >"$work/birthdays.csv" <<CSV
Nick,Family,DR
Именинник,Ёлкина,$((year - 28))-$today
Гость,Щукин,$((year - 40))-$today
CSV
"$strata" import "$work/BASE/base" "$work/birthdays.csv" >/dev/null
"$strata" dump "$work/BASE/base" >"$work/before.csv"

export QT_LOGGING_RULES='brisvel.birthdays.debug=true'
start_brisvel "$brisvel"
focus_window 'Brisvel 1\.1'

separator='******************************************'
expected="brisvel.birthdays: Именинник | исполнилось - 28 годика (ов) | $separator | Гость | исполнилось - 40 годика (ов) | $separator"
for _ in $(seq "$((timeout_seconds * 10))"); do
  grep -q '^brisvel.birthdays: ' "$work/brisvel.log" && break
  sleep 0.1
done
listed=$(grep -m 1 '^brisvel.birthdays: ' "$work/brisvel.log" || true)
if [ "$listed" != "$expected" ]; then
  echo "the birthday list is not the two friends with their ages:" >&2
  echo "  expected: $expected" >&2
  echo "  listed:   $listed" >&2
  exit 1
fi

xdotool key ctrl+f
focus_window 'Поиск'
# The field list has the keyboard; its one caption beginning with Ф is "Фамилия".
xdotool type --delay 50 'Ф'
xdotool key Tab
xdotool type --delay 50 'ёлк'
focus_window 'Brisvel 1\.1'
xdotool key Delete
focus_window 'Подтвердите удаление!'
xdotool key Return

focus_window 'Brisvel 1\.1'
xdotool key F1
focus_window 'О программе Brisvel 1\.1'
xdotool mousemove --window "$window" 349 188 click 1
for _ in $(seq "$((timeout_seconds * 10))"); do
  xdotool search --onlyvisible --name '^О программе Brisvel 1\.1$' >/dev/null 2>&1 || break
  sleep 0.1
done
if xdotool search --onlyvisible --name '^О программе Brisvel 1\.1$' >/dev/null 2>&1; then
  echo "\"Ok!\" did not close the about window" >&2
  exit 1
fi

quit_brisvel

"$strata" dump "$work/BASE/base" >"$work/after.csv"
grep -v 'Ёлкина' "$work/before.csv" >"$work/expected.csv"
if ! diff -u "$work/expected.csv" "$work/after.csv"; then
  echo "the table does not lack exactly the friend found by her surname" >&2
  exit 1
fi
echo "both birthdays listed, the friend found by a Cyrillic prefix deleted, the about window closed"
