# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# libogg: the Ogg container, under Tremor, libvorbis and Opus.
library="libogg"
licence="BSD-3-Clause"
depends=()
links=(ogg)

build() {
  local src=$1
  recipe_autotools "$src" || return 1
  rm -rf "$RECIPE_PREFIX/share/doc/libogg"
}
