#!/usr/bin/env bash
# Installs what is missing, builds, and plays the drum pad in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${DISPLAY:-}" ]]; then
  echo "thumpa-desktop needs an X display and DISPLAY is not set: run this from a desktop session." >&2
  exit 1
fi
scripts/install-deps.sh
scripts/build.sh
cd build/dist
exec ./thumpa-desktop
