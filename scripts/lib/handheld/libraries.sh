# Recipes for the console's static libraries: the SDL 1.2 family and the decoders under it.
# Sourced by scripts/make-handheld-sysroot.sh, which exports the cross environment first:
#   HANDHELD_ROOT (the sysroot), HANDHELD_HOST=arm-linux-musleabi, CC, CXX, AR, RANLIB, STRIP,
#   NM, CFLAGS, PKG_CONFIG_LIBDIR=$HANDHELD_ROOT/usr/lib/pkgconfig, PKG_CONFIG_PATH (empty), JOBS
# and then calls, in the order of scripts/lib/handheld/packages.txt, one function per Debian source
# package, each given the unpacked source folder (built in place):
#   build_zlib build_libpng build_libjpeg build_freetype build_libogg build_tremor
#   build_libmikmod build_libmad build_flac build_libvorbis build_opus build_libsndfile
#   build_speexdsp build_sdl build_sdl_mixer
# Each installs static libraries only into $HANDHELD_ROOT/usr (an absolute prefix, so .pc files
# and sdl-config hold real paths), deletes libtool's .la files and copies the package's
# copyright file into $HANDHELD_ROOT/usr/share/licenses/<source package>/. A step's output goes
# to thumpa-build.log in the source folder; only a failing step shows its end.
#
# The mirror has no source for sdl-image1.2, sdl-ttf2.0 and sdlgfx; their Debian armel binary
# -dev packages carry the same libraries as static archives, built against glibc:
#   install_prebuilt_sdl_addon STATE DEST SOURCE_PACKAGE
# fetches (debian_download, apt state STATE, into DEST) and installs such a package's archive
# and headers, takes out of SDL_image what needs libraries the console does not have (TIFF,
# WebP) and adds into it the three glibc entry points it calls that musl lacks
# (scripts/patches/SDL_image/glibc_fortify.c and IMG_unsupported.c), then checks that every
# symbol the archive leaves open is defined in the sysroot. They are ARMv5TE code, as Debian's armel is:
# the F100/F200 programs have theirs lowered to ARMv4T after the link (cmake/OldConsole.cmake).

HANDHELD_PATCHES_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../patches" && pwd)

handheld_prefix() { echo "$HANDHELD_ROOT/usr"; }

# Runs a step of a build in SRC, its output appended to SRC/thumpa-build.log.
hh_run() {
  local src=$1 step=$2
  shift 2
  echo "== $step: $*" >>"$src/thumpa-build.log"
  if ! (cd "$src" && "$@") >>"$src/thumpa-build.log" 2>&1; then
    echo "handheld: $step failed in $src; the end of $src/thumpa-build.log:" >&2
    tail -n 40 "$src/thumpa-build.log" >&2
    return 1
  fi
}

# Older config.sub scripts (2004, 2009) do not know musl's triplets: a small front answers
# for our host and hands everything else to the original.
hh_teach_config_sub() {
  local src=$1 sub
  while IFS= read -r sub; do
    sh "$sub" "$HANDHELD_HOST" >/dev/null 2>&1 && continue
    mv "$sub" "$sub.orig"
    cat >"$sub" <<EOF
#!/bin/sh
case "\$1" in
  $HANDHELD_HOST | arm-unknown-linux-musleabi) echo arm-unknown-linux-musleabi ;;
  *) exec "\$(dirname "\$0")/config.sub.orig" "\$@" ;;
esac
EOF
    chmod +x "$sub"
  done < <(find "$src" -name config.sub -type f)
}

# configure, make, make install for an autotools package; extra arguments go to configure.
# The sysroot's bin/ comes first on PATH, so the SDL family's *-config scripts are the
# sysroot's, never the host's.
hh_autotools() {
  local src=$1 prefix
  prefix=$(handheld_prefix)
  hh_configure "$@" || return 1
  hh_run "$src" make env PATH="$prefix/bin:$PATH" make -j"${JOBS:-2}" || return 1
  hh_run "$src" install env PATH="$prefix/bin:$PATH" make install || return 1
}

