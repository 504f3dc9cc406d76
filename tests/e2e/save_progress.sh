#!/usr/bin/env bash
# A save that takes a while shows its progress in a box with Cancel, and
# Escape there leaves the file as it was: a file of 3 GiB (a hole, so that
# it costs no disk until it is copied) opens at once, loses its first byte,
# and F2 starts to copy it whole into a new file beside it. Then the same
# save runs to its end, the box showing more written as it goes, goes by
# itself, and the "saved" box follows.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
[ "$free_kib" -ge $((4 * 1024 * 1024)) ] || { echo "SKIP: $work has less than 4 GiB free"; exit 77; }
file="$work/large.bin"
truncate -s 3G "$file"
printf 'ABCD' | dd of="$file" conv=notrunc status=none
start_quarnix "$QUARNIX_EXE" "$file"
wait_main_window "$file"
main=$window

keys Delete F2
wait_window "Saving"
screenshot "save-progress"
wait_focus "$window"
keys Escape
wait_window_gone "Saving"
wait_focus "$main"
[ "$(head -c 4 "$file")" = "ABCD" ] || fail "the cancelled save changed the file"
[ "$(stat -c %s "$file")" = $((3 << 30)) ] || fail "the cancelled save changed the file's length"
leftovers=$(find "$work" -maxdepth 1 -name '.large.bin*' | wc -l)
[ "$leftovers" -eq 0 ] || fail "the cancelled save left a file beside it"

keys F2
wait_window "Saving"
import -window "$window" "PNG24:$work/progress-first.png"
sleep 1
import -window "$window" "PNG24:$work/progress-later.png"
screenshot "save-progress-later"
[ "$(differing_pixels "$work/progress-first.png" "$work/progress-later.png")" != 0 ] ||
  fail "the box showed the same a second later"
wait_window_gone "Saving"
wait_box
keys Return
wait_window_gone "Quarnix"
[ "$(head -c 3 "$file")" = "BCD" ] || fail "the save did not write the file"
[ "$(stat -c %s "$file")" = $(( (3 << 30) - 1 )) ] || fail "the saved file has the wrong length"
keys F3
wait_exit
echo "PASS: a long save shows its progress; Cancel leaves the file as it was"
