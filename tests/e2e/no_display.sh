#!/usr/bin/env bash
# Without a display to show the window on, whether none is set, the one set
# cannot be opened, or it goes away while the program runs with unsaved
# changes: one line on standard error, an exit code other than 0, and nothing
# written (no settings file, the document's file untouched).
source "$(dirname "$0")/lib.sh" "$@"

program=$(program_copy)
settings="$(dirname "$program")/quarnix.INI"
file="$work/doc.bin"
# The first byte is not the 00 typed below, so the typing shows.
{ printf '\377'; head -c 255 /dev/urandom; } >"$file"
cp "$file" "$work/original.bin"

code=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$file" >/dev/null 2>"$work/quarnix.stderr" || code=$?
expect_one_line_failure "no display set" "$code" '^quarnix: .*display'

unused=900
while [ -e "/tmp/.X11-unix/X$unused" ]; do unused=$((unused + 1)); done
code=0
env -u QT_QPA_PLATFORM DISPLAY=":$unused" "$program" "$file" >/dev/null 2>"$work/quarnix.stderr" || code=$?
expect_one_line_failure "display :$unused does not exist" "$code" '^quarnix: .*display'

start_xvfb
start_quarnix env -u QT_QPA_PLATFORM "$program" "$file"
wait_main_window "$file"
type_text "00"               # unsaved changes when the display goes
# The window shows the changed byte, as the headless device does after the
# same typing: the document holds unsaved changes before the display goes.
# (The runner's run ends by discarding them: Yes to its question.)
expect_headless_pixels typed "start $file"$'\n'"type 00"$'\n'"answer yes"
stop_xvfb
wait_exit
expect_one_line_failure "display gone" "$exit_code" '^quarnix: .*display'
echo "PASS: each missing display ended with one line and nothing written"
