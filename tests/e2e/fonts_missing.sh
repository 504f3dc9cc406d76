#!/usr/bin/env bash
# With a font package missing the program shows nothing: one line naming what
# is missing, an exit code other than 0, nothing written. The package is
# "removed" by covering its directory with an empty one in a private mount
# namespace; where namespaces are not allowed the test is skipped.
source "$(dirname "$0")/lib.sh" "$@"

fonts=/usr/share/fonts/X11/misc
[ -d "$fonts" ] || fail "$fonts does not exist"
mkdir -p "$work/empty" "$work/cache"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
if ! unshare --mount "${as_root[@]}" true 2>/dev/null; then
  echo "SKIP: no private mount namespace here"
  exit 77
fi

start_xvfb
program=$(program_copy)
settings="$(dirname "$program")/quarnix.INI"
file="$work/doc.bin"
head -c 16 /dev/urandom >"$file"
cp "$file" "$work/original.bin"

# Font caches are covered as well: run as root, fontconfig would otherwise
# write the empty directory's cache into the system's cache directory, where
# every other program on the machine would then have to rebuild it.
mkdir -p "$work/system-cache"
code=0
XDG_CACHE_HOME="$work/cache" unshare --mount "${as_root[@]}" sh -c \
  'mount --bind "$1" "$2" && mount --bind "$3" /var/cache/fontconfig && shift 3 && exec "$@"' \
  sh "$work/empty" "$fonts" "$work/system-cache" "$program" "$file" \
  >/dev/null 2>"$work/quarnix.stderr" || code=$?

expect_one_line_failure "without the fonts" "$code" -i '^quarnix: .*font'
echo "PASS: the missing fonts ended the program with one line and nothing written"
