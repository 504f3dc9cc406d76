#!/usr/bin/env bash
# The real window under a window manager (openbox), as a desktop shows it.
#
# - Five starts in a row, each closed normally, put the frame exactly where
#   the first start left it: the stored place and the decoration agree.
# - Maximized and restored, by the window manager's command and from the
#   title bar, the frame comes back exactly.
# - The window is "quarnix", "Quarnix" to the desktop and carries the
#   program's own 32 x 32 icon.
# - A wheel notch scrolls three rows: the window shows what the headless
#   device shows after the same notch.
# - A file dropped on the window opens; dropped text does nothing.
source "$(dirname "$0")/lib.sh" "$@"
[ -x "$QUARNIX_X_HELPER" ] || fail "no X helper given"
build=$(dirname "$QUARNIX_EXE")

start_xvfb 1024x768
start_openbox
program=$(program_copy)
file="$work/doc.bin"
head -c 1024 /dev/urandom >"$file"

start_and_wait() {
  start_quarnix "$program" "$file"
  wait_main_window "$file"
}

close_normally() {
  keys F3
  wait_exit
  [ "$exit_code" -eq 0 ] || fail "exit code $exit_code after F3"
}

# --- Five starts ---------------------------------------------------------
start_and_wait
settled_frame "$main" >/dev/null
xdotool windowmove "$main" 150 90
expected=$(settled_frame "$main")
close_normally
echo "start 1: frame $expected after a move"
for start in 2 3 4 5; do
  start_and_wait
  frame=$(settled_frame "$main")
  [ "$frame" = "$expected" ] || fail "start $start: frame $frame, the start before left $expected"
  echo "start $start: frame $frame"
  [ "$start" -eq 5 ] || close_normally
done

# --- Identity and icon ---------------------------------------------------
wm_class=$(xprop -id "$main" WM_CLASS)
[ "$wm_class" = 'WM_CLASS(STRING) = "quarnix", "Quarnix"' ] || fail "the window's class: $wm_class"
"$QUARNIX_X_HELPER" icon "$main" 32 "$work/icon.pam" || fail "no 32 x 32 picture in _NET_WM_ICON"
differing=$(differing_pixels "$work/icon.pam" "$build/desktop/icons/32x32/apps/quarnix.png")
[ "$differing" = "0" ] || fail "_NET_WM_ICON differs from the icon resource in $differing pixels"
echo "$wm_class; _NET_WM_ICON holds the icon resource's 32 x 32 picture"

# --- Maximize and restore ------------------------------------------------
screen_frame=""
expect_maximized() {
  local frame
  for _ in $(seq $((STEP_TIMEOUT * 10))); do
    xprop -id "$main" _NET_WM_STATE | grep -q MAXIMIZED_HORZ && break
    sleep 0.1
  done
  frame=$(settled_frame "$main")
  read -r _ _ width _ <<<"$frame"
  [ "$width" -ge 1024 ] || fail "$1: maximized frame $frame does not fill the screen"
  screen_frame=$frame
}
expect_restored() {
  local frame
  frame=$(settled_frame "$main")
  [ "$frame" = "$expected" ] || fail "$1: restored to $frame, it was $expected"
  xprop -id "$main" _NET_WM_STATE | grep -q MAXIMIZED && fail "$1: still maximized"
  echo "$1: maximized to $screen_frame, restored to $frame"
}
"$QUARNIX_X_HELPER" state "$main" add maximized
expect_maximized "window manager"
"$QUARNIX_X_HELPER" state "$main" remove maximized
expect_restored "window manager"

# A double click on the title bar toggles maximize in openbox.
read -r x y width _ <<<"$expected"
title_bar=(mousemove $((x + width / 2)) $((y + 6)) click --repeat 2 --delay 60 1)
xdotool "${title_bar[@]}"
expect_maximized "title bar"
read -r x y width _ <<<"$screen_frame"
xdotool mousemove $((x + width / 2)) $((y + 6)) click --repeat 2 --delay 60 1
expect_restored "title bar"
wait_focus "$main"

# --- Wheel ---------------------------------------------------------------
measure_menu_height "start $file"
read -r width height < <(window_size "$main")
xdotool mousemove --window "$main" $((width / 2)) $((height / 2)) click 5
expect_headless_pixels wheel "start $file"$'\n'"wheel -1"
echo "a wheel notch down scrolled three rows"

# --- Drop ----------------------------------------------------------------
answer=$("$QUARNIX_X_HELPER" drop "$main" text "hello") && fail "dropped text was taken: $answer"
[ "$answer" = "refused" ] || fail "dropping text: $answer"
other="$work/other file.bin"
head -c 100 /dev/urandom >"$other"
answer=$("$QUARNIX_X_HELPER" drop "$main" uri "file://${other// /%20}") || fail "dropping a file: $answer"
wait_main_window "$other"
echo "dropped text was refused; a dropped file opened ($answer)"
close_normally
echo "PASS: the same frame five starts in a row, maximize and restore, class, icon, wheel and drop"
