#!/usr/bin/env bash
# A box stays above the window it belongs to, also when the program fits
# and shows that window while the box is open: a file named at the start
# that is not there gives "  cannot open file" while the new window is
# still being laid out and shown. On a bare X server, where nothing else
# keeps a box above its owner, and under a window manager.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb
program=$(program_copy)
file="$work/missing.bin"
for wm in none openbox; do
  [ "$wm" = openbox ] && start_openbox
  start_quarnix "$program" "$file"
  wait_box
  box=$window
  wait_window "Quarnix - No Name"
  main=$window
  settled_frame "$main" >/dev/null
  screenshot "box-above-$wm"
  "$QUARNIX_X_HELPER" above "$box" "$main" || fail "$wm: the box is behind the main window"
  wait_focus "$box"
  keys Return
  wait_window_gone "Quarnix"
  wait_focus "$main"
  keys F3
  wait_exit
  echo "$wm: the box stayed above the main window"
done
echo "PASS: a box stays above its owner"
