#!/usr/bin/env bash
# A window sized by hand snaps to whole character cells: the client ends up
# exactly one line's width of 8-pixel cells wide and a whole number of
# 16-pixel lines plus the 4-pixel descender high, the size the headless
# device reaches for the same request. The menu bar above the client, the
# scroll bar beside it and the status line below it stay the same size
# throughout. Too large a size is held to the screen.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 1024x768
file="$work/resize.bin"
head -c 1024 /dev/urandom >"$file"
start_quarnix "$QUARNIX_EXE" "$file"
wait_main_window "$file"
measure_menu_height "start $file"

# The user's request, then what the layout must make of it.
requests=("700 420" "900 300" "230 200" "2000 2000")
script="start $file"
for request in "${requests[@]}"; do
  script+=$'\n'"size $request"$'\n'"print state"
done
mapfile -t expected < <(headless <<<"$script" |
  awk -F= '/^clientWidth=/ {w=$2} /^clientHeight=/ {h=$2} /^linesPerPage=/ {l=$2}
           /^columnsPerLine=/ {print w, h, $2, l}')
[ "${#expected[@]}" -eq "${#requests[@]}" ] || fail "the scenario runner gave ${#expected[@]} states"

check_snap() {
  local request=$1 width=$2 height=$3 real_width real_height asked_width asked_height
  # The same client as the headless request: the window holds the menu bar,
  # the scroll bar and the status line too.
  read -r asked_width asked_height <<<"$request"
  xdotool windowsize "$main" $((asked_width + bar_width)) $((asked_height + menu_height + status_height))
  read -r real_width real_height <<<"$(settled_client_size "$main")"
  [ "$real_width $real_height" = "$width $height" ] ||
    fail "sized to $request: client ${real_width}x${real_height}, expected ${width}x${height}"
  echo "sized to $request: snapped to ${real_width}x${real_height} below a menu bar of $menu_height"
}

last=$((${#requests[@]} - 1))
for i in "${!requests[@]}"; do
  read -r width height columns lines <<<"${expected[$i]}"
  [ "$width" -eq $((columns * 8)) ] && [ "$height" -eq $((lines * 16 + 4)) ] ||
    fail "headless client ${width}x${height} is not $columns cells by $lines lines"
  if [ "$i" -eq "$last" ]; then
    # Held to the screen: the headless frame has a title bar, this one none
    # (no window manager), and its menu bar and status line have heights of
    # their own, so the height is the most whole lines that fit this screen
    # between them.
    height=$(( (768 - menu_height - status_height - 4) / 16 * 16 + 4 ))
  fi
  check_snap "${requests[$i]}" "$width" "$height"
done
echo "PASS: every size snapped to whole cells"