# hh_autotools' configure step alone.
hh_configure() {
  local src=$1
  shift
  local prefix
  prefix=$(handheld_prefix)
  hh_teach_config_sub "$src" || return 1
  hh_run "$src" configure env PATH="$prefix/bin:$PATH" ./configure \
    --host="$HANDHELD_HOST" --build="$(gcc -dumpmachine)" --prefix="$prefix" \
    --disable-shared --enable-static \
    CPPFLAGS="-I$prefix/include ${HH_EXTRA_CPPFLAGS:-}" LDFLAGS="-L$prefix/lib" "$@" || return 1
}

# make, make install in only the named folders of a configured automake package (its
# library's and headers'), leaving out its programs, tests and documentation.
hh_make_in() {
  local src=$1 dir
  shift
  for dir in "$@"; do
    hh_run "$src" "make in $dir" make -C "$dir" -j"${JOBS:-2}" || return 1
    hh_run "$src" "install in $dir" make -C "$dir" install || return 1
  done
}

# Configures (in SRC/thumpa-build), builds and installs a CMake package for the console;
# extra arguments go to the configure step. Headers and libraries come from the sysroot only.
hh_cmake() {
  local src=$1 prefix
  shift
  prefix=$(handheld_prefix)
  hh_run "$src" configure cmake -S . -B thumpa-build -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=arm \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_AR="$(command -v "$AR")" \
    -DCMAKE_RANLIB="$(command -v "$RANLIB")" -DCMAKE_C_FLAGS="$CFLAGS" \
    -DCMAKE_FIND_ROOT_PATH="$HANDHELD_ROOT" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" || return 1
  hh_run "$src" make cmake --build thumpa-build -j "${JOBS:-2}" || return 1
  hh_run "$src" install cmake --install thumpa-build || return 1
}

# Drops libtool archives and copies the package's copyright (Debian's, else upstream's
# licence files) where the SD-card package's notices are gathered.
hh_finish() {
  local src=$1 package=$2 prefix dest file
  prefix=$(handheld_prefix)
  find "$prefix/lib" -name '*.la' -delete
  dest=$prefix/share/licenses/$package
  mkdir -p "$dest"
  if [[ -f $src/debian/copyright ]]; then
    cp "$src/debian/copyright" "$dest/copyright"
  else
    for file in "$src"/COPYING* "$src"/COPYRIGHT* "$src"/LICENSE* "$src"/LICENCE*; do
      [[ -f $file ]] && cp "$file" "$dest/"
    done
  fi
  [[ -n $(ls -A "$dest") ]] || { echo "handheld: no licence file in $src" >&2; return 1; }
}

build_zlib() {
  local src=$1 prefix
  prefix=$(handheld_prefix)
  # zlib's own configure: CHOST names the cross tools, --static leaves the shared library out.
  hh_run "$src" configure env CHOST="$HANDHELD_HOST" ./configure --prefix="$prefix" --static || return 1
  hh_run "$src" make make -j"${JOBS:-2}" libz.a || return 1
  hh_run "$src" install make install || return 1
  hh_finish "$src" zlib
}

build_libpng() {
  local src=$1
  # No NEON on ARMv5TE; the command-line tools are of no use on the console.
  hh_autotools "$src" --disable-arm-neon --disable-hardware-optimizations --disable-tools || return 1
  rm -f "$(handheld_prefix)"/bin/{libpng-config,pngfix,png-fix-itxt}
  hh_finish "$src" libpng1.6
}

build_libjpeg() {
  local src=$1 prefix
  prefix=$(handheld_prefix)
  # The SIMD code is for NEON; ARMv5TE has none. The JPEG 6b interface, as Debian ships it.
  hh_cmake "$src" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JAVA=OFF -DREQUIRE_SIMD=OFF || return 1
  # The command-line tools and documentation are of no use on the console.
  rm -f "$prefix"/bin/{cjpeg,djpeg,jpegtran,rdjpgcom,wrjpgcom,tjbench}
  rm -rf "$prefix/share/doc/libjpeg-turbo" "$prefix"/share/man/man1/{cjpeg,djpeg,jpegtran,rdjpgcom,wrjpgcom}.1
  rm -rf "$prefix/lib/cmake/libjpeg-turbo"
  hh_finish "$src" libjpeg-turbo
}

