# shellcheck shell=bash
# The steps most recipes (scripts/packages/*.sh) build with, for any target: the caller
# (scripts/make-handheld-sysroot.sh) exports the target's environment first:
#   RECIPE_SYSROOT  the target's root folder, which headers and libraries come from
#   RECIPE_PREFIX   where everything is installed, $RECIPE_SYSROOT/usr (an absolute path, so
#                   that .pc files and *-config scripts hold real paths)
#   RECIPE_HOST     the target's triplet, for configure's --host
#   RECIPE_FLAVOUR  which target this is (handheld), for the few options that differ
#   RECIPE_CMAKE_SYSTEM, RECIPE_CMAKE_PROCESSOR  the target as CMake names it (Linux, arm)
#   RECIPE_LINKAGE  static (every library an archive: the consoles) or shared (DLLs: Windows)
#   CC, CXX, AR, RANLIB, STRIP, NM, CFLAGS, PKG_CONFIG_LIBDIR (the prefix's alone), JOBS
# A step's output goes to thumpa-build.log in the source folder; only a failing step shows its
# end.

# Runs a step of a build in SRC, its output appended to SRC/thumpa-build.log.
recipe_run() {
  local src=$1 step=$2
  shift 2
  echo "== $step: $*" >>"$src/thumpa-build.log"
  if ! (cd "$src" && "$@") >>"$src/thumpa-build.log" 2>&1; then
    echo "recipe: $step failed in $src; the end of $src/thumpa-build.log:" >&2
    tail -n 40 "$src/thumpa-build.log" >&2
    return 1
  fi
}

# Older config.sub scripts (2004, 2009) do not know musl's triplets: a small front answers
# for our host and hands everything else to the original.
recipe_teach_config_sub() {
  local src=$1 sub canonical=${RECIPE_HOST%%-*}-unknown-${RECIPE_HOST#*-}
  while IFS= read -r sub; do
    sh "$sub" "$RECIPE_HOST" >/dev/null 2>&1 && continue
    mv "$sub" "$sub.orig"
    cat >"$sub" <<EOF
#!/bin/sh
case "\$1" in
  $RECIPE_HOST | $canonical) echo $canonical ;;
  *) exec "\$(dirname "\$0")/config.sub.orig" "\$@" ;;
esac
EOF
    chmod +x "$sub"
  done < <(find "$src" -name config.sub -type f)
}

# configure, make, make install for an autotools package; extra arguments go to configure.
# The sysroot's bin/ comes first on PATH, so the SDL family's *-config scripts are the
# sysroot's, never the host's.
recipe_autotools() {
  local src=$1 prefix=$RECIPE_PREFIX
  recipe_configure "$@" || return 1
  recipe_run "$src" make env PATH="$prefix/bin:$PATH" make -j"${JOBS:-2}" || return 1
  recipe_run "$src" install env PATH="$prefix/bin:$PATH" make install || return 1
}

# recipe_autotools' configure step alone.
recipe_configure() {
  local src=$1 prefix=$RECIPE_PREFIX linkage
  shift
  read -r -a linkage <<<"$(recipe_autotools_linkage)"
  recipe_teach_config_sub "$src" || return 1
  recipe_run "$src" configure env PATH="$prefix/bin:$PATH" ./configure \
    --host="$RECIPE_HOST" --build="$(gcc -dumpmachine)" --prefix="$prefix" "${linkage[@]}" \
    CPPFLAGS="-I$prefix/include ${RECIPE_EXTRA_CPPFLAGS:-}" LDFLAGS="-L$prefix/lib" "$@" || return 1
}

# configure's options for $RECIPE_LINKAGE, and CMake's (BUILD_SHARED_LIBS and the like take it).
recipe_autotools_linkage() {
  if [[ $RECIPE_LINKAGE == shared ]]; then
    echo --enable-shared --disable-static
  else
    echo --disable-shared --enable-static
  fi
}
recipe_cmake_shared() {
  if [[ $RECIPE_LINKAGE == shared ]]; then echo ON; else echo OFF; fi
}

