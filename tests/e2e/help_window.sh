#!/usr/bin/env bash
# The help window in a real window: F1 opens it with the contents, its first
# topic shown; Escape closes it and Help > Keys help from the menu bar opens
# it again on the keys help; the index filter finds "Save" and Enter opens
# that topic; a link opens its topic and Back returns; Enter in the search
# field opens the first topic found; Escape closes the
# help window and the editor, still running, has the keyboard and takes an
# edit. What the
# help window shows is read as a person would copy it: Ctrl+C in the
# contents tree copies the current topic's name, Ctrl+A Ctrl+C in the topic
# its text.
source "$(dirname "$0")/lib.sh" "$@"
command -v xclip >/dev/null || { echo "SKIP: xclip is not installed (./test.sh installs it)"; exit 77; }

start_xvfb
program=$(program_copy)
file="$work/help.bin"
printf 'AB' >"$file"
start_quarnix "$program" "$file"
wait_main_window "$file"

# Waits until the clipboard holds what the keys copy and prints its first
# line; the copy and the clipboard's owner take a moment.
copied() {
  local text=""
  for _ in $(seq $((STEP_TIMEOUT * 10))); do
    printf '' | xclip -selection clipboard
    keys "$@"
    text=$(xclip -o -selection clipboard 2>/dev/null | head -n 1) || true
    [ -n "$text" ] && { echo "$text"; return; }
    sleep 0.1
  done
  fail "nothing was copied with $*"
}

# The first line of the topic shown, its title. A click into the topic's
# lower right corner, where the short topics used here have no text,
# gives it the keyboard; a second click there ends the selection again.
topic_title() {
  xdotool mousemove --window "$help" 800 560 click 1
  copied ctrl+a ctrl+c
  xdotool click 1
}

expect_topic() {
  local title
  title=$(topic_title)
  [ "$title" = "$1" ] || fail "$2: the topic shown is '$title', expected '$1'"
  echo "$2: '$title'"
}

keys F1
wait_window "Help for Quarnix"
help=$window
wait_focus "$help"
current=$(copied ctrl+c)
[ "$current" = "Quarnix help" ] || fail "F1: the contents start at '$current', expected 'Quarnix help'"
expect_topic "Quarnix help" "F1 shows the contents"

keys Escape
wait_window_gone "Help for Quarnix"
wait_focus "$main"
keys alt+h k
wait_window "Help for Quarnix"
help=$window
shown=$(xdotool search --onlyvisible --name "^Help for Quarnix\$" | wc -l)
[ "$shown" -eq 1 ] || fail "$shown help windows are shown"
wait_focus "$help"
expect_topic "Keys help" "Help > Keys help"
screenshot help-keys

keys alt+i
type_text "Save"
keys Return
expect_topic "Save" "the index filtered by 'Save', Enter"
screenshot help-index-save

# The Save topic's first link leads to the message "saved".
keys Tab Return
expect_topic "saved" "its first link"
keys alt+Left
expect_topic "Save" "Back"

# Enter in the search field opens the first topic that holds the word (of
# the two, the list of messages comes before the message's own topic).
keys alt+s
type_text "Speicherfehler"
keys Return
expect_topic "Messages" "the search for 'Speicherfehler', Enter"
screenshot help-search

keys Escape
wait_window_gone "Help for Quarnix"
wait_focus "$main"
kill -0 "$quarnix_pid" 2>/dev/null || fail "closing the help window ended the program"
# The editor takes keys again: overtype the first byte and save.
type_text "7"
keys F2
wait_box
keys Return
wait_window_gone "Quarnix"
[ "$(xxd -p "$file")" = "7142" ] || fail "the edit after the help window did not reach the file: $(xxd -p "$file")"
echo "PASS: the editor runs on, focused, and saved its edit"
