#!/usr/bin/env bash
# A scale factor asked for by hand is rounded to a whole one, so the bitmap
# fonts stay crisp: the window at QT_SCALE_FACTOR=1.5 is pixel for pixel the
# window at 2, and at 1.25 the window at 1.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 2048x1536
program=$(program_copy)
file="$work/scale.bin"
for i in $(seq 0 511); do printf '%02x' $(( (i * 5 + 1) % 256 )); done | xxd -r -p >"$file"

# A picture of the main window at the scale factor $1, as $work/scale-$1.png.
picture_at() {
  QT_SCALE_FACTOR=$1 start_quarnix "$program" "$file"
  wait_main_window "$file"
  settled_size "$main" >/dev/null
  import -window "$main" "PNG24:$work/scale-$1.png"
  stop_quarnix
}

same_pictures() {
  local differing="" _
  for _ in $(seq 20); do
    picture_at "$2"
    [ "$(identify -format '%wx%h' "$work/scale-$1.png")" = "$(identify -format '%wx%h' "$work/scale-$2.png")" ] ||
      fail "the window is $(identify -format '%wx%h' "$work/scale-$2.png") at $2, $(identify -format '%wx%h' "$work/scale-$1.png") at $1"
    differing=$(differing_pixels "$work/scale-$1.png" "$work/scale-$2.png")
    # Only the flashing cursor's cell may differ, in one picture of two.
    [ "$differing" = "0" ] && return
  done
  fail "$differing pixels differ between the windows at $1 and at $2"
}

picture_at 2
same_pictures 2 1.5
picture_at 1
same_pictures 1 1.25
echo "PASS: the window at 1.5 is the window at 2, at 1.25 the window at 1 ($(identify -format '%wx%h' "$work/scale-2.png") and $(identify -format '%wx%h' "$work/scale-1.png"))"