build_freetype() {
  local src=$1
  # PNG (colour emoji bitmaps) and zlib (compressed fonts) are already here; HarfBuzz, Brotli
  # (WOFF2) and bzip2 are not wanted. apinames is a tool run during the build: the host's gcc.
  hh_autotools "$src" --with-zlib=yes --with-png=yes --without-harfbuzz --without-brotli \
    --without-bzip2 --without-librsvg --disable-freetype-config CC_BUILD=gcc || return 1
  hh_finish "$src" freetype
}

build_libogg() {
  local src=$1
  hh_autotools "$src" || return 1
  rm -rf "$(handheld_prefix)/share/doc/libogg"
  hh_finish "$src" libogg
}

# Tremor, the integer Vorbis decoder. The mirror's tarball is the upstream git snapshot with no
# generated configure script (and the machine has no autoconf), so the library is compiled
# here from its Makefile.am's source list, with its ARM assembly (configure.in's flags for arm).
# libvorbis (libsndfile's) defines most of Tremor's names too (vorbis_info_init,
# vorbis_synthesis, _book_unquantize, ...) for structures of another layout: in one static
# program Tremor's ov_* would be linked to libvorbis's functions, with no error, and decode
# nothing. So every global name of Tremor's but its ov_* interface, the part SDL_mixer calls,
# is renamed tremor_*; its vorbis_* functions are then reached through ov_* only.
build_tremor() {
  local src=$1 prefix sources objects=() file
  prefix=$(handheld_prefix)
  sources=(mdct block window synthesis info floor1 floor0 vorbisfile res012 mapping0 registry
    codebook sharedbook)
  rm -rf "$src/thumpa-build" && mkdir -p "$src/thumpa-build"
  for file in "${sources[@]}"; do
    # shellcheck disable=SC2086 # CFLAGS is a list of options
    hh_run "$src" "compile $file.c" "$CC" $CFLAGS -D_ARM_ASSEM_ -fsigned-char -I. \
      -I"$prefix/include" -c "$file.c" -o "thumpa-build/$file.o" || return 1
    objects+=("thumpa-build/$file.o")
  done
  "$NM" --defined-only -g "${objects[@]/#/$src/}" |
    awk 'NF == 3 && $3 !~ /^ov_/ { print $3, "tremor_" $3 }' | sort -u >"$src/thumpa-build/renamed"
  for file in "${objects[@]}"; do
    hh_run "$src" "rename in $file" "${AR%ar}objcopy" \
      --redefine-syms=thumpa-build/renamed "$file" || return 1
  done
  rm -f "$src/thumpa-build/libvorbisidec.a"
  hh_run "$src" archive "$AR" rcs thumpa-build/libvorbisidec.a "${objects[@]}" || return 1
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include/tremor"
  install -m 644 "$src/thumpa-build/libvorbisidec.a" "$prefix/lib/" || return 1
  install -m 644 "$src"/{ivorbiscodec.h,ivorbisfile.h,config_types.h} "$prefix/include/tremor/" || return 1
  sed -e "s|@prefix@|$prefix|; s|@exec_prefix@|\${prefix}|; s|@libdir@|\${exec_prefix}/lib|" \
    -e "s|@includedir@|\${prefix}/include|; s|@VERSION@|1.2.1|" \
    "$src/vorbisidec.pc.in" >"$prefix/lib/pkgconfig/vorbisidec.pc"
  hh_finish "$src" libvorbisidec
}

build_libmikmod() {
  local src=$1
  # SDL_mixer only asks MikMod to render into its own buffers (the "nosound" driver): no
  # output driver, no dlopen'ed drivers, no documentation.
  hh_autotools "$src" --disable-alldrv --disable-alsa --disable-oss --disable-pulseaudio \
    --disable-esd --disable-nas --disable-sdl --disable-sdl2 --disable-openal --disable-dl \
    --disable-simd --disable-doc --enable-threads || return 1
  hh_finish "$src" libmikmod
}

