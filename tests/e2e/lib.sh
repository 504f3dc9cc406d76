# Shared helpers of the end-to-end tests: a private X server, the program in
# it, and waiting for what a person would wait for on screen.
#
# A test script sources this file with the program, the scenario runner, the
# X helper, the frame probe and the dialog check (frame_probe.cpp,
# dialog_check.cpp) as its arguments:
#   source lib.sh QUARNIX_EXE QUARNIX_HEADLESS QUARNIX_X_HELPER QUARNIX_FRAME_PROBE QUARNIX_DIALOG_CHECK
# Everything it starts is stopped and its temporary directory removed on exit.
# Exit code 77 marks a test as skipped (ctest SKIP_RETURN_CODE).

set -euo pipefail

QUARNIX_EXE=$1
QUARNIX_HEADLESS=$2
QUARNIX_X_HELPER=${3:-}
QUARNIX_FRAME_PROBE=${4:-}
QUARNIX_DIALOG_CHECK=${5:-}
STEP_TIMEOUT=${E2E_STEP_TIMEOUT:-15}  # seconds for any one thing to appear

for tool in Xvfb xdotool xprop xwininfo import compare convert identify cmp xxd; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./test.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
openbox_pid=""
quarnix_pid=""

main_shell=$BASHPID
cleanup() {
  # A failure inside a command substitution exits only that subshell.
  [ "$BASHPID" = "$main_shell" ] || return 0
  if [ -n "$quarnix_pid" ]; then kill "$quarnix_pid" 2>/dev/null || true; fi
  if [ -n "$openbox_pid" ]; then kill "$openbox_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/quarnix.stderr" ]; then
    echo "--- the program's standard error:" >&2
    cat "$work/quarnix.stderr" >&2
  fi
  if [ -n "$xvfb_pid" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "--- Xvfb has ended:" >&2
    tail -n 5 "$work/xvfb.log" >&2
  fi
  exit 1
}

