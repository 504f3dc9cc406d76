#!/usr/bin/env bash
# Installs what is missing, builds Quarnix and opens it on FILE (or on an
# empty document).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps"
"$top/scripts/build" -DBUILD_TESTING=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "quarnix: no display to show the window on (DISPLAY is not set)" >&2
  exit 1
fi
exec "${QUARNIX_BUILD_DIR:-$top/build}/quarnix" "$@"
