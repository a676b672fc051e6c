#!/usr/bin/env bash
# Installs what is missing, builds, and plays the drum pad in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The programs alone: the test suite and the benchmarks need packages only the tests install.
scripts/build.sh -DTHUMPA_TESTS=OFF -DTHUMPA_BENCH=OFF
if [[ -z "${DISPLAY:-}" ]]; then
  echo "Built build/dist/thumpa-desktop, but there is no display to show it on (DISPLAY is not set)." >&2
  exit 1
fi
cd build/dist
exec ./thumpa-desktop
