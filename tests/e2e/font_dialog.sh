#!/usr/bin/env bash
# The font dialog in the real window: a proportional font in the settings
# file is refused at start, and the dialog the program then insists on is
# answered from the keyboard (T picks Terminus, its size nearest the stored
# 12 points comes with it, Enter is OK). The window then draws in that font,
# pixel for pixel as the headless device does with the same answer.
source "$(dirname "$0")/lib.sh" "$@"

hex() { printf '%s' "$1" | xxd -p | tr -d '\n' | tr 'a-f' 'A-F'; }
# A settings file holding only FONT, in the profile format of the layer.
refused_font_settings() {
  printf 'QuarnixProfile 1\n%s %s %s00\n' "$(hex Quarnix)" "$(hex FONT)" "$(hex '12.DejaVu Sans')" >"$1"
}

start_xvfb
program=$(program_copy)
refused_font_settings "$(dirname "$program")/quarnix.INI"
mkdir -p "$work/headless"
refused_font_settings "$work/headless/quarnix.INI"
file="$work/font.bin"
for i in $(seq 0 511); do printf '%02x' $(( (i * 13 + 5) % 256 )); done | xxd -r -p >"$file"

start_quarnix "$program" "$file"
wait_box                     # "  sorry, cannot use that Font"
keys Return
wait_window "Font"
wait_focus "$window"
keys T Return
wait_window_gone "Font"
wait_main_window "$file"

expect_headless_pixels terminus12 "program $work/headless/quarnix.exe"$'\n'"font 12.Terminus"$'\n'"start $file"
echo "PASS: the font chosen in the dialog is the font drawn"
