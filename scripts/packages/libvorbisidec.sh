# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# Tremor: SDL_mixer's Ogg Vorbis music, in integer arithmetic.
library="Tremor (libvorbisidec)"
licence="BSD-3-Clause"
depends=(libogg)
flavours=(handheld)
links=(vorbisidec)

# Tremor, the integer Vorbis decoder. The mirror's tarball is the upstream git snapshot with no
# generated configure script (and the machine has no autoconf), so the library is compiled
# here from its Makefile.am's source list, with its ARM assembly (configure.in's flags for arm).
# libvorbis (libsndfile's) defines most of Tremor's names too (vorbis_info_init,
# vorbis_synthesis, _book_unquantize, ...) for structures of another layout: in one static
# program Tremor's ov_* would be linked to libvorbis's functions, with no error, and decode
# nothing. So every global name of Tremor's but its ov_* interface, the part SDL_mixer calls,
# is renamed tremor_*; its vorbis_* functions are then reached through ov_* only.
build() {
  local src=$1 prefix=$RECIPE_PREFIX sources objects=() file
  sources=(mdct block window synthesis info floor1 floor0 vorbisfile res012 mapping0 registry
    codebook sharedbook)
  rm -rf "$src/thumpa-build" && mkdir -p "$src/thumpa-build"
  for file in "${sources[@]}"; do
    # shellcheck disable=SC2086 # CFLAGS is a list of options
    recipe_run "$src" "compile $file.c" "$CC" $CFLAGS -D_ARM_ASSEM_ -fsigned-char -I. \
      -I"$prefix/include" -c "$file.c" -o "thumpa-build/$file.o" || return 1
    objects+=("thumpa-build/$file.o")
  done
  "$NM" --defined-only -g "${objects[@]/#/$src/}" |
    awk 'NF == 3 && $3 !~ /^ov_/ { print $3, "tremor_" $3 }' | sort -u >"$src/thumpa-build/renamed"
  for file in "${objects[@]}"; do
    recipe_run "$src" "rename in $file" "${AR%ar}objcopy" \
      --redefine-syms=thumpa-build/renamed "$file" || return 1
  done
  rm -f "$src/thumpa-build/libvorbisidec.a"
  recipe_run "$src" archive "$AR" rcs thumpa-build/libvorbisidec.a "${objects[@]}" || return 1
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include/tremor"
  install -m 644 "$src/thumpa-build/libvorbisidec.a" "$prefix/lib/" || return 1
  install -m 644 "$src"/{ivorbiscodec.h,ivorbisfile.h,config_types.h} "$prefix/include/tremor/" || return 1
  sed -e "s|@prefix@|$prefix|; s|@exec_prefix@|\${prefix}|; s|@libdir@|\${exec_prefix}/lib|" \
    -e "s|@includedir@|\${prefix}/include|; s|@VERSION@|1.2.1|" \
    "$src/vorbisidec.pc.in" >"$prefix/lib/pkgconfig/vorbisidec.pc"
}