# Starts Xvfb and exports DISPLAY. Tests run in parallel, so the number is
# drawn at random from a wide range rather than the lowest free one: a server
# takes its number's lock before anything else and gives up when another
# holds it, and the next number is tried. Asking Xvfb for a free number
# itself (-displayfd alone) lets it pick the number of a server that is still
# shutting down, whose last steps then break the new server's socket.
start_xvfb() {
  local size=${1:-1024x768} number=""
  for _ in $(seq 20); do
    number=$(( 200 + (RANDOM * 32768 + RANDOM) % 30000 ))
    [ -e "/tmp/.X$number-lock" ] && continue
    : >"$work/displayfd"
    # -noreset: by default the server resets when its last client leaves,
    # and a program connecting just then is refused.
    Xvfb ":$number" -displayfd 9 -screen 0 "${size}x24" -nolisten tcp -noreset 9>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    # The server writes its number once it takes connections.
    for _ in $(seq $((STEP_TIMEOUT * 20))); do
      [ -s "$work/displayfd" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    [ -s "$work/displayfd" ] && break
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  [ -n "$xvfb_pid" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$number"
  for _ in $(seq $((STEP_TIMEOUT * 20))); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.05
  done
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb on $DISPLAY takes no connection"
  # Qt wants a private runtime directory; without one it warns on every start.
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

stop_xvfb() {
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

# Starts openbox on the X server, as a desktop's window manager, for tests of
# what only a window manager does (decorating, maximizing, restoring); a test
# that needs one is skipped without it.
start_openbox() {
  command -v openbox >/dev/null || { echo "SKIP: openbox is not installed (./test.sh installs it)"; exit 77; }
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  openbox_pid=$!
  # It names a window of its own on the root window once it manages.
  for _ in $(seq $((STEP_TIMEOUT * 20))); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return
    kill -0 "$openbox_pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "openbox did not start: $(cat "$work/openbox.log")"
}

# Prints "X Y WIDTH HEIGHT" of the window with what the window manager puts
# around it (_NET_FRAME_EXTENTS, none without one), top-left origin. The
# position is xwininfo's: xdotool's is off by the decoration under a window
# manager that reparents.
frame_geometry() {
  local x y width height left=0 right=0 top=0 bottom=0 extents
  read -r x y width height < <(xwininfo -id "$1" |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
         END {print x, y, w, h}')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p')
  [ -n "$extents" ] && IFS=', ' read -r left right top bottom <<<"$extents"
  echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
}

# Prints what PROBE prints for WINDOW once two readings INTERVAL seconds
# apart agree.
settled() {
  local probe=$1 interval=$2 window=$3 last="" now
  for _ in $(seq $((STEP_TIMEOUT * 10))); do
    sleep "$interval"
    now=$("$probe" "$window")
    [ "$now" = "$last" ] && { echo "$now"; return; }
    last=$now
  done
  fail "window $window kept changing ($probe)"
}

# Waits until the window's frame stops changing, then prints it.
settled_frame() { settled frame_geometry 0.15 "$1"; }

# A portable copy of the program in its own directory, with the help library
# built beside it and an empty settings file, so that its settings land
# there: prints the copy's path.
program_copy() {
  mkdir -p "$work/program"
  cp "$QUARNIX_EXE" "$work/program/quarnix.exe"
  cp "$(dirname "$QUARNIX_EXE")/quarnix.HLP" "$work/program/quarnix.HLP"
  : >>"$work/program/quarnix.INI"
  echo "$work/program/quarnix.exe"
}

start_quarnix() {
  "$@" >"$work/quarnix.stdout" 2>"$work/quarnix.stderr" &
  quarnix_pid=$!
}

stop_quarnix() {
  kill "$quarnix_pid"
  wait "$quarnix_pid" 2>/dev/null || true
  quarnix_pid=""
}

# Waits for the program to end and sets exit_code. Not in a subshell: only
# this shell can collect its child's exit code.
wait_exit() {
  exit_code=0
  for _ in $(seq $((STEP_TIMEOUT * 20))); do
    kill -0 "$quarnix_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$quarnix_pid" 2>/dev/null && fail "the program did not end"
  wait "$quarnix_pid" || exit_code=$?
  quarnix_pid=""
}

# Checks a run that had to fail at once, its standard error in
# $work/quarnix.stderr: an exit code other than 0, one line on standard error
# that grep finds with GREP_ARGS, nothing in the settings file ($settings) and the
# document's file ($file) still equal to $work/original.bin.
expect_one_line_failure() {
  local what=$1 code=$2 lines
  shift 2
  [ "$code" -ne 0 ] || fail "$what: exit code 0"
  lines=$(wc -l <"$work/quarnix.stderr")
  [ "$lines" -eq 1 ] || fail "$what: $lines lines on standard error instead of one"
  grep -q "$@" "$work/quarnix.stderr" || fail "$what: unclear message: $(cat "$work/quarnix.stderr")"
  [ -s "$settings" ] && fail "$what: the settings file was written"
  cmp -s "$file" "$work/original.bin" || fail "$what: the document's file changed"
  echo "$what: exit code $code, $(cat "$work/quarnix.stderr")"
}

regex_quote() { printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g'; }

# Sets `window` to the id of the shown window whose title is exactly TITLE,
# once there is one.
wait_window() {
  local pattern="^$(regex_quote "$1")\$"
  window=""
  for _ in $(seq $((STEP_TIMEOUT * 20))); do
    window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && return
    if [ -n "$quarnix_pid" ] && ! kill -0 "$quarnix_pid" 2>/dev/null; then
      wait_exit
      fail "the program ended with exit code $exit_code while waiting for '$1'"
    fi
    sleep 0.05
  done
  fail "no window titled '$1' appeared"
}

wait_window_gone() {
  local pattern="^$(regex_quote "$1")\$"
  for _ in $(seq $((STEP_TIMEOUT * 20))); do
    xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the window titled '$1' did not go away"
}

# Waits until the window has the keyboard focus, so that keys typed go to it.
wait_focus() {
  for _ in $(seq $((STEP_TIMEOUT * 20))); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return
    sleep 0.05
  done
  fail "window $1 did not get the keyboard focus"
}

# Sets `main` to the program's main window, titled with the file's path,
# once it has the keyboard focus.
wait_main_window() {
  wait_window "Quarnix - $1"
  main=$window
  wait_focus "$main"
}

# The open message box (its title is the program's name), focused.
wait_box() {
  wait_window "Quarnix"
  wait_focus "$window"
}

# Prints "WIDTH HEIGHT" of the window.
window_size() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$WIDTH $HEIGHT"
}

# Waits until the window's size stops changing (the program snaps it after a
# resize), then prints it.
settled_size() { settled window_size 0.1 "$1"; }

keys() { xdotool key --delay 40 "$@"; }
type_text() { xdotool type --delay 40 "$1"; }

# The scenario runner on the same input: its script on standard input.
headless() { "$QUARNIX_HEADLESS" -; }

# Covers the cell cursor in a picture with black. Cursor given as the runner
# prints it: x y cx cy, client coordinates with the origin at the lower-left
# corner; height is the client's height.
mask_cursor() {
  local picture=$1 height=$2 x=$3 y=$4 cx=$5 cy=$6 out=$7
  local top=$((height - y - cy))
  convert "$picture" -type TrueColor -fill black \
    -draw "rectangle $x,$top $((x + cx - 1)),$((top + cy - 1))" "PNG24:$out"
}

# Pixels that differ between two pictures of the same size.
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# Sets bar_width and status_height: the scroll bar beside the client and the
# status line below it, in pixels, as the frame probe reports them for the
# same style (the real window's widgets are no X windows of their own). Run
# once; the window that had the keyboard gets it back.
measure_frame_controls() {
  [ -n "${status_height:-}" ] && return
  local focused probe_pid
  focused=$(xdotool getwindowfocus 2>/dev/null || true)
  "$QUARNIX_FRAME_PROBE" >"$work/probe.stdout" 2>"$work/probe.stderr" &
  probe_pid=$!
  for _ in $(seq $((STEP_TIMEOUT * 20))); do
    grep -q '^layout ' "$work/probe.stdout" && break
    sleep 0.05
  done
  kill "$probe_pid" 2>/dev/null || true
  wait "$probe_pid" 2>/dev/null || true
  read -r _ bar_width status_height < <(grep '^layout ' "$work/probe.stdout") ||
    fail "the frame probe told no layout: $(cat "$work/probe.stderr")"
  if [ -n "$focused" ] && xdotool getwindowname "$focused" >/dev/null 2>&1; then
    xdotool windowfocus "$focused" 2>/dev/null || true
    wait_focus "$focused"
  fi
}

# The client part of a picture of the main window, WIDTH x HEIGHT: the menu
# bar above it, the scroll bar beside it and the status line below it are
# cut off.
client_part() {
  local picture=$1 width=$2 height=$3 out=$4
  measure_frame_controls
  convert "$picture" -gravity SouthWest -crop "${width}x${height}+0+${status_height}" +repage "PNG24:$out"
}

# Sets menu_height: the main window's height less the client's, which the
# scenario runner gives for the same start ($1, its script), and less the
# status line below the client.
measure_menu_height() {
  local client_height _ real_height
  measure_frame_controls
  client_height=$(headless <<<"$1"$'\n'"print state" | sed -n 's/^clientHeight=//p')
  read -r _ real_height <<<"$(settled_size "$main")"
  menu_height=$((real_height - client_height - status_height))
  [ "$menu_height" -gt 10 ] && [ "$menu_height" -lt 60 ] ||
    fail "the window is $real_height high for a client of $client_height: no menu bar above it"
}

# Prints "WIDTH HEIGHT" of the client of the main window: the window less
# the scroll bar, the menu bar and the status line (measure_menu_height
# first), once its size stops changing.
settled_client_size() {
  local width height
  read -r width height <<<"$(settled_size "$1")"
  echo "$((width - bar_width)) $((height - menu_height - status_height))"
}

# A picture of the whole screen as a person sees it, kept in $work; with
# E2E_SHOTS set, copied there too.
screenshot() {
  import -window root "PNG24:$work/$1.png"
  if [ -n "${E2E_SHOTS:-}" ]; then
    mkdir -p "$E2E_SHOTS"
    cp "$work/$1.png" "$E2E_SHOTS/$1.png"
  fi
}

# The windows shown on the screen, one id a line, sorted.
shown_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }

# Presses KEY to open a menu and waits until a window shows that did not
# before (windows that go away meanwhile, such as a dialog's completion
# list, do not count). A window that has only just got the keyboard back
# may not yet count as active for the menu bar's keys, so the key is tried
# again.
open_menu() {
  local before
  before=$(shown_windows)
  for _ in 1 2 3; do
    keys "$1"
    for _ in $(seq $((STEP_TIMEOUT * 20 / 3))); do
      [ -n "$(comm -13 <(echo "$before") <(shown_windows))" ] && return
      sleep 0.05
    done
  done
  fail "$1 opened no menu"
}

# Expects the main window to show, pixel for pixel, the headless surface
# after the runner's SCRIPT (which must end with the same document and
# state shown). The cell cursor flashes in the real window only (the surface
# never holds it), so its cell, where the runner reports the cursor, is
# covered in both pictures and outside it not a single pixel may differ;
# uncovered, the cell must be seen both inverted and plain.
expect_headless_pixels() {
  local name=$1 script=$2 cursor x y cx cy width height differing=""
  cursor=$(headless <<<"$script"$'\n'"print cursor"$'\n'"png $work/$name-headless.png" | grep '^cursor ') ||
    fail "$name: the scenario runner printed no cursor"
  read -r _ x y cx cy _ <<<"$cursor"
  read -r width height < <(identify -format '%w %h\n' "$work/$name-headless.png")
  mask_cursor "$work/$name-headless.png" "$height" "$x" "$y" "$cx" "$cy" "$work/$name-headless-masked.png"

  # The first picture may be taken before the last paint reached the screen.
  for _ in $(seq 20); do
    import -window "$main" "PNG24:$work/$name-window.png"
    client_part "$work/$name-window.png" "$width" "$height" "$work/$name-real.png"
    [ "$(identify -format '%w %h' "$work/$name-real.png")" = "$width $height" ] || { sleep 0.1; continue; }
    mask_cursor "$work/$name-real.png" "$height" "$x" "$y" "$cx" "$cy" "$work/$name-real-masked.png"
    differing=$(differing_pixels "$work/$name-real-masked.png" "$work/$name-headless-masked.png")
    [ "$differing" = "0" ] && break
    sleep 0.1
  done
  [ "$differing" = "0" ] ||
    fail "$name: $differing pixels differ outside the cursor cell (real $(identify -format '%wx%h' "$work/$name-real.png"), headless ${width}x${height})"

  local inverted=0 absent=0
  for _ in $(seq 30); do
    import -window "$main" "PNG24:$work/$name-window.png"
    client_part "$work/$name-window.png" "$width" "$height" "$work/$name-real.png"
    differing=$(differing_pixels "$work/$name-real.png" "PNG24:$work/$name-headless.png")
    case $differing in
      0) absent=1 ;;
      $((cx * cy))) inverted=1 ;;
      *) fail "$name: $differing pixels differ, not just the whole cursor cell" ;;
    esac
    [ $inverted -eq 1 ] && [ $absent -eq 1 ] && break
    sleep 0.1
  done
  [ $inverted -eq 1 ] && [ $absent -eq 1 ] || fail "$name: the cursor does not flash (inverted $inverted, absent $absent)"
  echo "$name: ${width}x${height} identical to the headless surface outside the flashing cursor cell"
}
