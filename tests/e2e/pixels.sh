#!/usr/bin/env bash
# The real window shows, pixel for pixel, what the headless device's surface
# holds for the same document: the 256-character table and a 1 KiB file. The
# cell cursor flashes in the real window only (the surface never holds it),
# so its cell, where the runner reports the cursor, is covered in both
# pictures and outside it not a single pixel may differ; uncovered, the cell
# must be seen both inverted and plain.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 1024x768

# Compares the real window showing FILE with the runner's picture after the
# runner's SCRIPT (which must end with the document shown).
compare_with_headless() {
  local name=$1 file=$2 script=$3 cursor x y cx cy width height main
  cursor=$(headless <<<"$script"$'\n'"print cursor"$'\n'"png $work/$name-headless.png" | grep '^cursor ') ||
    fail "$name: the scenario runner printed no cursor"
  read -r _ x y cx cy _ <<<"$cursor"
  read -r width height < <(identify -format '%w %h\n' "$work/$name-headless.png")
  mask_cursor "$work/$name-headless.png" "$height" "$x" "$y" "$cx" "$cy" "$work/$name-headless-masked.png"

  start_quarnix "$QUARNIX_EXE" "$file"
  wait_main_window "$file"
  local differing=""
  # The first picture may be taken before the last paint reached the screen.
  for _ in $(seq 20); do
    import -window "$main" "PNG24:$work/$name-real.png"
    [ "$(identify -format '%w %h' "$work/$name-real.png")" = "$width $height" ] || { sleep 0.1; continue; }
    mask_cursor "$work/$name-real.png" "$height" "$x" "$y" "$cx" "$cy" "$work/$name-real-masked.png"
    differing=$(differing_pixels "$work/$name-real-masked.png" "$work/$name-headless-masked.png")
    [ "$differing" = "0" ] && break
    sleep 0.1
  done
  [ "$differing" = "0" ] ||
    fail "$name: $differing pixels differ outside the cursor cell (real $(identify -format '%wx%h' "$work/$name-real.png"), headless ${width}x${height})"
  # Unmasked, the cursor cell flashes: whole, inverted in one phase and
  # absent in the other, and nothing else ever differs.
  local inverted=0 absent=0
  for _ in $(seq 30); do
    import -window "$main" "PNG24:$work/$name-real.png"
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
  kill "$quarnix_pid"
  wait "$quarnix_pid" 2>/dev/null || true
  quarnix_pid=""
  echo "$name: ${width}x${height} identical outside the cursor cell"
}

# The character table: the runner builds it with its menu command; the real
# window has no menu yet, so it opens a file of the same 256 bytes.
table="$work/table.bin"
for i in $(seq 0 255); do printf '%02x' "$i"; done | xxd -r -p >"$table"
compare_with_headless table "$table" $'start\ncommand 210'

fixture="$work/fixture.bin"
for i in $(seq 0 1023); do printf '%02x' $(( (i * 37 + 11) % 256 )); done | xxd -r -p >"$fixture"
compare_with_headless fixture "$fixture" "start $fixture"

echo "PASS: the real window and the headless surface agree"
