#!/usr/bin/env bash
# The real window shows, pixel for pixel, what the headless device's surface
# holds for the same document: the 256-character table and a 1 KiB file. The
# cell cursor flashes in the real window only (the surface never holds it),
# so its cell, where the runner reports the cursor, is covered in both
# pictures and outside it not a single pixel may differ; uncovered, the cell
# must be seen both inverted and plain.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 1024x768

compare_with_headless() {
  local name=$1 file=$2 script=$3
  start_quarnix "$QUARNIX_EXE" "$file"
  wait_main_window "$file"
  expect_headless_pixels "$name" "$script"
  stop_quarnix
}

# The character table: the runner builds it with its menu command, the real
# window opens a file of the same 256 bytes (menu.sh takes the menu's way).
table="$work/table.bin"
for i in $(seq 0 255); do printf '%02x' "$i"; done | xxd -r -p >"$table"
compare_with_headless table "$table" $'start\ncommand 210'

fixture="$work/fixture.bin"
for i in $(seq 0 1023); do printf '%02x' $(( (i * 37 + 11) % 256 )); done | xxd -r -p >"$fixture"
compare_with_headless fixture "$fixture" "start $fixture"

echo "PASS: the real window and the headless surface agree"