build_libmad() {
  local src=$1
  # configure adds -fforce-mem to an -O build, an option gcc dropped long ago (gcc 12 refuses it).
  sed -i -e '/optimize="$optimize -fforce-mem"/d' "$src/configure"
  # ARM's fixed-point multiply in assembly (umull/smull: fine on ARMv5TE); speed over accuracy
  # as the console's players do.
  # imdct_l_arm.S does not say its stack need not be executable; without this the whole
  # program would be marked as needing an executable stack.
  hh_autotools "$src" --enable-fpm=arm --enable-speed --disable-debugging \
    CCASFLAGS="$CFLAGS -Wa,--noexecstack" || return 1
  hh_finish "$src" libmad
}

# --- libsndfile and what it reads with, and speexdsp's resampler: the drum samples --------

# libFLAC alone: no C++ library, programs, examples or documentation, and no Ogg FLAC
# (libsndfile reads native FLAC streams only). Stack protection and _FORTIFY_SOURCE are left
# out, as in every other library here.
build_flac() {
  local src=$1
  hh_configure "$src" --disable-cpplibs --disable-programs --disable-examples \
    --disable-doxygen-docs --disable-ogg --disable-asm-optimizations \
    --disable-stack-smash-protection --disable-fortify-source --disable-version-from-git ||
    return 1
  # (src/libFLAC installs flac.pc too)
  hh_make_in "$src" include src/libFLAC || return 1
  hh_finish "$src" flac
}

# libvorbis and libvorbisenc (libsndfile's Ogg Vorbis; floating point, done in software on
# the console). libvorbisfile is not wanted: its ov_* functions are Tremor's names too.
build_libvorbis() {
  local src=$1 prefix
  prefix=$(handheld_prefix)
  hh_configure "$src" --disable-docs --disable-examples --disable-oggtest || return 1
  hh_make_in "$src" include lib || return 1
  hh_run "$src" "install .pc" make install-pkgconfigDATA || return 1
  rm -f "$prefix/lib/libvorbisfile.a" "$prefix/lib/pkgconfig/vorbisfile.pc" \
    "$prefix/include/vorbis/vorbisfile.h"
  hh_finish "$src" libvorbis
}

# Opus in fixed point, plain C (no ARM assembly, no run-time CPU detection), no extra
# programs or documentation. Its floating-point API stays: libsndfile decodes Opus with it.
build_opus() {
  local src=$1
  hh_autotools "$src" --enable-fixed-point --disable-asm --disable-rtcd --disable-intrinsics \
    --disable-doc --disable-extra-programs --disable-stack-protector || return 1
  hh_finish "$src" opus
}

# libsndfile with FLAC, Ogg Vorbis and Ogg Opus (its CMake build turns them on together:
# it needs libFLAC, libogg, libvorbis, libvorbisenc and libopus all) and no MPEG, Speex,
# ALSA or SQLite; no programs, examples, tests, manual pages or CMake package files. Its ALAC
# codec is left out (scripts/patches/libsndfile/libsndfile-without-alac.patch says why).
build_libsndfile() {
  local src=$1 prefix package not_wanted=()
  prefix=$(handheld_prefix)
  patch -d "$src" -p1 --forward --quiet \
    <"$HANDHELD_PATCHES_DIR/libsndfile/libsndfile-without-alac.patch" || return 1
  for package in ALSA Sndio SQLite3 Speex mp3lame Mpg123; do
    not_wanted+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
  done
  hh_cmake "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF \
    -DENABLE_EXPERIMENTAL=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF \
    -DINSTALL_PKGCONFIG_MODULE=ON -DINSTALL_MANPAGES=OFF "${not_wanted[@]}" || return 1
  # (a codec configure could not find would otherwise be quietly missing)
  grep -q '^#define HAVE_EXTERNAL_XIPH_LIBS 1$' "$src/thumpa-build/src/config.h" || {
    echo "handheld: libsndfile configured without FLAC, Vorbis and Opus (see its log)" >&2
    return 1
  }
  rm -rf "$prefix/share/doc/libsndfile"
  hh_finish "$src" libsndfile
}

