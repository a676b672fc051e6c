# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# GCC's runtime: libstdc++ for the whole family and libgcc rebuilt for the F100/F200's ARMv4T
# (scripts/lib/handheld/toolchain.sh, libgcc.sh). The compiler is Debian's own.
library="libstdc++ and libgcc (GCC 12)"
licence="GNU GPL version 3 or later with the GCC Runtime Library Exception 3.1"
toolchain=yes
depends=(musl)
flavours=(handheld)
links=()

# gcc's source comes as the binary package gcc-12-source, which holds the upstream tarball.
fetch() {
  local state=$1 dest=$2 debs=$2/debs unpacked=$2/gcc-12-source
  debian_download "$state" "$debs" gcc-12-source >&2 || return 1
  rm -rf "$unpacked"
  dpkg-deb -x "$(echo "$debs"/gcc-12-source_*.deb)" "$unpacked" || return 1
  echo "$unpacked"
}

# (build_libstdcxx puts gcc's licence files in place: they sit in the tarball it unpacks)
build() {
  build_libstdcxx "$1"
  build_libgcc_armv4t "$1" "$HANDHELD_ROOT/usr/lib/old-abi"
}
