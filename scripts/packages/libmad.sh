# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# libmad: SDL_mixer's MP3 music, in fixed point.
library="libmad"
licence="GNU GPL version 2 or later"
depends=()
links=(mad)

build() {
  local src=$1
  # configure adds -fforce-mem to an -O build, an option gcc dropped long ago (gcc 12 refuses it).
  sed -i -e '/optimize="$optimize -fforce-mem"/d' "$src/configure"
  if [[ $RECIPE_FLAVOUR == windows ]]; then
    # 64-bit integer arithmetic, in C; its Makefile lacks libtool's -no-undefined, without which
    # libtool quietly makes no DLL (given to make, not to configure's own test links).
    recipe_configure "$src" --enable-fpm=64bit --enable-speed --disable-debugging || return 1
    recipe_run "$src" make make -j"$JOBS" LDFLAGS="-no-undefined -L$RECIPE_PREFIX/lib" || return 1
    recipe_run "$src" install make install
    return
  fi
  # ARM's fixed-point multiply in assembly (umull/smull: fine on ARMv5TE); speed over accuracy
  # as the console's players do.
  # imdct_l_arm.S does not say its stack need not be executable; without this the whole
  # program would be marked as needing an executable stack.
  recipe_autotools "$src" --enable-fpm=arm --enable-speed --disable-debugging \
    CCASFLAGS="$CFLAGS -Wa,--noexecstack"
}
