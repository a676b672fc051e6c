#!/usr/bin/env bash
# Installs what is missing, builds, and plays the drum pad in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [[ -z "${DISPLAY:-}" ]]; then
  echo "Built build/dist/thumpa-desktop, but there is no display to show it on (DISPLAY is not set)." >&2
  exit 1
fi
cd build/dist
exec ./thumpa-desktop