# speexdsp in fixed point (the consoles have no FPU), in plain C: its resampler for the drum
# samples; no examples, no manual.
build_speexdsp() {
  local src=$1
  hh_configure "$src" --enable-fixed-point --disable-examples --disable-neon --disable-sse ||
    return 1
  hh_make_in "$src" libspeexdsp include || return 1
  hh_run "$src" "install .pc" make install-pkgconfigDATA || return 1
  if ! grep -q '^#define FIXED_POINT' "$src/config.h" ||
    grep -q '^#define FLOATING_POINT' "$src/config.h"; then
    echo "handheld: speexdsp configured without FIXED_POINT (see $src/config.log)" >&2
    return 1
  fi
  hh_finish "$src" speexdsp
}

# Linux's own headers (frame buffer, consoles, input, OSS) for SDL's drivers: the sysroot's
# when it has them, else the kernel headers of Debian's armel cross toolchain, copied alone
# into a folder of the build (nothing of glibc's comes with them). Prints the folder to add.
hh_kernel_headers() {
  local src=$1 prefix dir=$1/thumpa-kernel-headers cross=/usr/arm-linux-gnueabi/include
  prefix=$(handheld_prefix)
  if [[ -f $prefix/include/linux/fb.h ]]; then
    echo "$prefix/include"
    return
  fi
  [[ -f $cross/linux/fb.h ]] || {
    echo "handheld: no Linux headers ($cross/linux/fb.h: install crossbuild-essential-armel)" >&2
    return 1
  }
  rm -rf "$dir" && mkdir -p "$dir"
  cp -a "$cross"/{linux,asm,asm-generic} "$dir/"
  echo "$dir"
}

# SDL 1.2 for the console: frame buffer (patched to need no terminal, keyboard or mouse) and
# dummy video; OSS (/dev/dsp), disk and dummy audio; our button driver in place of the Linux
# joystick driver; threads; nothing loaded at run time.
build_sdl() {
  local src=$1 prefix kernel fix
  prefix=$(handheld_prefix)
  for fix in sdl-fbcon-without-tty sdl-fbcon-keep-panel-mode sdl-oss-reopen-after-write-error; do
    patch -d "$src" -p1 --forward --quiet <"$HANDHELD_PATCHES_DIR/SDL/$fix.patch" || return 1
  done
  cp "$HANDHELD_PATCHES_DIR/SDL/SDL_sysjoystick.c" "$src/src/joystick/linux/SDL_sysjoystick.c"
  kernel=$(hh_kernel_headers "$src") || return 1
  HH_EXTRA_CPPFLAGS="-idirafter $kernel" hh_autotools "$src" \
    --enable-video --enable-video-fbcon --enable-video-dummy \
    --disable-video-x11 --disable-x11-shared --disable-dga --disable-video-dga \
    --disable-video-directfb --disable-video-svga --disable-video-ggi --disable-video-aalib \
    --disable-video-caca --disable-video-opengl --disable-osmesa-shared --disable-video-nanox \
    --disable-video-qtopia --disable-video-picogui --disable-video-ps2gs --disable-video-ps3 \
    --disable-video-wscons --disable-video-vgl --disable-video-xbios --disable-video-gem \
    --disable-input-tslib --enable-input-events \
    --enable-audio --enable-oss --enable-diskaudio --enable-dummyaudio --disable-alsa \
    --disable-alsa-shared --disable-esd --disable-esd-shared --disable-pulseaudio \
    --disable-pulseaudio-shared --disable-arts --disable-arts-shared --disable-nas \
    --disable-nas-shared --disable-mintaudio \
    --enable-joystick --disable-cdrom --enable-threads --enable-pthreads --enable-pthread-sem \
    --disable-pth --enable-timers --enable-file --disable-loadso --disable-sdl-dlopen \
    --disable-nasm --disable-altivec --disable-ipod --disable-rpath --without-x || return 1
  hh_check_sdl_config "$src" || return 1
  hh_static_sdl_config || return 1
  hh_finish "$src" libsdl1.2
}

