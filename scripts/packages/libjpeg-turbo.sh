# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# libjpeg-turbo: the JPEG reader under SDL_image.
library="libjpeg-turbo"
licence="IJG licence, BSD-3-Clause and zlib licence"
depends=()
links=(jpeg)

build() {
  local src=$1 prefix=$RECIPE_PREFIX
  # The SIMD code is for NEON; ARMv5TE has none. The JPEG 6b interface, as Debian ships it.
  recipe_cmake "$src" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
    -DENABLE_SHARED="$(recipe_cmake_shared)" -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF \
    -DWITH_JAVA=OFF -DREQUIRE_SIMD=OFF || return 1
  # The command-line tools and documentation are of no use on the console.
  rm -f "$prefix"/bin/{cjpeg,djpeg,jpegtran,rdjpgcom,wrjpgcom,tjbench}{,.exe}
  rm -rf "$prefix/share/doc/libjpeg-turbo" "$prefix"/share/man/man1/{cjpeg,djpeg,jpegtran,rdjpgcom,wrjpgcom}.1
  rm -rf "$prefix/lib/cmake/libjpeg-turbo"
}
