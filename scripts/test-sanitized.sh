#!/usr/bin/env bash
# Builds the host programs and tests again in build-asan/ with THUMPA_SANITIZE=ON and runs every
# test there under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, which stop at
# their first report (scripts/lib/sanitize-env.sh). Run by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHUMPA_SANITIZE=ON -DTHUMPA_BENCH=OFF \
  >/dev/null
cmake --build build-asan -j "$(nproc)"
source scripts/lib/sanitize-env.sh
cd build-asan
ctest --output-on-failure --no-tests=error -j "$(nproc)"
