# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# musl, the C library of every console program, and the compiler wrappers over Debian's
# arm-linux-gnueabi-gcc that build with it (scripts/lib/handheld/toolchain.sh).
library="musl"
licence="MIT licence"
toolchain=yes
depends=()
# (libc.a itself comes with every link; these two are empty archives in musl, named so that
# a link line written for glibc works)
flavours=(handheld)
links=(pthread m)
# The F100/F200's copy (Linux 2.4, old-ABI system calls) is patched by build_musl, which
# builds both from the one source.
licence_files=(COPYRIGHT debian/copyright)

build() {
  build_musl "$1"
  make_wrappers
}