# No two of the libraries a console program links (the SDL family and the last column of
# packages.txt) may define the same global name: a static link quietly takes the first one
# it meets, and the other library's callers get a function that is not theirs (as Tremor's
# ov_* got libvorbis's vorbis_*, before build_tremor renamed its own). Weak names, which are
# meant to be shared, are not counted.
check_library_symbols() {
  local prefix lib links libs=(SDL SDL_image SDL_mixer SDL_ttf SDL_gfx) clashes
  prefix=$(handheld_prefix)
  while IFS='|' read -r _ _ _ _ links; do
    # shellcheck disable=SC2206 # the column is a list of names
    [[ $links == - ]] || libs+=($links)
  done < <(handheld_packages)
  for lib in "${libs[@]}"; do
    [[ -f $prefix/lib/lib$lib.a ]] || {
      echo "handheld: $prefix/lib/lib$lib.a is missing" >&2
      return 1
    }
  done
  clashes=$(for lib in "${libs[@]}"; do
    "$NM" --defined-only -g "$prefix/lib/lib$lib.a" |
      awk -v lib="$lib" 'NF == 3 && $2 !~ /^[VvWw]$/ { print $3, lib }' | sort -u
  done | awk '{ count[$1]++; where[$1] = where[$1] " " $2 }
    END { for (name in count) if (count[name] > 1) print "  " name ":" where[name] }' | sort)
  [[ -z $clashes ]] || {
    echo "handheld: names defined by more than one library:" >&2
    echo "$clashes" >&2
    return 1
  }
}

# The drivers configure settled on must be the ones wanted: a missing header would otherwise
# quietly leave the console with no screen, sound or buttons.
hh_check_sdl_config() {
  local src=$1 header=$1/include/SDL_config.h macro
  for macro in SDL_VIDEO_DRIVER_FBCON SDL_VIDEO_DRIVER_DUMMY SDL_AUDIO_DRIVER_OSS \
    SDL_AUDIO_DRIVER_DISK SDL_AUDIO_DRIVER_DUMMY SDL_JOYSTICK_LINUX SDL_THREAD_PTHREAD; do
    grep -q "^#define $macro 1" "$header" || {
      echo "handheld: SDL configured without $macro (see $src/config.log)" >&2
      return 1
    }
  done
  for macro in SDL_VIDEO_DRIVER_X11 SDL_AUDIO_DRIVER_ALSA SDL_AUDIO_DRIVER_PULSE \
    SDL_LOADSO_DLOPEN SDL_VIDEO_OPENGL SDL_INPUT_TSLIB; do
    if grep -q "^#define $macro 1" "$header"; then
      echo "handheld: SDL configured with $macro (see $src/config.log)" >&2
      return 1
    fi
  done
}

# With no shared SDL built, sdl-config --libs is the static line already, and sdl.pc puts
# SDL's own dependencies in Libs.private (for pkg-config --static): checked, not assumed.
hh_static_sdl_config() {
  local prefix libs private
  prefix=$(handheld_prefix)
  libs=$("$prefix/bin/sdl-config" --libs)
  private=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --static --libs sdl)
  [[ " $libs " == *" -lSDL "*" -lpthread "* && " $private " == *" -lSDL "*" -lpthread "* ]] || {
    echo "handheld: SDL's link line is not the static one: '$libs' / '$private'" >&2
    return 1
  }
}

# Adds the static link line of a library's own dependencies to its .pc file, for
# pkg-config --static (the SDL add-ons' .pc files name SDL alone).
hh_pc_private_libs() {
  local pc=$1 libs=$2
  sed -i -e '/^Libs.private:/d' "$pc"
  sed -i -e "/^Libs:/a Libs.private: $libs" "$pc"
}

