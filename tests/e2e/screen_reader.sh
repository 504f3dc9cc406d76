#!/usr/bin/env bash
# What a screen reader is told of the real window, under openbox with the
# accessibility bus (at-spi2-core) on a session bus of the test's own, read
# with pyatspi (screen_reader.py): the client is an object of role text
# whose text is the lines on the screen; the keys move its caret and the
# description announces the byte under it; typing a digit sends the byte's
# new value as changed text; the status line's field Offset reads the
# cursor's offset; a scroll tells the lines that left and came; Shift with
# the arrows makes the text's selection the cells shown selected. Each is held
# against what the scenario runner's headless device is told of the same
# input. Then every control of the About dialog, the font dialog, the help
# window, the find bars and the go-to box has a name.
if [ -z "${QUARNIX_OWN_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "SKIP: dbus-run-session is not installed"; exit 77; }
  QUARNIX_OWN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
source "$(dirname "$0")/lib.sh" "$@"

bus_launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$bus_launcher" ] || { echo "SKIP: at-spi2-core is not installed (./test.sh installs it)"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  { echo "SKIP: python3-pyatspi is not installed (./test.sh installs it)"; exit 77; }

start_xvfb 1024x768
start_openbox
"$bus_launcher" --launch-immediately >"$work/bus.log" 2>&1 &
bus_pid=$!
program=$(program_copy)
file="$work/reader.bin"
# Printable bytes only, so that the runner's lines and the glyphs compare as
# they stand.
for i in $(seq 0 1999); do printf '%02x' $(( 0x41 + (i * 7) % 26 )); done | xxd -r -p >"$file"
# Qt finds the accessibility bus through the session bus and joins it, as
# on a desktop whose screen reader is on.
start_quarnix "$program" "$file"
wait_main_window "$file"
reader() { /usr/bin/python3 "$(dirname "$0")/screen_reader.py" "$@" || fail "what the screen reader was told differs (above)"; }
reader "$QUARNIX_HEADLESS" "$file"

# --- Every control of the program's windows has a name -----------------------
choose() {
  open_menu "alt+$1"
  keys "$2"
}
keys ctrl+z
choose h a
wait_window "About Quarnix"
wait_focus "$window"
reader --named "About Quarnix"
keys Escape
wait_window_gone "About Quarnix"
wait_focus "$main"
choose o f
wait_window "Font"
wait_focus "$window"
reader --named "Font"
keys Escape
wait_window_gone "Font"
wait_focus "$main"
keys F1
wait_window "Help for Quarnix"
reader --named "Help for Quarnix"
keys Escape
wait_window_gone "Help for Quarnix"
wait_focus "$main"
# The find bar, the find and replace bar and the go-to box: each opens with
# its key and closes with Escape.
for bar in "ctrl+f Find" "ctrl+h Find and Replace" "ctrl+j Go to Offset"; do
  keys "${bar%% *}"
  wait_window "${bar#* }"
  wait_focus "$window"
  radios=()
  [ "${bar#* }" = "Go to Offset" ] && radios=(Hexadecimal Decimal)
  reader --named "${bar#* }" "${radios[@]}"
  keys Escape
  wait_window_gone "${bar#* }"
  wait_focus "$main"
done
kill "$bus_pid" 2>/dev/null || true
