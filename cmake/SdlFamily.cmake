# The SDL 1.2 family, found with pkg-config (sdl-config's paths ignore a sysroot).
#   sdl_family_shared: every library as a shared library (the desktop program).
#   sdl_family_static: the five SDL libraries from their .a files, what they need dynamically
#                      (the handheld program, which must carry SDL inside it); with a fully
#                      static toolchain, all of it from .a files, and sdl_family_shared the same.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL_FAMILY REQUIRED sdl SDL_image SDL_mixer SDL_ttf SDL_gfx)

add_library(sdl_family_shared INTERFACE)
if(NOT THUMPA_ARM_STATIC)
  target_link_directories(sdl_family_shared INTERFACE ${SDL_FAMILY_LIBRARY_DIRS})
  target_link_libraries(sdl_family_shared INTERFACE ${SDL_FAMILY_LIBRARIES})
endif()

# Debian's .pc files for the SDL add-on libraries list no private dependencies, so the decoders
# behind them are named here. Fluidsynth's development package is not needed, only its library.
set(SDL_FAMILY_STATIC_LIBS SDL_gfx SDL_ttf SDL_mixer SDL_image SDL)
set(SDL_FAMILY_STATIC_DEPS
  freetype png16 jpeg tiff webp z
  mikmod vorbisfile vorbis ogg FLAC mad :libfluidsynth.so.3
  asound pulse-simple pulse X11 Xext caca pthread m dl)
# Another SDL build (the handheld sysroot's, for a cross build) names its whole link line, the
# family included: THUMPA_SDL_STATIC_LINKS.
set(THUMPA_SDL_STATIC_LINKS "" CACHE STRING
  "The static SDL family and what it needs, in link order (empty: Debian's SDL build)")
if(THUMPA_SDL_STATIC_LINKS)
  set(SDL_FAMILY_STATIC_LIBS)
  set(SDL_FAMILY_STATIC_DEPS ${THUMPA_SDL_STATIC_LINKS})
endif()

add_library(sdl_family_static INTERFACE)
target_link_directories(sdl_family_static INTERFACE ${SDL_FAMILY_LIBRARY_DIRS})
list(TRANSFORM SDL_FAMILY_STATIC_LIBS PREPEND -l OUTPUT_VARIABLE _sdl_static_flags)
list(TRANSFORM SDL_FAMILY_STATIC_DEPS PREPEND -l OUTPUT_VARIABLE _sdl_dep_flags)
if(THUMPA_ARM_STATIC)
  # A fully static toolchain (cmake/handheld.cmake): every library is an archive and the link
  # is static from start to end, so the one SDL family serves programs and tests alike.
  target_link_libraries(sdl_family_static INTERFACE ${_sdl_static_flags} ${_sdl_dep_flags})
  target_link_libraries(sdl_family_shared INTERFACE sdl_family_static)
  return()
endif()
# --exclude-libs keeps SDL 1.2's symbols out of the program's exports: fluidsynth loads SDL 2,
# whose same-named functions would otherwise bind to ours.
# They go with the libraries, after the objects, in this order; the list ends in dynamic mode.
target_link_options(sdl_family_static INTERFACE -Wl,--exclude-libs,ALL)
target_link_libraries(sdl_family_static INTERFACE
  -Wl,-Bstatic ${_sdl_static_flags}
  -Wl,-Bdynamic ${_sdl_dep_flags})