# SDL_mixer: WAV (and AIFF/VOC, built in), Ogg Vorbis through Tremor, MP3 through libmad, MOD
# through MikMod; no MIDI, no external music command, nothing loaded at run time.
build_sdl_mixer() {
  local src=$1 prefix
  prefix=$(handheld_prefix)
  # configure links Tremor as "-lvorbisidec -lvorbis -logg": libvorbis has no place here.
  sed -i -e 's/-lvorbisidec -lvorbis -logg/-lvorbisidec -logg/' "$src/configure"
  # LIBS: with static libraries, configure's test link of -lvorbisidec needs libogg too.
  hh_autotools "$src" SDL_CONFIG="$prefix/bin/sdl-config" --with-sdl-prefix="$prefix" \
    --disable-sdltest --disable-smpegtest LIBS="-logg" \
    --enable-music-wave --enable-music-ogg --enable-music-ogg-tremor \
    --disable-music-ogg-shared --enable-music-mp3-mad-gpl --disable-music-mp3 \
    --disable-music-mp3-shared --enable-music-mod --disable-music-mod-shared \
    --disable-music-mod-modplug --disable-music-midi --disable-music-timidity-midi \
    --disable-music-native-midi --disable-music-fluidsynth-midi \
    --disable-music-fluidsynth-shared --disable-music-flac --disable-music-flac-shared \
    --disable-music-cmd || return 1
  hh_check_defines "$src" "-DWAV_MUSIC -DOGG_MUSIC -DOGG_USE_TREMOR -DMP3_MAD_MUSIC -DMOD_MUSIC" \
    "-DMID_MUSIC -DMP3_MUSIC -DFLAC_MUSIC -DCMD_MUSIC -DOGG_DYNAMIC -DMOD_DYNAMIC" || return 1
  hh_pc_private_libs "$prefix/lib/pkgconfig/SDL_mixer.pc" "-lmikmod -lvorbisidec -logg -lmad -lm" || return 1
  hh_finish "$src" sdl-mixer1.2
}

# The -D options an add-on's Makefile compiles with: each of WANTED present, none of UNWANTED.
hh_check_defines() {
  local src=$1 wanted=$2 unwanted=$3 flags define
  flags=" $(sed -n 's/^EXTRA_CFLAGS *= *//p; s/^CFLAGS *= *//p' "$src/Makefile" | tr '\n' ' ') "
  for define in $wanted; do
    [[ $flags == *" $define "* ]] || {
      echo "handheld: $src built without $define (see its config.log)" >&2
      return 1
    }
  done
  for define in $unwanted; do
    [[ $flags != *" $define "* && $flags != *" $define="* ]] || {
      echo "handheld: $src built with $define (see its config.log)" >&2
      return 1
    }
  done
}

# --- SDL add-ons from Debian's armel binary packages, where the mirror has no source -------

# The armel -dev package that carries SOURCE_PACKAGE's static library, and that library.
hh_prebuilt_package() {
  case $1 in
    sdl-image1.2) echo "libsdl-image1.2-dev SDL_image 1.2.12" ;;
    sdl-ttf2.0) echo "libsdl-ttf2.0-dev SDL_ttf 2.0.11" ;;
    sdlgfx) echo "libsdl-gfx1.2-dev SDL_gfx 2.0.25" ;;
    *) return 1 ;;
  esac
}

# The dependencies each add-on links after itself (its .pc file's Libs.private).
hh_addon_private_libs() {
  case $1 in
    SDL_image) echo "-lpng16 -ljpeg -lz -lm" ;;
    SDL_ttf) echo "-lfreetype -lpng16 -lz -lm" ;;
    SDL_gfx) echo "-lm" ;;
  esac
}

