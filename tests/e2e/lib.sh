# Shared helpers of the end-to-end tests: a private X server, the program in
# it, and waiting for what a person would wait for on screen.
#
# A test script sources this file with the program and the scenario runner as
# its arguments:  source lib.sh QUARNIX_EXE QUARNIX_HEADLESS
# Everything it starts is stopped and its temporary directory removed on exit.
# Exit code 77 marks a test as skipped (ctest SKIP_RETURN_CODE).

set -euo pipefail

QUARNIX_EXE=$1
QUARNIX_HEADLESS=$2
STEP_TIMEOUT=${E2E_STEP_TIMEOUT:-15}  # seconds for any one thing to appear

for tool in Xvfb xdotool import compare convert identify cmp xxd; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./test.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
quarnix_pid=""

main_shell=$BASHPID
cleanup() {
  # A failure inside a command substitution exits only that subshell.
  [ "$BASHPID" = "$main_shell" ] || return 0
  if [ -n "$quarnix_pid" ]; then kill "$quarnix_pid" 2>/dev/null || true; fi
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
  exit 1
}

# Starts Xvfb on a display number it picks itself and exports DISPLAY.
start_xvfb() {
  local size=${1:-1024x768}
  : >"$work/displayfd"
  Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp 9>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local number=""
  for _ in $(seq $((STEP_TIMEOUT * 20))); do
    number=$(tr -dc '0-9' <"$work/displayfd")
    [ -n "$number" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.05
  done
  [ -n "$number" ] || fail "Xvfb gave no display number"
  export DISPLAY=":$number"
  # Qt wants a private runtime directory; without one it warns on every start.
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

stop_xvfb() {
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

# A copy of the program in its own directory, so that its settings file
# lands there: prints the copy's path.
program_copy() {
  mkdir -p "$work/program"
  cp "$QUARNIX_EXE" "$work/program/quarnix.exe"
  echo "$work/program/quarnix.exe"
}

start_quarnix() {
  "$@" >"$work/quarnix.stdout" 2>"$work/quarnix.stderr" &
  quarnix_pid=$!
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
settled_size() {
  local last="" now
  for _ in $(seq $((STEP_TIMEOUT * 10))); do
    sleep 0.1
    now=$(window_size "$1")
    [ "$now" = "$last" ] && { echo "$now"; return; }
    last=$now
  done
  fail "window $1 kept changing its size"
}

keys() { xdotool key --delay 40 "$@"; }
type_text() { xdotool type --delay 40 "$1"; }

# The scenario runner on the same input: its script on standard input.
headless() { "$QUARNIX_HEADLESS" -; }

# Covers the cell cursor in a picture with black: the cursor flashes in the
# real window, so its cell is the one place the two pictures may differ.
# Cursor given as the runner prints it: x y cx cy, client coordinates with
# the origin at the lower-left corner; height is the client's height.
mask_cursor() {
  local picture=$1 height=$2 x=$3 y=$4 cx=$5 cy=$6 out=$7
  local top=$((height - y - cy))
  convert "$picture" -type TrueColor -fill black \
    -draw "rectangle $x,$top $((x + cx - 1)),$((top + cy - 1))" "PNG24:$out"
}

# Pixels that differ between two pictures of the same size.
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
