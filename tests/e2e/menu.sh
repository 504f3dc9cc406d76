#!/usr/bin/env bash
# The menu bar of the real window, used from the keyboard as a person would:
# its three menus open with Alt and their letters (and F10); File > Open
# loads a path typed into the file dialog; Save As writes a new file and
# refuses a path too long for the program rather than cut it into the name
# of another file; Options > ASCII Table shows the table as the headless
# device draws it; Options > Font opens the font dialog; Help > About shows
# the About dialog, which Escape closes; Exit on a modified document asks,
# and No keeps the program running.
source "$(dirname "$0")/lib.sh" "$@"

# Opens the menu of the bar whose mnemonic is $1 and chooses its item $2,
# once the menu is there to take the letter.
choose() {
  open_menu "alt+$1"
  keys "$2"
}

start_xvfb
program=$(program_copy)
first="$work/first.bin"
second="$work/second.bin"
head -c 100 /dev/urandom >"$first"
head -c 300 /dev/urandom >"$second"
start_quarnix "$program" "$first"
wait_main_window "$first"

# Each menu of the bar opens with its letter; Escape closes it, and a
# second Escape leaves the bar.
for letter in o h f; do
  open_menu "alt+$letter"
  [ "$letter" = f ] && screenshot menu-file
  keys Escape Escape
done
wait_focus "$main"
open_menu F10
keys Escape Escape
wait_focus "$main"

# File > Open: the dialog takes a typed path, Enter loads it. It opens
# larger than Qt's own 624 x 412, where its columns were cut, and on the
# screen.
choose f o
wait_window "Open"
wait_focus "$window"
read -r dialog_x dialog_y dialog_width dialog_height <<<"$(frame_geometry "$window")"
[ "$dialog_width" -gt 624 ] && [ "$dialog_height" -gt 412 ] || fail "the Open dialog is ${dialog_width}x${dialog_height}"
[ "$dialog_x" -ge 0 ] && [ "$dialog_y" -ge 0 ] && [ $((dialog_x + dialog_width)) -le 1024 ] &&
  [ $((dialog_y + dialog_height)) -le 768 ] || fail "the Open dialog leaves the screen"
screenshot open-dialog
type_text "$second"
keys Return
wait_main_window "$second"
echo "File > Open loaded $(basename "$second")"

# File > Save As: a path longer than 259 bytes is refused in the dialog,
# and the file its first 259 bytes name keeps its bytes.
cut_name="$work/$(printf 'c%.0s' $(seq $((259 - ${#work} - 1))))"
printf 'precious' >"$cut_name"
choose f a
wait_window "Save As"
dialog=$window
wait_focus "$dialog"
type_text "${cut_name}-longer.bin"
keys Return
for _ in $(seq $((STEP_TIMEOUT * 20))); do
  [ "$(xdotool search --onlyvisible --name '^Save As$' | wc -l)" -ge 2 ] && break
  sleep 0.05
done
[ "$(xdotool search --onlyvisible --name '^Save As$' | wc -l)" -ge 2 ] || fail "the over-long path was not refused"
screenshot save-as-refused
keys Return                 # the refusal's OK: the dialog stays open
wait_focus "$dialog"
[ "$(cat "$cut_name")" = precious ] || fail "the file with the cut name was overwritten"
echo "Save As refused a path of $(( ${#cut_name} + 11 )) bytes"

# ... and a new path is written, the document taking its name.
copy="$work/copy.bin"
keys ctrl+a
type_text "$copy"
keys Return
wait_box                    # "  saved  PATH"
keys Return
wait_main_window "$copy"
cmp -s "$copy" "$second" || fail "Save As did not write the document to $copy"
echo "File > Save As wrote $(basename "$copy")"

# Options > ASCII Table: the 256 byte values, drawn as the headless device draws them.
choose o a
wait_main_window "ASCII Table"
expect_headless_pixels ascii-table "start"$'\n'"command 210"

# Options > Font: the font dialog, closed with Escape.
choose o f
wait_window "Font"
wait_focus "$window"
keys Escape
wait_window_gone "Font"
wait_focus "$main"

# Help > About: the dialog, closed with Escape.
choose h a
wait_window "About Quarnix"
wait_focus "$window"
screenshot about
keys Escape
wait_window_gone "About Quarnix"
wait_focus "$main"
echo "Help > About showed the About dialog and Escape closed it"

# File > Exit on a modified document asks; No (the default) keeps it running.
type_text "7"                # byte 0 of the table becomes 0x70
choose f e
wait_box
keys Return
wait_window_gone "Quarnix"
wait_focus "$main"
kill -0 "$quarnix_pid" 2>/dev/null || fail "No ended the program"
choose f e
wait_box
keys y
wait_exit
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after Yes"
echo "PASS: every menu command worked from the keyboard"
