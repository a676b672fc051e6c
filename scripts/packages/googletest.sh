# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# GoogleTest and GoogleMock, for the unit tests built for ARM and run under the emulator; no
# program of the card links them.
library="GoogleTest"
licence="BSD-3-Clause"
toolchain=yes
tests_only=yes
depends=(gcc)
flavours=(handheld)
links=()
licence_files=(LICENSE debian/copyright)

build() {
  build_googletest "$1"
}
