#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, headless: the host build (build/); the
# drum samples, the sound the programs make and the notices again with the synthesized kit
# (build-synth/); the host tests again over SDL 1.2's compatibility layer on SDL 2; the handheld
# build (build-arm/: static ARM programs, with the sysroot and the emulator it needs) and its
# tests under an emulated Linux 2.6.24, which leaves the SD card folder build/dist-arm/ and
# build/thumpa-handheld.zip; the desktop programs for Windows (build-windows/, with the DLLs
# they load, packed as build/thumpa-windows.zip) played under Wine; the host tests once more
# built with the sanitizers (build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
scripts/build.sh -DTHUMPA_TESTS=ON -DTHUMPA_BENCH=ON
(cd build && ctest --output-on-failure --no-tests=error -j "$(nproc)")

# The synthesized kit (-DTHUMPA_KIT=synth) in place of the recorded one: its samples, the sound
# the programs make with it, and the notices of its folder.
cmake -S . -B build-synth -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHUMPA_KIT=synth -DTHUMPA_BENCH=OFF \
  >/dev/null
cmake --build build-synth -j "$(nproc)" --target media_test selftest_media_test e2e_test dist-notices
(cd build-synth && ctest --output-on-failure --no-tests=error -j "$(nproc)" \
  -R '^(Shipped/DrumSample|DrumKit|Selftest|media\.|e2e\.|notices\.)')

# Newer distributions ship SDL 1.2 only as libsdl1.2-compat over SDL 2: the same programs and
# tests, with that library loaded in place of SDL 1.2.
compat=$(scripts/make-sdl12-compat.sh | tail -n 1)
loaded=$(LD_LIBRARY_PATH=$compat ldd build/dist/thumpa-desktop | awk '$1 == "libSDL-1.2.so.0" { print $3 }')
[[ $loaded == "${compat%%:*}/libSDL-1.2.so.0" ]] || {
  echo "thumpa-desktop does not load the compatibility layer (it loads $loaded)" >&2
  exit 1
}
echo "Running the tests again over SDL 1.2's compatibility layer: $loaded"
# The compatibility layer never runs the audio device below 44100 Hz (sdl12-compat opens it at
# least at CD quality and resamples the program's 22050 Hz mix into it), so the cases that look
# for the drum samples' exact bytes in the disk driver's output cannot find them there: the kick
# after its key, and every hit of the patterns played (DesktopPattern).
(cd build && LD_LIBRARY_PATH=$compat ctest --output-on-failure --no-tests=error -j "$(nproc)" \
  -E '^e2e\.(DesktopUnderX\.KickKeyShowsItsLabelAndSoundsTheKickThenXQuits|Patterns/DesktopPattern\..*)$')

# The handheld programs for ARM, tested as the console would run them, under emulation.
scripts/build-arm.sh
(cd build-arm && ctest --output-on-failure --no-tests=error -j "$(nproc)")

# The desktop programs for 64-bit Windows (build-windows/, their DLLs in build-windows-libs/),
# packed as build/thumpa-windows.zip and played under Wine.
scripts/build-windows.sh
(cd build-windows && ctest --output-on-failure --no-tests=error -j "$(nproc)")

# The host programs and tests with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
scripts/test-sanitized.sh
