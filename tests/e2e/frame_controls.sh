#!/usr/bin/env bash
# A frame with a scroll bar and a status line in the real window, on a bare
# X server and under openbox: its client still snaps to whole cells of 8 x 16
# pixels (plus the 4-pixel descender) with the bar beside it and the line
# below it, whatever size it is given; the clipboard round-trips with xclip,
# a copy rendered only once it is pasted (text and raw bytes), and text
# another program put there pastes; a drag held past the window's edge
# reaches the window that took the capture; a click with Shift carries the
# key; the bar's arrow and slider reach the program; a menu item's check
# mark is the program's to set. The frame probe, a small program of its own,
# tries each of them on its own; editing.sh has the editor's.
source "$(dirname "$0")/lib.sh" "$@"

command -v xclip >/dev/null || { echo "SKIP: xclip is not installed (./test.sh installs it)"; exit 77; }
[ -x "$QUARNIX_FRAME_PROBE" ] || fail "no frame probe at '$QUARNIX_FRAME_PROBE'"

said="$work/quarnix.stdout"
mark=0

# What the probe said since the last `remember`.
since() { tail -n +$((mark + 1)) "$said"; }
remember() { mark=$(wc -l <"$said"); }

wait_said() {
  for _ in $(seq $((STEP_TIMEOUT * 20))); do
    since | grep -Eq "$1" && return
    sleep 0.05
  done
  fail "the probe did not say '$1'; it said: $(since | tail -n 5 | tr '\n' '|')"
}

# Sets X Y WIDTH HEIGHT to the probe's window, without the decoration.
window_geometry() {
  read -r X Y WIDTH HEIGHT < <(xwininfo -id "$probe" |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
         END {print x, y, w, h}')
}

check_snapping() {
  local request width height client_width client_height rest=""
  for request in "500 300" "641 333" "317 211" "480 196"; do
    remember
    read -r width height <<<"$request"
    xdotool windowsize "$probe" "$width" "$height"
    wait_said '^fit '
    read -r width height <<<"$(settled_size "$probe")"
    read -r _ client_width client_height < <(since | grep '^fit ' | tail -n 1)
    [ $((client_width % 8)) -eq 0 ] && [ $(((client_height - 4) % 16)) -eq 0 ] ||
      fail "$1: sized to $request, the client is ${client_width}x${client_height}: no whole cells"
    [ $((width - client_width)) -eq "$bar" ] ||
      fail "$1: the window is $width wide for a client of $client_width and a scroll bar of $bar"
    # The menu bar and the status line are the same height at any size.
    [ -z "$rest" ] && rest=$((height - client_height))
    [ $((height - client_height)) -eq "$rest" ] ||
      fail "$1: ${height} high for a client of $client_height, ${rest} more than the client before"
    echo "$1: sized to $request, snapped to a client of ${client_width}x${client_height} in ${width}x${height}"
  done
  menu=$((rest - status))
  client_w=$client_width
  client_h=$client_height
}

check_clipboard() {
  remember
  keys F5
  sleep 0.3
  since | grep -q '^render' && fail "$1: a copy rendered its forms before anybody pasted them"
  local text bytes
  text=$(timeout 10 xclip -o -selection clipboard) || fail "$1: xclip read no text"
  [ "$text" = "Quarnix ä copy" ] || fail "$1: xclip read '$text'"
  bytes=$(timeout 10 xclip -o -selection clipboard -t application/octet-stream | xxd -p) ||
    fail "$1: xclip read no bytes"
  [ "$bytes" = "00ff41" ] || fail "$1: xclip read the bytes $bytes"
  [ "$(since | grep -c '^render')" -eq 2 ] || fail "$1: rendered $(since | grep -c '^render') times for two forms"
  echo "$1: a copy reaches xclip as text and bytes, each rendered once when pasted"

  remember
  printf 'from xclip \xc3\xa9' | xclip -i -quiet -selection clipboard >/dev/null 2>&1 &
  local xclip_pid=$!
  wait_said '^destroyclipboard$'
  keys F6
  wait_said '^paste from xclip \\x82$'
  kill "$xclip_pid" 2>/dev/null || true
  wait "$xclip_pid" 2>/dev/null || true
  echo "$1: text xclip put on the clipboard pastes, in code page 437"
}

check_mouse() {
  window_geometry
  local x=$((X + 100)) y=$((Y + menu + 40))
  remember
  xdotool mousemove "$x" "$y" mousedown 1 mousemove $((x + 50)) $((y + 30)) mousemove $((x + 60)) $((Y + HEIGHT + 30))
  xdotool mouseup 1
  wait_said '^up [0-9]+ -[0-9]+ 0$'
  since | grep -Eq '^drag [0-9]+ -[0-9]+$' || fail "$1: the capture heard no move outside the window"
  remember
  xdotool mousemove "$x" "$y" keydown shift click 1 keyup shift
  wait_said "^down 100 $((client_h - 1 - 40)) 8$"
  echo "$1: a drag past the edge reaches the capture; Shift rides with a click"
}

check_scroll_bar() {
  window_geometry
  local x=$((X + client_w + bar / 2))
  remember
  xdotool mousemove "$x" $((Y + menu + client_h - 3)) click 1
  wait_said '^vscroll 2 0$'
  wait_said '^vscroll 7 '
  # The slider, just below the up arrow, dragged far below the window.
  remember
  xdotool mousemove "$x" $((Y + menu + bar + 3)) mousedown 1 mousemove "$x" $((Y + menu + client_h / 2))
  xdotool mousemove "$x" $((Y + HEIGHT + 200)) mouseup 1
  wait_said '^vscroll 6 100$'
  wait_said '^vscroll 7 100$'
  since | grep -q '^vscroll 5 ' || fail "$1: the drag tracked nothing"
  echo "$1: the arrow steps a line, the slider dragged to the end reaches 100"
}

# Options > Mark twice: the mark is the program's, whatever Qt's check box
# would do when chosen.
check_menu_mark() {
  local round
  for round in 1 0; do
    remember
    open_menu alt+o
    [ "$round" = 0 ] && screenshot "frame-controls-$1-menu-checked"
    keys m
    wait_said "^mark $round\$"
  done
  echo "$1: Options > Mark checks its item and unchecks it again"
}

run_probe() {
  mark=0
  start_quarnix "$QUARNIX_FRAME_PROBE"
  wait_window "Quarnix probe"
  probe=$window
  wait_focus "$probe"
  wait_said '^layout '
  read -r _ bar status < <(grep '^layout ' "$said")
  [ "$bar" -gt 4 ] && [ "$status" -gt 4 ] || fail "$1: a scroll bar of $bar and a status line of $status pixels"
  check_snapping "$1"
  screenshot "frame-controls-$1"
  check_clipboard "$1"
  check_mouse "$1"
  check_scroll_bar "$1"
  screenshot "frame-controls-$1-after"
  check_menu_mark "$1"
  stop_quarnix
}

start_xvfb 1024x768
run_probe bare
start_openbox
run_probe openbox
echo "PASS: the frame's controls keep whole cells, and the clipboard, the capture and the bar work"
