# What the real-window runs share, sourced by each: the tools they need (skipping with 77 when
# one is missing), a work folder removed at the end, a virtual screen, the program on a table in
# that folder, giving a window the keyboard, and closing the program through its question.
#
# Before sourcing, a run sets `tools` (the commands it needs besides Xvfb and xdotool) and may
# set `timeout_seconds`; afterwards it has `work`, `DISPLAY` and, once started, `brisvel_pid`.

for tool in Xvfb xdotool setxkbmap ${tools:-}; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

# Generous for a busy machine: each wait ends as soon as its window appears.
timeout_seconds=${timeout_seconds:-60}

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

# Starts a virtual screen (Xvfb picks a free display and writes its number to the descriptor
# given) and the program on the table in $work/BASE.
start_brisvel() {
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t "$timeout_seconds" -u "$display_fd" display_number
  export DISPLAY=":$display_number"
  # Russian beside English in the keymap: xdotool then types Cyrillic with keys that exist,
  # instead of remapping a spare key for each letter, which can lose letters on a busy machine.
  setxkbmap -layout us,ru
  BRISVEL_BASE="$work/BASE" QT_QPA_PLATFORM=xcb "$1" >"$work/brisvel.log" 2>&1 &
  brisvel_pid=$!
}

window=
# Waits for the window with this exact caption and gives it the keyboard (there is no window
# manager to do it); the window is kept in $window.
focus_window() {
  window=$(timeout "$timeout_seconds" xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1) || true
  if [ -z "$window" ]; then
    echo "no window \"$1\"; the windows up:" >&2
    for shown in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
      xdotool getwindowname "$shown" >&2 || true
    done
    cat "$work/brisvel.log" >&2
    exit 1
  fi
  xdotool windowfocus --sync "$window"
}

# Ctrl+Q in the main window, Yes to the question, and the program must end.
quit_brisvel() {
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
}
