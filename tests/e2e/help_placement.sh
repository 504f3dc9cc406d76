#!/usr/bin/env bash
# On a screen smaller than the help window would be (800 x 600), F1 opens
# the help window whole on the screen, decoration included, on a bare X
# server and under a window manager alike.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 800x600
program=$(program_copy)
file="$work/help.bin"
printf 'AB' >"$file"
for wm in none openbox; do
  [ "$wm" = openbox ] && start_openbox
  start_quarnix "$program" "$file"
  wait_main_window "$file"
  keys F1
  wait_window "Help for Quarnix"
  help=$window
  wait_focus "$help"
  read -r x y width height <<<"$(settled_frame "$help")"
  screenshot "help-placement-$wm"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le 800 ] && [ $((y + height)) -le 600 ] ||
    fail "$wm: the help window is ${width}x${height} at $x,$y on a screen of 800x600"
  echo "$wm: the help window is ${width}x${height} at $x,$y"
  keys Escape
  wait_window_gone "Help for Quarnix"
  wait_focus "$main"
  keys F3
  wait_exit
done
echo "PASS: the help window opens on the screen"
