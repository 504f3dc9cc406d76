#!/usr/bin/env bash
# A font in the settings file that cannot be had never keeps the program
# from running, on a bare X server and under a window manager alike. A face
# this machine lacks gives way to the default font after one box; a face
# that is there but cannot be used (proportional) makes the program ask in
# the font dialog, and Cancel (Escape) there ends with the default font. In
# both the window then draws in the default font, pixel for pixel as the
# headless device does, and F3 ends the program.
source "$(dirname "$0")/lib.sh" "$@"

hex() { printf '%s' "$1" | xxd -p | tr -d '\n' | tr 'a-f' 'A-F'; }
# A settings file holding only FONT, in the profile format of the layer.
font_settings() {
  printf 'QuarnixProfile 1\n%s %s %s00\n' "$(hex Quarnix)" "$(hex FONT)" "$(hex "$2")" >"$1"
}

# Fails if a window titled TITLE shows within the next second.
expect_no_window() {
  local pattern="^$(regex_quote "$1")\$"
  for _ in $(seq 20); do
    xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1 && fail "$2"
    sleep 0.05
  done
}

# Starts the program with FONT stored, answers the box (and the dialog,
# when ASKS says the program asks), then checks the window and ends it.
run_case() {
  local font=$1 asks=$2 name=$3
  font_settings "$settings" "$font"
  start_quarnix "$program" "$file"
  wait_box
  keys Return
  wait_window_gone "Quarnix"
  if [ "$asks" = asks ]; then
    wait_window "Font"
    wait_focus "$window"
    keys Escape
    wait_window_gone "Font"
  fi
  expect_no_window "Font" "$name: the font dialog opened after the box was answered"
  wait_main_window "$file"
  expect_headless_pixels "$name" "start $file"
  keys F3
  wait_exit
  [ "$exit_code" -eq 0 ] || fail "$name: exit code $exit_code after F3"
  grep -q "$(hex '10.System Monospaced')00" "$settings" || fail "$name: the default font was not stored"
  echo "$name: the default font, and F3 ended the program"
}

start_xvfb
program=$(program_copy)
settings="$(dirname "$program")/quarnix.INI"
file="$work/font.bin"
for i in $(seq 0 255); do printf '%02x' $(( (i * 7 + 3) % 256 )); done | xxd -r -p >"$file"

for wm in none openbox; do
  [ "$wm" = openbox ] && start_openbox
  run_case "10.NoSuchFace" gives-way "missing-face-$wm"
  run_case "10.T$(printf '\xc3\xab')rminus" gives-way "non-ascii-face-$wm"
  run_case "12.DejaVu Sans" asks "proportional-$wm"
done
echo "PASS: stored fonts that cannot be had give way to the default font"
