#!/usr/bin/env bash
# A window the settings file brings back maximised, then restored by the
# user (a double click on its title bar, under a window manager), comes back
# at a size that shows the document: whole cells, many lines.
source "$(dirname "$0")/lib.sh" "$@"

hex() { printf '%s' "$1" | xxd -p | tr -d '\n' | tr 'a-f' 'A-F'; }
# A 32-bit number as the settings file stores it: little-endian, in hex.
le32() { printf '%08X' $(( $1 & 0xFFFFFFFF )) | sed -E 's/(..)(..)(..)(..)/\4\3\2\1/'; }
# WINPOS of a maximised frame as a 1024 x 768 screen reports it: shown,
# sized, moved, maximised (0x88F), filling the screen with its borders.
maximised_settings() {
  local record
  record="$(le32 0x88F)$(le32 776)$(le32 1032)$(le32 -4)$(le32 -4)$(le32 3)$(le32 0)$(le32 0)$(le32 0)"
  printf 'QuarnixProfile 1\n%s %s %s\n' "$(hex Quarnix)" "$(hex WINPOS)" "$record" >"$1"
}

start_xvfb 1024x768
start_openbox
program=$(program_copy)
# The menu bar's height, from a start without settings.
start_quarnix "$program"
wait_main_window "No Name"
measure_menu_height "start"
stop_quarnix
maximised_settings "$(dirname "$program")/quarnix.INI"
start_quarnix "$program"
wait_main_window "No Name"

is_maximised() { xprop -id "$main" _NET_WM_STATE | grep -q '_NET_WM_STATE_MAXIMIZED_HORZ'; }
for _ in $(seq $((STEP_TIMEOUT * 20))); do is_maximised && break; sleep 0.05; done
is_maximised || fail "the window did not start maximised: $(xprop -id "$main" _NET_WM_STATE)"

# The title bar of a maximised window lies along the top of the screen.
xdotool mousemove 512 8 click --repeat 2 --delay 100 1
for _ in $(seq $((STEP_TIMEOUT * 20))); do is_maximised || break; sleep 0.05; done
is_maximised && fail "the double click did not restore the window"

read -r width height <<<"$(settled_client_size "$main")"
screenshot restored
[ $((width % 8)) -eq 0 ] && [ $(((height - 4) % 16)) -eq 0 ] ||
  fail "restored client ${width}x${height} is not whole cells"
[ "$width" -ge $((72 * 8)) ] && [ "$height" -ge $((21 * 16 + 4)) ] ||
  fail "restored client ${width}x${height} is too small to use"
echo "PASS: restored from maximised to a client of ${width}x${height}, $(((height - 4) / 16)) lines"
