# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# SDL 1.2: screen, sound, buttons and threads.
library="SDL 1.2"
licence="GNU LGPL version 2.1 or later"
depends=()
links=(SDL)
patches=(sdl-fbcon-without-tty sdl-fbcon-keep-panel-mode sdl-oss-reopen-after-write-error)

# SDL 1.2 for the console: frame buffer (patched to need no terminal, keyboard or mouse) and
# dummy video; OSS (/dev/dsp), disk and dummy audio; our button driver in place of the Linux
# joystick driver (scripts/patches/libsdl1.2/SDL_sysjoystick.c, a whole file of ours); threads;
# nothing loaded at run time.
build() {
  local src=$1 kernel
  if [[ $RECIPE_FLAVOUR == windows ]]; then
    sdl_windows "$src"
    return
  fi
  # shellcheck disable=SC2154 # (scripts/lib/packages.sh sets it)
  cp "$packages_patches_dir/libsdl1.2/SDL_sysjoystick.c" "$src/src/joystick/linux/SDL_sysjoystick.c"
  kernel=$(sdl_kernel_headers "$src") || return 1
  RECIPE_EXTRA_CPPFLAGS="-idirafter $kernel" recipe_autotools "$src" \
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
  sdl_check_config "$src" || return 1
  sdl_check_static_config
}

# SDL 1.2 for Windows, as a DLL: its GDI (windib) and DirectX video, DirectSound and waveout
# audio, disk and dummy audio for the tests, standard output and error written to stdout.txt
# and stderr.txt (a program of the windows subsystem has no console). Debian's
# dont_propagate_lpthread.diff is taken back: it also drops -lmingw32 -lSDLmain -mwindows from
# sdl-config --libs, which a program needs to start through SDL_main.
sdl_windows() {
  local src=$1
  patch -d "$src" -p1 -R --quiet <"$src/debian/patches/dont_propagate_lpthread.diff" || return 1
  recipe_autotools "$src" --enable-video-windib --enable-directx --enable-audio \
    --enable-diskaudio --enable-dummyaudio --enable-stdio-redirect --enable-joystick \
    --disable-cdrom --enable-threads --enable-timers --enable-file --disable-nasm \
    --disable-video-opengl --disable-rpath
}

# Linux's own headers (frame buffer, consoles, input, OSS) for SDL's drivers: the sysroot's
# when it has them, else the kernel headers of Debian's armel cross toolchain, copied alone
# into a folder of the build (nothing of glibc's comes with them). Prints the folder to add.
sdl_kernel_headers() {
  local src=$1 prefix=$RECIPE_PREFIX dir=$1/thumpa-kernel-headers cross=/usr/arm-linux-gnueabi/include
  if [[ -f $prefix/include/linux/fb.h ]]; then
    echo "$prefix/include"
    return
  fi
  [[ -f $cross/linux/fb.h ]] || {
    echo "libsdl1.2: no Linux headers ($cross/linux/fb.h: install crossbuild-essential-armel)" >&2
    return 1
  }
  rm -rf "$dir" && mkdir -p "$dir"
  cp -a "$cross"/{linux,asm,asm-generic} "$dir/"
  echo "$dir"
}

# The drivers configure settled on must be the ones wanted: a missing header would otherwise
# quietly leave the console with no screen, sound or buttons.
sdl_check_config() {
  local src=$1 header=$1/include/SDL_config.h macro
  for macro in SDL_VIDEO_DRIVER_FBCON SDL_VIDEO_DRIVER_DUMMY SDL_AUDIO_DRIVER_OSS \
    SDL_AUDIO_DRIVER_DISK SDL_AUDIO_DRIVER_DUMMY SDL_JOYSTICK_LINUX SDL_THREAD_PTHREAD; do
    grep -q "^#define $macro 1" "$header" || {
      echo "libsdl1.2: SDL configured without $macro (see $src/config.log)" >&2
      return 1
    }
  done
  for macro in SDL_VIDEO_DRIVER_X11 SDL_AUDIO_DRIVER_ALSA SDL_AUDIO_DRIVER_PULSE \
    SDL_LOADSO_DLOPEN SDL_VIDEO_OPENGL SDL_INPUT_TSLIB; do
    if grep -q "^#define $macro 1" "$header"; then
      echo "libsdl1.2: SDL configured with $macro (see $src/config.log)" >&2
      return 1
    fi
  done
}

# With no shared SDL built, sdl-config --libs is the static line already, and sdl.pc puts
# SDL's own dependencies in Libs.private (for pkg-config --static): checked, not assumed.
sdl_check_static_config() {
  local prefix=$RECIPE_PREFIX libs private
  libs=$("$prefix/bin/sdl-config" --libs)
  private=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --static --libs sdl)
  [[ " $libs " == *" -lSDL "*" -lpthread "* && " $private " == *" -lSDL "*" -lpthread "* ]] || {
    echo "libsdl1.2: SDL's link line is not the static one: '$libs' / '$private'" >&2
    return 1
  }
}
