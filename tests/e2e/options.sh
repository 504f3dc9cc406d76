#!/usr/bin/env bash
# --help and --version answer on standard output with exit code 0, without a
# display and without writing anything; the version is the one About shows.
# "--" ends the options, so a file named --help opens like any other.
source "$(dirname "$0")/lib.sh" "$@"

program=$(program_copy)
settings="$(dirname "$program")/quarnix.INI"

# Prints what ARGS write to standard output, with no display to open; fails
# unless the exit code is 0 and nothing went to standard error.
answer() {
  local code=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" >"$work/out" 2>"$work/err" || code=$?
  [ "$code" -eq 0 ] || fail "quarnix $*: exit code $code"
  [ -s "$work/err" ] && fail "quarnix $*: standard error: $(cat "$work/err")"
  cat "$work/out"
}

help=$(answer --help)
grep -q '^Usage: quarnix \[FILE\]$' <<<"$help" || fail "--help: $help"
grep -q -- '--version' <<<"$help" || fail "--help names no --version"
grep -q 'quarnix.INI' <<<"$help" || fail "--help does not say where the settings file is"
version=$(answer --version)
[[ "$version" =~ ^quarnix\ [0-9]+\.[0-9]+$ ]] || fail "--version: $version"
[ "$(answer --version --help)" = "$version" ] || fail "the first option is not the one answered"
# One version everywhere: the About dialog shows the one --version prints.
about=$(printf 'start\nmenu Help About\n' | "$QUARNIX_HEADLESS" - | grep -o 'Quarnix V[0-9.]*' | head -n 1)
[ "$about" = "Quarnix V${version#quarnix }" ] || fail "About shows \"$about\", --version \"$version\""
[ -s "$settings" ] && fail "an option wrote the settings file"
echo "--help: $(head -n 1 <<<"$help") ...; --version: $version"

start_xvfb
cd "$work"
printf 'named like an option' >./--help
start_quarnix "$program" -- --help
wait_main_window "--help"
keys F3
wait_exit
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after F3"
echo "PASS: --help and --version answered without a window; -- --help opened the file --help"
