#!/usr/bin/env bash
# Options > High contrast in the real window under openbox: the lines white
# on black and a selection black on yellow, pixel for pixel as the headless
# surface of the same input; the choice is kept in the settings file, so
# the next start draws in high contrast again.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 1024x768
start_openbox
program=$(program_copy)
file="$work/contrast.bin"
for i in $(seq 0 1023); do printf '%02x' $(( (i * 11 + 7) % 256 )); done | xxd -r -p >"$file"
start_quarnix "$program" "$file"
wait_main_window "$file"
measure_menu_height "start $file"

open_menu alt+o
keys c
keys shift+Right shift+Right shift+Right shift+Right shift+Down
expect_headless_pixels high-contrast "start $file"$'\n'"command 422"$'\n'"key RIGHT shift"$'\n'"key RIGHT shift"$'\n'"key RIGHT shift"$'\n'"key RIGHT shift"$'\n'"key DOWN shift"
screenshot high-contrast

# F3 ends the program, which stores its settings.
keys F3
wait_exit
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after F3"
start_quarnix "$program" "$file"
wait_main_window "$file"
expect_headless_pixels high-contrast-again "start $file"$'\n'"command 422"
screenshot high-contrast-again
keys F3
wait_exit
echo "PASS: high contrast drawn as the headless surface, with the selection, and again after a new start"
