#!/usr/bin/env bash
# Configures and builds everything into build/, laying out the program folder build/dist/.
# Arguments go to CMake: scripts/run.sh builds the programs alone (-DTHUMPA_TESTS=OFF), and
# scripts/test.sh turns the tests back on, since CMake keeps such settings in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j "$(nproc)"
