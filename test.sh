#!/usr/bin/env bash
# Installs what is missing, builds Quarnix with its tests and runs them all;
# then builds the unit and scenario tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer (every error fatal, headless only) and runs them.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=${QUARNIX_BUILD_DIR:-$top/build}
"$top/scripts/install-deps" --tests
"$top/scripts/build" -DBUILD_TESTING=ON
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600)

echo "--- the tests again under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
QUARNIX_BUILD_DIR=$build-sanitize "$top/scripts/build" -DBUILD_TESTING=ON -DQUARNIX_WITH_QT=OFF -DQUARNIX_SANITIZE=ON
cd "$build-sanitize"
ctest --output-on-failure -j "$(nproc)" --timeout 600
