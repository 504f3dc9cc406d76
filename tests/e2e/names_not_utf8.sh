#!/usr/bin/env bash
# File names that are not UTF-8 reach the program as the bytes they are, in
# the real window: Save As proposes the very name the document was opened
# with and saves that file, and a file dropped on the window opens, also
# from a folder whose name is not UTF-8 either. Each time the edit lands in
# the file of that name, and no file of another name appears beside it.
# (Qt's file dialog lists no such name, so Open cannot offer one.)
source "$(dirname "$0")/lib.sh" "$@"

choose() {
  open_menu "alt+$1"
  keys "$2"
}

# The title of the main window for the document BYTES: Qt shows a path
# that is not UTF-8 in code page 850, where 0xFF is a no-break space and
# 0xFE a black square.
title_of() {
  printf 'Quarnix - %s' "$1" | sed $'s/\xff/\xc2\xa0/g; s/\xfe/\xe2\x96\xa0/g'
}

# Types the digits DIGITS over the first byte, saves with F2 and checks
# that FILE now begins with the byte BYTE.
edit_and_save() {
  local file=$1 digits=$2 byte=$3 what=$4
  keys ctrl+Home
  type_text "$digits"
  keys F2
  wait_box
  keys Return
  wait_window_gone "Quarnix"
  [ "$(head -c 1 "$file" | xxd -p)" = "$byte" ] || fail "$what: the file does not begin with $byte"
}

# Fails unless FOLDER holds nothing but the one file made there.
expect_only_our_file() {
  local count
  count=$(find "$1" -mindepth 1 | wc -l)
  [ "$count" -eq 1 ] || fail "$2: the folder holds $count files: $(ls -b "$1" | tr '\n' ' ')"
}

start_xvfb
program=$(program_copy)
dir="$work/names"
mkdir "$dir"
bad="$dir/bad"$'\xff\xfe'"name.bin"
head -c 64 /dev/zero >"$bad"
deep_dir="$work/na"$'\xff'"mes"
mkdir "$deep_dir"
deep="$deep_dir/deep"$'\xfe'".bin"
head -c 16 /dev/zero >"$deep"

start_quarnix "$program" "$bad"
wait_window "$(title_of "$bad")"
main=$window
wait_focus "$main"

# Save As proposes the document's own name; Enter takes it.
type_text "41"
choose f a
wait_window "Save As"
wait_focus "$window"
screenshot names-save-as
keys Return
wait_box
keys Return
wait_window_gone "Quarnix"
[ "$(head -c 1 "$bad" | xxd -p)" = "41" ] || fail "Save As did not save the file it proposed"
expect_only_our_file "$dir" "Save As"
echo "Save As saved the name the document was opened with"

# A drop, the bytes of the name escaped in the address.
answer=$("$QUARNIX_X_HELPER" drop "$main" uri "file://${work}/na%FFmes/deep%FE.bin") || fail "the drop: $answer"
wait_window "$(title_of "$deep")"
wait_focus "$main"
edit_and_save "$deep" "43" "43" "a drop"
expect_only_our_file "$deep_dir" "a drop"
echo "the dropped file opened and saved"
replaced=$(find "$work" -name $'*\xef\xbf\xbd*' | wc -l)
[ "$replaced" -eq 0 ] || fail "$replaced files or folders with U+FFFD in their names appeared"
echo "PASS: names that are not UTF-8 keep their bytes in the dialogs and drops"
