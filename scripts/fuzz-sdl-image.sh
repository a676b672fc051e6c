#!/usr/bin/env bash
# Builds the SDL_image the picture fuzzer links (scripts/fuzz.sh), once for what goes into it:
# Debian's source of sdl-image1.2 with the patches and configure options of its recipe
# (scripts/packages/sdl-image1.2.sh), as the consoles' build takes them, compiled by clang with
# libFuzzer's coverage, AddressSanitizer and UndefinedBehaviorSanitizer, as a static library of
# the BMP, GIF, JPEG and PNG readers only. The fuzzer is then guided by, and checks, the readers
# the consoles carry, not only our code around them. SDL, libpng, libjpeg-turbo and zlib are
# Debian's own, uninstrumented. The source is what the recipe's fetch gives: the upstream
# tarball our patches are written for.
#   scripts/fuzz-sdl-image.sh PREFIX   installs it in PREFIX (lib/, include/, lib/pkgconfig/);
#                                      PREFIX/built names the patches and options it was
#                                      built with, and it is built again when they change
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
prefix=$1

package=sdl-image1.2

source scripts/lib/debian-sources.sh
source scripts/lib/packages.sh
source scripts/lib/recipe.sh
package_load "$package"

# What the build is made of: the recipe's patches (with their contents), its options, this script.
built_from() {
  local fix file
  for fix in "${patches[@]}"; do
    file=$packages_patches_dir/$package/$fix.patch
    echo "patch $fix $([[ -f $file ]] && sha256sum <"$file" | cut -c1-16)"
  done
  echo "configure ${configure_options[*]}"
  echo "script $(sha256sum <"$self" | cut -c1-16)"
}
built_with=$(built_from)
[[ -f $prefix/built && $(cat "$prefix/built") == "$built_with" ]] && exit 0
rm -f "$prefix/built"
work=$prefix-src
debian_apt_init "$work/apt" >&2
src=$(fetch "$work/apt" "$work")
package_patch "$package" "$src"
package_load "$package"
echo "Building SDL_image for the fuzzer from $(basename "$src")" \
  "(patches: ${patches[*]:-none}) ..." >&2
# Its own config.sub and config.guess know the host; no build type, its assertions stay on.
(cd "$src" && ./configure CC=clang \
  CFLAGS="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined" \
  --prefix="$prefix" --disable-shared --enable-static "${configure_options[@]}") \
  >"$work/configure.log" 2>&1 ||
  { echo "SDL_image did not configure: see $work/configure.log" >&2; exit 1; }
# (a reader configure could not find a library for would otherwise be quietly missing, and one
# loaded at run time would be Debian's, uninstrumented)
recipe_check_defines "$src" "-DLOAD_BMP -DLOAD_GIF -DLOAD_JPG -DLOAD_PNG" \
  "-DLOAD_LBM -DLOAD_PCX -DLOAD_PNM -DLOAD_TGA -DLOAD_TIF -DLOAD_WEBP -DLOAD_XCF -DLOAD_XPM \
  -DLOAD_XV -DLOAD_JPG_DYNAMIC -DLOAD_PNG_DYNAMIC" ||
  { echo "SDL_image configured with other readers: see $work/configure.log" >&2; exit 1; }
{ make -C "$src" -j "$(nproc)" && make -C "$src" install; } >"$work/build.log" 2>&1 ||
  { echo "SDL_image did not build: see $work/build.log" >&2; exit 1; }
# Its .pc file names SDL alone: the decoders it was linked against, for pkg-config --static.
recipe_pc_private_libs "$prefix/lib/pkgconfig/SDL_image.pc" \
  "$(sed -n 's/^IMG_LIBS *= *//p' "$src/Makefile")"
find "$prefix/lib" -name '*.la' -delete
echo "$built_with" >"$prefix/built"
