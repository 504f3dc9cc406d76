#!/usr/bin/env bash
# Installs what is missing, builds Quarnix with its tests and runs them all.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps" --tests
"$top/scripts/build" -DBUILD_TESTING=ON
cd "${QUARNIX_BUILD_DIR:-$top/build}"
ctest --output-on-failure -j "$(nproc)" --timeout 600
