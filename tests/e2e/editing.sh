#!/usr/bin/env bash
# Editing in the real window under openbox, each step held against the
# headless surface of the same input pixel for pixel (the highlight of a
# selection included): Shift+arrows select, a mouse drag selects, the
# status line shows the cursor's offset and byte, and dragging the scroll
# bar's slider to the bottom shows the last line on the bottom row. Then,
# in a second run: typing and Ctrl+Z give the bytes back and the modified
# mark goes (Ctrl+Q then ends the program without asking); Ctrl+C puts the
# hex text on the clipboard, read back with xclip; text put there with
# xclip pastes as the bytes it spells; insert mode inserts.
source "$(dirname "$0")/lib.sh" "$@"

command -v xclip >/dev/null || { echo "SKIP: xclip is not installed (./test.sh installs it)"; exit 77; }

start_xvfb 1024x768
start_openbox
# A copy of its own: the run ends normally and stores its window's place,
# which must not reach the settings the other tests' program starts with.
program=$(program_copy)
file="$work/editing.bin"
for i in $(seq 0 3999); do printf '%02x' $(( (i * 7 + 3) % 256 )); done | xxd -r -p >"$file"
start_quarnix "$program" "$file"
wait_main_window "$file"
measure_menu_height "start $file"
read -r client_width client_height <<<"$(settled_client_size "$main")"

# --- Shift+arrows -----------------------------------------------------------
keys shift+Right shift+Right shift+Right shift+Right shift+Down
expect_headless_pixels shift-arrows "start $file"$'\n'"key RIGHT shift"$'\n'"key RIGHT shift"$'\n'"key RIGHT shift"$'\n'"key RIGHT shift"$'\n'"key DOWN shift"
screenshot editing-shift-arrows

# --- A drag with the mouse --------------------------------------------------
# From the high digit of byte 2 on the top row to the character of byte 9
# on the third: window coordinates from the top, client ones from the bottom.
cell_x() { echo $(( $1 * 8 + 4 )); }
row_y() { echo $(( $1 * 16 + 8 )); }
first_digit=$(( 6 + 2 * 3 ))
character=$(( 6 + 26 + 23 + 2 + 9 ))
xdotool mousemove --window "$main" "$(cell_x $first_digit)" $(( menu_height + $(row_y 0) )) mousedown 1 \
  mousemove --window "$main" "$(cell_x 20)" $(( menu_height + $(row_y 1) )) \
  mousemove --window "$main" "$(cell_x $character)" $(( menu_height + $(row_y 2) )) mouseup 1
expect_headless_pixels drag "start $file"$'\n'"drag $(cell_x $first_digit) $(( client_height - $(row_y 0) )) $(cell_x 20) $(( client_height - $(row_y 1) )) $(cell_x $character) $(( client_height - $(row_y 2) ))"
screenshot editing-drag

# --- The scroll bar's slider dragged to the bottom ---------------------------
keys Left  # a plain move ends the selection
bar_x=$(( client_width + bar_width / 2 ))
xdotool mousemove --window "$main" "$bar_x" $(( menu_height + bar_width + 6 )) mousedown 1 \
  mousemove --window "$main" "$bar_x" $(( menu_height + client_height / 2 )) \
  mousemove --window "$main" "$bar_x" $(( menu_height + client_height + 40 )) mouseup 1
# Ctrl+End puts the view where the bar's last position does: the document's
# last byte on the bottom row.
expect_headless_pixels scroll-bar "start $file"$'\n'"drag $(cell_x $character) $(( client_height - $(row_y 2) )) $(cell_x $character) $(( client_height - $(row_y 2) ))"$'\n'"key LEFT"$'\n'"key END ctrl"
screenshot editing-scroll-bar

stop_quarnix

# --- Undo, the clipboard, insert mode ----------------------------------------
start_quarnix "$program" "$file"
wait_main_window "$file"
# The runner's copy answers Yes to the discard question at its end.
history="start $file"$'\n'"answer yes"
type_text "AB"
screenshot editing-typed
keys ctrl+z
history+=$'\n'"type AB"$'\n'"key z ctrl"
expect_headless_pixels undo "$history"
screenshot editing-undone

keys shift+Right shift+Right shift+Right ctrl+c
history+=$'\n'"key RIGHT shift"$'\n'"key RIGHT shift"$'\n'"key RIGHT shift"$'\n'"key c ctrl"
copied=$(timeout 10 xclip -o -selection clipboard) || fail "xclip read no text"
[ "$copied" = "03 0A" ] || fail "Ctrl+C put '$copied' on the clipboard, not the hex digits '03 0A'"
echo "Ctrl+C: xclip reads '$copied'"

printf '48 65 6C' | xclip -i -quiet -selection clipboard >/dev/null 2>&1 &
xclip_pid=$!
sleep 0.5
keys Right ctrl+v
history+=$'\n'"clipboard 48 65 6C"$'\n'"key RIGHT"$'\n'"key v ctrl"
expect_headless_pixels paste "$history"
kill "$xclip_pid" 2>/dev/null || true

keys Insert
type_text "41"
history+=$'\n'"key INSERT"$'\n'"type 41"
expect_headless_pixels insert "$history"
screenshot editing-inserted

# Back at the bytes read: nothing to ask at the end.
keys ctrl+z ctrl+z
expect_headless_pixels undone-again "start $file"
keys ctrl+q
wait_window_gone "Quarnix - $file"
wait_exit
[ "$exit_code" -eq 0 ] || fail "the program ended with $exit_code"

echo "PASS: Shift+arrows and a drag select and highlight, the slider reaches the last line; undo gives the bytes back and clears the mark, Ctrl+C gives xclip hex text, xclip's text pastes, insert mode inserts"
