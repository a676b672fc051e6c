# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# zlib: deflate, under libpng, FreeType and the PNG reader.
library="zlib"
licence="zlib licence"
depends=()
links=(z)

build() {
  local src=$1 prefix=$RECIPE_PREFIX
  # zlib's own configure: CHOST names the cross tools, --static leaves the shared library out.
  recipe_run "$src" configure env CHOST="$HANDHELD_HOST" ./configure --prefix="$prefix" --static || return 1
  recipe_run "$src" make make -j"${JOBS:-2}" libz.a || return 1
  recipe_run "$src" install make install
}