# install_prebuilt_sdl_addon STATE DEST SOURCE_PACKAGE: fetches (with
# scripts/lib/debian-sources.sh's apt STATE, into DEST) the armel -dev package of SOURCE_PACKAGE and installs its static
# library and headers. Debian built it for glibc with the same compiler, ABI and CPU baseline
# (armel is ARMv5TE soft-float), against the same versions of SDL, libpng, libjpeg-turbo and
# FreeType as here; what it still needs from glibc is supplied, and the link is checked:
# every symbol the archive leaves open must be defined by the sysroot's libraries.
install_prebuilt_sdl_addon() {
  local state=$1 dest=$2 package=$3 prefix binary name version deb unpacked archive
  prefix=$(handheld_prefix)
  read -r binary name version <<<"$(hh_prebuilt_package "$package")" || {
    echo "handheld: no prebuilt stand-in for $package" >&2
    return 1
  }
  echo "$package: installing $binary's static library (the mirror serves no source for it)" >&2
  debian_download "$state" "$dest/debs" "$binary" || return 1
  deb=$(ls "$dest/debs/${binary}"_*_armel.deb | head -n 1)
  unpacked=$dest/$binary-prebuilt
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  dpkg-deb -x "$deb" "$unpacked" || return 1
  mkdir -p "$prefix/include/SDL" "$prefix/lib/pkgconfig"
  install -m 644 "$unpacked"/usr/include/SDL/*.h "$prefix/include/SDL/" || return 1
  archive=$prefix/lib/lib$name.a
  install -m 644 "$unpacked"/usr/lib/arm-linux-gnueabi/lib"$name".a "$archive" || return 1
  if [[ $name == SDL_image ]]; then
    hh_adapt_prebuilt_sdl_image "$unpacked" "$archive"
  fi
  hh_check_prebuilt_symbols "$archive" "$name" || return 1
  cat >"$prefix/lib/pkgconfig/$name.pc" <<PC
prefix=$prefix
exec_prefix=\${prefix}
libdir=\${exec_prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $name for the SDL 1.2 family (Debian's armel static library)
Version: $version
Requires: sdl >= 1.2.10
Libs: -L\${libdir} -l$name
Libs.private: $(hh_addon_private_libs "$name")
Cflags: -I\${includedir}/SDL
PC
  mkdir -p "$prefix/share/licenses/$package"
  cp "$unpacked/usr/share/doc/$binary/copyright" "$prefix/share/licenses/$package/copyright"
}

# Takes the TIFF and WebP loaders out of SDL_image (the console has neither library) and adds
# what answers for them plus the glibc entry points the other loaders call.
hh_adapt_prebuilt_sdl_image() {
  local unpacked=$1 archive=$2 prefix build=$1/thumpa-build file
  prefix=$(handheld_prefix)
  "$AR" d "$archive" IMG_tif.o IMG_webp.o || return 1
  mkdir -p "$build"
  for file in IMG_unsupported glibc_fortify; do
    # shellcheck disable=SC2086 # CFLAGS is a list of options
    "$CC" $CFLAGS -Wall -Wextra -I"$prefix/include/SDL" -D_GNU_SOURCE=1 -D_REENTRANT \
      -c "$HANDHELD_PATCHES_DIR/SDL_image/$file.c" -o "$build/thumpa_$file.o" || return 1
  done
  "$AR" rs "$archive" "$build/thumpa_IMG_unsupported.o" "$build/thumpa_glibc_fortify.o" || return 1
}

# Every symbol ARCHIVE uses but does not define must come from the sysroot's libraries (SDL,
# the decoders, musl) or the compiler's own libgcc: anything else is glibc's and would fail
# the program's link.
hh_check_prebuilt_symbols() {
  local archive=$1 name=$2 prefix lib open missing
  prefix=$(handheld_prefix)
  local libs=("$prefix/lib/libSDL.a" "$prefix/lib/libc.a" "$prefix/lib/libm.a"
    "$("$CC" -print-libgcc-file-name)")
  case $name in
    SDL_image) libs+=("$prefix/lib/libpng16.a" "$prefix/lib/libjpeg.a" "$prefix/lib/libz.a") ;;
    SDL_ttf) libs+=("$prefix/lib/libfreetype.a") ;;
  esac
  for lib in "${libs[@]}"; do
    [[ -f $lib ]] || { echo "handheld: $lib is missing" >&2; return 1; }
  done
  open=$(comm -23 <("$NM" -u "$archive" | awk '{print $2}' | sort -u) \
    <("$NM" --defined-only "$archive" | awk 'NF == 3 {print $3}' | sort -u))
  missing=$(comm -23 <(echo "$open" | grep -v '^_GLOBAL_OFFSET_TABLE_$' | sort -u) \
    <(for lib in "${libs[@]}"; do "$NM" --defined-only "$lib" 2>/dev/null; done |
      awk 'NF == 3 {print $3}' | sort -u))
  [[ -z $missing ]] || {
    echo "handheld: $archive needs symbols no library here defines:" $missing >&2
    return 1
  }
}
