#!/usr/bin/env bash
# Find, replace and go to in the real window under openbox, each step held
# against the headless surface of the same steps pixel for pixel: Ctrl+F,
# a hex pattern and Enter select the match and scroll to it; Ctrl+G finds
# the next; a text search ignoring case finds a mixed-case word; Replace
# All and then Ctrl+Z give the document back; Ctrl+J with a decimal offset
# puts the cursor on that byte. Then, on a sparse file of 64 GiB, a search
# that would take many seconds is cancelled with Escape: the bar goes, the
# program stops using the processor, and the window still answers keys.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 1024x768
start_openbox
program=$(program_copy)

# 8000 zero bytes with DE AD BE EF at 0x1230 and 0x1F00, and QuArNiX at
# 0x0800 and 0x1800.
file="$work/find.bin"
head -c 8000 /dev/zero >"$file"
put() { printf "$2" | dd of="$file" bs=1 seek=$(($1)) conv=notrunc status=none; }
put 0x1230 '\xDE\xAD\xBE\xEF'
put 0x1F00 '\xDE\xAD\xBE\xEF'
put 0x0800 'QuArNiX'
put 0x1800 'QuArNiX'

start_quarnix "$program" "$file"
wait_main_window "$file"
measure_menu_height "start $file"
history="start $file"$'\n'"answer yes"

# Back to the main window, as a click on it would: its cell cursor flashes
# again, which the comparison with the headless surface needs.
back_to_main() {
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  wait_focus "$main"
  history+=$'\n'"focus on"
}

# --- Ctrl+F, a hex pattern, Enter ------------------------------------------
keys ctrl+f
wait_window "Find"
bar=$window
wait_focus "$bar"
type_text "DEADBEEF"
keys Return
history+=$'\n'"find hex DEADBEEF"
sleep 0.5
screenshot find-hex
back_to_main
expect_headless_pixels find-hex "$history"

# --- Ctrl+G: the next match --------------------------------------------------
keys ctrl+g
history+=$'\n'"find next"
expect_headless_pixels find-next "$history"
screenshot find-next

# --- A text ignoring case ------------------------------------------------------
# Alt+E is the encoding list's mnemonic; two steps down is UTF-8 text. Alt+I
# checks Ignore case, Alt+F goes back to the pattern, selected.
keys ctrl+f
wait_focus "$bar"
keys alt+e Down Down alt+i alt+f
type_text "quarnix"
keys Return
history+=$'\n'"find text UTF-8 ignorecase quarnix"
sleep 0.5
screenshot find-text
back_to_main
expect_headless_pixels find-text "$history"

# --- Replace All, then Ctrl+Z ---------------------------------------------------
keys ctrl+h
wait_window "Find and Replace"
replace_bar=$window
wait_focus "$replace_bar"
keys alt+w
type_text "hex"
keys alt+l
history+=$'\n'"replace all hex"
sleep 0.5
screenshot replace-all
back_to_main
expect_headless_pixels replace-all "$history"
keys ctrl+z
history+=$'\n'"key z ctrl"
expect_headless_pixels replace-undone "$history"
screenshot replace-undone

# --- Ctrl+J with a decimal offset ----------------------------------------------
keys ctrl+j
wait_window "Go to Offset"
goto=$window
wait_focus "$goto"
keys alt+d alt+o
type_text "5000"
keys Return
wait_window_gone "Go to Offset"
wait_focus "$main"
history+=$'\n'"goto decimal 5000"
expect_headless_pixels goto-decimal "$history"
screenshot goto-decimal

# The undo left the bytes as read, so Ctrl+Q ends at once, asking nothing.
keys ctrl+q
wait_window_gone "Quarnix - $file"
wait_exit
[ "$exit_code" -eq 0 ] || fail "the program ended with $exit_code"

# --- A long search cancelled with Escape ----------------------------------------
large="$work/large.bin"
truncate -s 64G "$large"
start_quarnix "$program" "$large"
wait_main_window "$large"
keys ctrl+f
wait_window "Find"
bar=$window
wait_focus "$bar"
type_text "DEADBEEF"
keys Return
sleep 1
screenshot search-running
processor() { awk '{ print $14 + $15 }' "/proc/$quarnix_pid/stat"; }
keys Escape
wait_window_gone "Find"
wait_focus "$main"
sleep 0.3
before=$(processor)
sleep 1
after=$(processor)
ticks=$(getconf CLK_TCK)
# A search still running would take a processor for the whole second.
[ $((after - before)) -lt $((ticks / 4)) ] ||
  fail "the program used $((after - before)) of $ticks ticks in the second after Escape: the search still runs"
screenshot search-cancelled
# The window answers: Ctrl+J opens Go to at once, Escape closes it.
keys ctrl+j
wait_window "Go to Offset"
keys Escape
wait_window_gone "Go to Offset"
stop_quarnix

echo "PASS: Ctrl+F and Enter select and show the match, Ctrl+G the next, ignoring case finds QuArNiX, Replace All and Ctrl+Z give the document back, Ctrl+J 5000 puts the cursor on byte 5000; Escape ends a long search and the window answers"
