#!/usr/bin/env bash
# A dialog beside its owner in the real window, on a bare X server and under
# openbox: text typed into its entry field reaches the program in UTF-8, a
# character beyond any code page included, while the owner's window, between
# the typing, still answers its own keys; the label's mnemonic moves into
# the field, Enter there is the default push button's, and Escape dismisses
# the dialog and gives the keyboard back to the owner.
source "$(dirname "$0")/lib.sh" "$@"
[ -x "$QUARNIX_DIALOG_CHECK" ] || fail "no dialog check program: $QUARNIX_DIALOG_CHECK"
[ -x "$QUARNIX_X_HELPER" ] || fail "no X helper given"

# Waits until the program has printed LINE (a whole line).
expect_said() {
  for _ in $(seq $((STEP_TIMEOUT * 20))); do
    grep -qxF "$1" "$work/quarnix.stdout" && return
    sleep 0.05
  done
  fail "the program did not say '$1'; it said: $(tr '\n' '|' <"$work/quarnix.stdout")"
}

# Gives the window the keyboard as a click on it would.
enter_window() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  wait_focus "$1"
}

check_dialog() {
  local where=$1 owner dialog
  : >"$work/quarnix.stdout"
  start_quarnix "$QUARNIX_DIALOG_CHECK"
  wait_window "Dialog check"
  owner=$window
  wait_window "Find"
  dialog=$window
  screenshot "dialog-beside-$where"

  enter_window "$owner"
  type_text "ab"
  expect_said "client key b"

  enter_window "$dialog"
  keys alt+p                    # the label "~Pattern:" names the field
  type_text "DE AD"
  expect_said "entry DE AD"

  enter_window "$owner"
  type_text "c"
  expect_said "client key c"

  enter_window "$dialog"         # back where the user left it
  type_text "☃"
  expect_said "entry DE AD☃"
  screenshot "dialog-typed-$where"
  grep -q '^client key [DEA]' "$work/quarnix.stdout" && fail "$where: the owner got keys typed into the dialog"

  keys Return
  expect_said "command 1"
  keys Escape
  expect_said "dialog key 17"
  expect_said "hidden"
  wait_window_gone "Find"
  wait_focus "$owner"
  type_text "q"
  wait_exit
  [ "$exit_code" -eq 0 ] || fail "$where: exit code $exit_code"
  echo "$where: the dialog took 'DE AD☃' while the owner answered a, b and c; Enter and Escape as a dialog's"
}

start_xvfb
# The snowman on a key of its own, before the program reads the keyboard.
"$QUARNIX_X_HELPER" keysym U2603 || fail "no free key code for the snowman"
check_dialog "bare X"
start_openbox
check_dialog "openbox"
echo "PASS: a dialog beside its owner takes typed text while the owner still answers keys"
