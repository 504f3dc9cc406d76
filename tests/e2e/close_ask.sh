#!/usr/bin/env bash
# F3 on a modified document asks before the changes are lost: No, the
# default button (Enter), keeps the window and the changes, Yes ends the program with exit code 0, leaves the
# file as it was on disk and writes the settings file beside the program.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb
program=$(program_copy)
settings="$(dirname "$program")/quarnix.INI"
file="$work/close.bin"
head -c 64 /dev/urandom >"$file"
cp "$file" "$work/original.bin"
start_quarnix "$program" "$file"
wait_main_window "$file"

type_text "0"                # modifies the first byte (its high digit)
keys F3
wait_box
keys Return
wait_window_gone "Quarnix"
wait_focus "$main"
kill -0 "$quarnix_pid" 2>/dev/null || fail "No ended the program"
[ -s "$settings" ] && fail "the settings file was written while the program still runs"

keys F3
wait_box
keys y
wait_exit
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after Yes"
cmp -s "$file" "$work/original.bin" || fail "the discarded changes reached the file"
[ -s "$settings" ] || fail "no settings file beside the program"
echo "PASS: No kept the window, Yes ended with 0 and wrote $(basename "$settings")"
