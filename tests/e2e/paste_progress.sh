#!/usr/bin/env bash
# A paste that takes a while shows its progress in a box with Cancel, and
# the window goes on painting: a copy of all of a 2 GiB file (a hole, with
# "ABCD" at its start) pastes into a new document, read from the file on a
# worker thread. Escape there leaves the new document empty; the same paste
# then runs to its end, the box showing more pasted as it goes, goes by
# itself, and the window shows the pasted bytes as the scenario runner
# draws them.
source "$(dirname "$0")/lib.sh" "$@"

free_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
[ "$free_kib" -ge $((6 * 1024 * 1024)) ] || { echo "SKIP: less than 6 GiB of memory is free"; exit 77; }
start_xvfb
file="$work/large.bin"
truncate -s 2G "$file"
printf 'ABCD' | dd of="$file" conv=notrunc status=none
start_quarnix "$QUARNIX_EXE" "$file"
wait_main_window "$file"
main=$window

keys ctrl+a ctrl+c ctrl+n
wait_window "Quarnix - No Name"
main=$window
keys ctrl+v
wait_window "Pasting"
box=$window
screenshot "paste-progress"
wait_focus "$box"
keys Escape
wait_window_gone "Pasting"
wait_focus "$main"
copied="start $file"$'\n'"key a ctrl"$'\n'"key c ctrl"$'\n'"key n ctrl"
expect_headless_pixels cancelled "$copied"

keys ctrl+v
wait_window "Pasting"
box=$window
import -window "$box" "PNG24:$work/progress-first.png"
sleep 0.3
import -window "$box" "PNG24:$work/progress-later.png"
screenshot "paste-progress-later"
[ "$(differing_pixels "$work/progress-first.png" "$work/progress-later.png")" != 0 ] ||
  fail "the box showed the same a moment later"
wait_window_gone "Pasting"
wait_focus "$main"
# The runner's copy answers Yes to the discard question at its end (an
# answer written before the paste would be the progress box's).
expect_headless_pixels pasted "$copied"$'\n'"key v ctrl"$'\n'"answer yes"
screenshot "paste-landed"
echo "PASS: a long paste shows its progress while the window paints; Cancel leaves the document as it was"
