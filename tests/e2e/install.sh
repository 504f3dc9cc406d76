#!/usr/bin/env bash
# The program as a desktop installs it.
#
# cmake --install into a new prefix puts every file in its place; the
# desktop entry, the AppStream metainfo and the man page pass their
# checkers. The installed program, started through bin/quarnix by a user who
# may write its folder (as in a prefix of the user's own, ~/.local), keeps
# its settings in $XDG_CONFIG_HOME/quarnix all the same and finds them at
# the next start. The Debian
# package made by cpack passes lintian without errors and takes its
# dependencies from the program's shared libraries.
source "$(dirname "$0")/lib.sh" "$@"
build=$(dirname "$QUARNIX_EXE")

for tool in desktop-file-validate appstreamcli lintian man cmake cpack dpkg-deb dpkg-shlibdeps setpriv; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (./test.sh installs it)"; exit 77; }
done

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
for path in lib/quarnix/quarnix.exe lib/quarnix/quarnix.HLP share/applications/quarnix.desktop \
            share/metainfo/org.quarnix.quarnix.metainfo.xml share/man/man1/quarnix.1.gz \
            share/doc/quarnix/copyright share/doc/quarnix/changelog.gz; do
  [ -s "$prefix/$path" ] || fail "$path was not installed"
done
[ -L "$prefix/bin/quarnix" ] && [ "$(readlink -f "$prefix/bin/quarnix")" = "$(readlink -f "$prefix/lib/quarnix/quarnix.exe")" ] ||
  fail "bin/quarnix is no link to lib/quarnix/quarnix.exe"
icons="$prefix/share/icons/hicolor"
for size in 16 32 48 64 128; do
  [ "$(identify -format '%w %h' "$icons/${size}x${size}/apps/quarnix.png")" = "$size $size" ] ||
    fail "no ${size}x${size} icon"
done
# Enlarged by whole factors: every pixel of the 32 px picture becomes a square.
for factor in 2 4; do
  convert "$icons/32x32/apps/quarnix.png" -sample "$((factor * 100))%" "PNG32:$work/scaled.png"
  size=$((32 * factor))
  [ "$(differing_pixels "$work/scaled.png" "$icons/${size}x${size}/apps/quarnix.png")" = "0" ] ||
    fail "the ${size} px icon is not the 32 px one with square pixels"
done
# 48 and 16 are drawn for their size: the page fills the 48 px square as
# the icons beside it do, and the 16 px icon has whole pixels only, none of
# the half-covered grey of a reduced picture.
read -r width height < <(convert "$icons/48x48/apps/quarnix.png" -alpha extract -trim -format '%w %h\n' info:)
[ "$height" -ge 40 ] || fail "the 48 px icon is a picture of ${width}x${height} in a frame of padding"
covers=$(convert "$icons/16x16/apps/quarnix.png" -alpha extract -unique-colors txt: | tail -n +2 | awk '{print $3}' |
  sort -u | tr '\n' ' ')
[ "$covers" = "#000000 #FFFFFF " ] || fail "the 16 px icon has pixels partly covered: $covers"
echo "installed: lib/quarnix/quarnix.exe and quarnix.HLP, bin/quarnix, desktop entry, 5 icons, metainfo, man page"

entry="$prefix/share/applications/quarnix.desktop"
desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/validate.log")"
[ -s "$work/validate.log" ] && fail "desktop-file-validate: $(cat "$work/validate.log")"
for line in "Name=Quarnix" "GenericName=Hex Editor" "Exec=quarnix %f" "Icon=quarnix" \
            "MimeType=application/octet-stream;"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
done
grep -q '^Comment=.' "$entry" && grep -q '^Categories=.' "$entry" || fail "the desktop entry lacks Comment or Categories"
appstreamcli validate --no-net "$prefix/share/metainfo/org.quarnix.quarnix.metainfo.xml" >"$work/validate.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/validate.log")"
MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/quarnix.1.gz" >"$work/man.txt" 2>"$work/man.err" ||
  fail "man -l: $(cat "$work/man.err")"
[ -s "$work/man.err" ] && fail "man -l warns: $(cat "$work/man.err")"
for text in NAME SYNOPSIS OPTIONS KEYS FILES quarnix.INI XDG_CONFIG_HOME; do
  grep -q "$text" "$work/man.txt" || fail "the man page has no $text"
done
echo "desktop-file-validate, appstreamcli validate and man -l: no complaint"

# The installed program as an ordinary user, who may write beside it.
chmod 755 "$work"
user_home="$work/home"
mkdir -p "$user_home/runtime"
chmod 700 "$user_home/runtime"
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$user_home" "$prefix/lib/quarnix"
as_user() {
  local runner=()
  [ "$(id -u)" -eq 0 ] && runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  "${runner[@]}" env HOME="$user_home" XDG_CONFIG_HOME="$user_home/config" XDG_RUNTIME_DIR="$user_home/runtime" "$@"
}
file="$work/doc.bin"
head -c 1024 /dev/urandom >"$file"
chmod 644 "$file"
settings="$user_home/config/quarnix/quarnix.INI"

start_xvfb
start_quarnix as_user "$prefix/bin/quarnix" "$file"
wait_main_window "$file"
settled_frame "$main" >/dev/null
xdotool windowsize "$main" 700 300
stored=$(settled_frame "$main")
keys F3
wait_exit
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after F3"
[ -s "$settings" ] || fail "no settings file in \$XDG_CONFIG_HOME/quarnix"
[ -e "$prefix/lib/quarnix/quarnix.INI" ] && fail "a settings file beside the installed program"
start_quarnix as_user "$prefix/bin/quarnix" "$file"
wait_main_window "$file"
restored=$(settled_frame "$main")
[ "$restored" = "$stored" ] || fail "the next start put the window at $restored, it was left at $stored"
keys F3
wait_exit
echo "settings in \$XDG_CONFIG_HOME/quarnix/quarnix.INI; the next start restored the window at $restored"

# The Debian package.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(tail -n 20 "$work/cpack.log")"
deb=$(ls "$work"/deb/quarnix_*.deb)
lintian "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "no dependencies from the shared libraries: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -c "$deb" >"$work/contents.txt"
grep -q '\./usr/bin/quarnix -> \.\./lib/quarnix/quarnix\.exe$' "$work/contents.txt" || fail "the package has no /usr/bin/quarnix link"
echo "$(basename "$deb"): no error from lintian, $(grep -c '^W:' "$work/lintian.log" || true) warnings"
echo "PASS: installed, validated, settings kept in the user's folder, and a clean Debian package"