# make, make install in only the named folders of a configured automake package (its
# library's and headers'), leaving out its programs, tests and documentation.
recipe_make_in() {
  local src=$1 dir
  shift
  for dir in "$@"; do
    recipe_run "$src" "make in $dir" make -C "$dir" -j"${JOBS:-2}" || return 1
    recipe_run "$src" "install in $dir" make -C "$dir" install || return 1
  done
}

# Configures (in SRC/thumpa-build), builds and installs a CMake package for the target;
# extra arguments go to the configure step. Headers and libraries come from the sysroot only.
recipe_cmake() {
  local src=$1 prefix=$RECIPE_PREFIX
  shift
  recipe_run "$src" configure cmake -S . -B thumpa-build -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME="$RECIPE_CMAKE_SYSTEM" \
    -DCMAKE_SYSTEM_PROCESSOR="$RECIPE_CMAKE_PROCESSOR" \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_AR="$(command -v "$AR")" \
    -DCMAKE_RANLIB="$(command -v "$RANLIB")" -DCMAKE_C_FLAGS="$CFLAGS" \
    -DCMAKE_FIND_ROOT_PATH="$RECIPE_SYSROOT" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" || return 1
  recipe_run "$src" make cmake --build thumpa-build -j "${JOBS:-2}" || return 1
  recipe_run "$src" install cmake --install thumpa-build || return 1
}

# The -D options an add-on's Makefile compiles with (its CFLAGS, EXTRA_CFLAGS and DEFS): each
# of WANTED present, none of UNWANTED.
recipe_check_defines() {
  local src=$1 wanted=$2 unwanted=$3 flags define
  flags=" $(sed -n 's/^EXTRA_CFLAGS *= *//p; s/^CFLAGS *= *//p; s/^DEFS *= *//p' "$src/Makefile" |
    tr '\n' ' ') "
  for define in $wanted; do
    [[ $flags == *" $define "* || $flags == *" $define="* ]] || {
      echo "recipe: $src built without $define (see its config.log)" >&2
      return 1
    }
  done
  for define in $unwanted; do
    [[ $flags != *" $define "* && $flags != *" $define="* ]] || {
      echo "recipe: $src built with $define (see its config.log)" >&2
      return 1
    }
  done
}

# Adds the static link line of a library's own dependencies to its .pc file, for
# pkg-config --static (the SDL add-ons' .pc files name SDL alone).
recipe_pc_private_libs() {
  local pc=$1 libs=$2
  sed -i -e '/^Libs.private:/d' "$pc"
  sed -i -e "/^Libs:/a Libs.private: $libs" "$pc"
}

# Copies the package's licence files where the notices are gathered,
# $RECIPE_PREFIX/share/licenses/PACKAGE/: FILES (relative to SRC) when given, else Debian's
# copyright file, else the source's own licence files; and drops libtool's .la files.
recipe_install_licences() {
  local src=$1 package=$2 dest file
  shift 2
  find "$RECIPE_PREFIX/lib" -name '*.la' -delete
  dest=$RECIPE_PREFIX/share/licenses/$package
  mkdir -p "$dest"
  if [[ $# -gt 0 ]]; then
    for file in "$@"; do
      cp "$src/$file" "$dest/" || return 1
    done
  elif [[ -f $src/debian/copyright ]]; then
    cp "$src/debian/copyright" "$dest/copyright"
  else
    for file in "$src"/COPYING* "$src"/COPYRIGHT* "$src"/LICENSE* "$src"/LICENCE*; do
      [[ -f $file ]] && cp "$file" "$dest/"
    done
  fi
  [[ -n $(ls -A "$dest") ]] || { echo "$package: no licence file in $src" >&2; return 1; }
}
