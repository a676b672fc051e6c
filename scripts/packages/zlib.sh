# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# zlib: deflate, under libpng, FreeType and the PNG reader.
library="zlib"
licence="zlib licence"
depends=()
links=(z)

build() {
  local src=$1 prefix=$RECIPE_PREFIX
  if [[ $RECIPE_LINKAGE == shared ]]; then
    zlib_dll "$src"
    return
  fi
  # zlib's own configure: CHOST names the cross tools, --static leaves the shared library out.
  recipe_run "$src" configure env CHOST="$RECIPE_HOST" ./configure --prefix="$prefix" --static ||
    return 1
  recipe_run "$src" make make -j"${JOBS:-2}" libz.a || return 1
  recipe_run "$src" install make install
}

# zlib's configure knows no MinGW, and Debian's tarball has no win32/ folder with its own
# makefile: its library's files are compiled here, into zlib1.dll (every function exported, as
# the linker does with no export list) and the import library libz.dll.a.
zlib_dll() {
  local src=$1 prefix=$RECIPE_PREFIX build=$1/thumpa-build file
  rm -rf "$build" && mkdir -p "$build"
  for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
    inflate inftrees trees uncompr zutil; do
    # shellcheck disable=SC2086 # CFLAGS is a list of options
    recipe_run "$src" "compile $file.c" "$CC" $CFLAGS -c "$file.c" -o "$build/$file.o" || return 1
  done
  recipe_run "$src" link "$CC" -shared -o "$build/zlib1.dll" "$build"/*.o \
    -Wl,--out-implib,"$build/libz.dll.a" || return 1
  mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"
  install -m 755 "$build/zlib1.dll" "$prefix/bin/"
  install -m 644 "$build/libz.dll.a" "$prefix/lib/"
  install -m 644 "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  sed -e "s|@prefix@|$prefix|; s|@exec_prefix@|\${prefix}|; s|@libdir@|\${exec_prefix}/lib|" \
    -e "s|@sharedlibdir@|\${libdir}|; s|@includedir@|\${prefix}/include|" \
    -e "s|@VERSION@|$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")|" \
    "$src/zlib.pc.in" >"$prefix/lib/pkgconfig/zlib.pc"
}
