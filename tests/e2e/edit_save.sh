#!/usr/bin/env bash
# Typing in the real window reaches the document and F2 writes it: hex digits,
# Tab to the character area, a plain and a code page 437 character ("ä" is
# byte 0x84), and a digit where a click put the cursor. A key pressed while
# the "saved" box is open goes to the box, not to the document, and Enter
# dismisses the box.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb
# A German keyboard, where "ä" is a key of its own: typing a character the
# keyboard lacks makes xdotool remap a key for a moment, which races with
# the program reading the keyboard map.
command -v setxkbmap >/dev/null || { echo "SKIP: setxkbmap is not installed"; exit 77; }
setxkbmap de
file="$work/edit.bin"
head -c 8 /dev/zero >"$file"
start_quarnix "$QUARNIX_EXE" "$file"
wait_main_window "$file"
measure_menu_height "start $file"

type_text "41 42"            # two bytes in hexadecimal, a blank between them
keys Tab Tab Right Right     # to the characters of bytes 2 and 3
type_text "xä"
# Cells are 8 by 16 pixels below the menu bar and a 4-pixel band, the offset
# column 4 cells wide: the high digit of byte 5 is cell 4 + 5 * 3 of the top
# row.
xdotool mousemove --window "$main" $(( (4 + 5 * 3) * 8 + 4 )) $(( menu_height + 4 + 8 )) click 1
type_text "9"
keys F2
wait_box
type_text "7"                # for the box: the document must not see it
keys Return
wait_window_gone "Quarnix"

# Save again: the document still holds what was typed before the box.
wait_main_window "$file"
keys F2
wait_box
keys Return
wait_window_gone "Quarnix"
wait_focus "$main"

expected="41 42 78 84 00 90 00 00"
actual=$(xxd -p "$file" | sed 's/../& /g; s/ $//')
[ "$actual" = "$expected" ] || fail "file holds '$actual', expected '$expected'"
echo "PASS: typed bytes saved: $actual"
