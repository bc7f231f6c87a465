#!/usr/bin/env bash
# The record editor in a real X window, driven by real key presses and clicks: on an empty table,
# Ctrl+A adds a friend with a Cyrillic nickname and e-mail, a chosen date of birth and a PNG photo
# attached through the editor's file chooser; Ctrl+E then changes the friend's phone. The engine
# then finds exactly that friend, the photo's bytes equal to the file's. Skips (77) where there
# is no Xvfb, xdotool or python3.
#
# Usage: EditorRealWindowRun.sh BRISVEL STRATA
set -euo pipefail

brisvel=$1
strata=$2

# EDITOR_RUN_TIMEOUT shortens the waits while the script itself is being mended.
timeout_seconds=${EDITOR_RUN_TIMEOUT:-60}
tools=python3
source "$(dirname "$0")/RealWindow.sh"
"$strata" create-friends "$work/BASE" >/dev/null

# A small PNG picture, written without any image tool.
photo="$work/photo.png"
python3 - "$photo" <<'EOF'
import struct, sys, zlib
width, height = 8, 4
rows = b"".join(b"\x00" + bytes([200, 40, 40]) * width for _ in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
EOF

start_brisvel "$brisvel"

# Clicks at a point of the focused window's client area (without a window manager the window
# has no frame).
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.2
}

# Replaces the text of the edit at this point with the text given.
fill() {
  click "$1" "$2"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 60 "$3"
}

# Chooses the entry of the date list at this point by typing its text.
choose() {
  click "$1" "$2"
  xdotool type --delay 60 "$3"
  xdotool key Return
  sleep 0.2
}

# The editor's controls, by the middle of each.
nick=(68 26) email=(68 186) telefon=(68 266) date1=(28 106) date2=(68 106) date3=(116 106)
open_photo=(192 108) picture=(268 204) apply=(256 436)

focus_window 'Brisvel 1\.1'
xdotool key ctrl+a
focus_window 'Добавление'
fill "${nick[@]}" 'Ёжик'
fill "${email[@]}" 'ёжик@почта.рф'
fill "${telefon[@]}" '555-01'
choose "${date1[@]}" 15
choose "${date2[@]}" 07
choose "${date3[@]}" 2005
click "${open_photo[@]}"
focus_window 'Выберите фото'
# The chooser comes up with the focus in its file name box. A Return may first close the name
# box's completion list, so Return is pressed until the chooser has gone.
xdotool type --delay 20 "$photo"
for _ in 1 2 3 4 5; do
  xdotool key Return
  sleep 0.5
  xdotool search --onlyvisible --name '^Выберите фото$' >/dev/null 2>&1 || break
done
focus_window 'Добавление'
# A click on the picture first: it closes whatever is left of the chooser's completion list.
click "${picture[@]}"
click "${apply[@]}"

focus_window 'Brisvel 1\.1'
xdotool key ctrl+e
focus_window 'Изменение'
fill "${telefon[@]}" '555-02'
click "${apply[@]}"

quit_brisvel

"$strata" dump --blobs --format json "$work/BASE/base" >"$work/after.json"
python3 - "$work/after.json" "$photo" <<'EOF'
import base64, json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
photo = open(sys.argv[2], "rb").read()
assert len(records) == 1, f"expected one friend, found {records}"
friend = records[0]
foto = friend.pop("Foto")
assert foto is not None and base64.b64decode(foto) == photo, "the stored photo is not the file's bytes"
expected = {"Nick": "Ёжик", "Nick2": None, "Nick3": None, "Family": None, "Imya": None, "Otchestvo": None,
            "DR": "2005-07-15", "WWW": None, "e-mail": "ёжик@почта.рф", "ICQ": None, "Telefone": "555-02",
            "Opis": None}
assert friend == expected, f"the friend stored is {friend}"
EOF
echo "the friend was added with its photo and then changed"
