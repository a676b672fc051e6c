# Cross-builds the desktop programs for 64-bit Windows with Debian's MinGW-w64 compilers (the
# posix thread model), linked with the SDL family's DLLs that scripts/make-windows-libs.sh
# builds from Debian's sources:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/windows.cmake \
#         -DTHUMPA_WINDOWS_LIBS=build-windows-libs -DTHUMPA_HOST_MEDIA=build/dist
# Cache settings:
#   THUMPA_WINDOWS_LIBS   the prefix of the DLLs: bin/*.dll and sdl-config, lib/*.dll.a and
#                         lib/pkgconfig/, include/, share/licenses/<package>/
#   THUMPA_MINGW_PREFIX   the compilers' prefix, with its directory if not on PATH
# The SDL family is found with pkg-config in the prefix alone, never the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

get_filename_component(_thumpa_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(THUMPA_WINDOWS_LIBS "${_thumpa_top}/build-windows-libs" CACHE PATH
  "The prefix of the Windows DLLs (scripts/make-windows-libs.sh makes one)")
get_filename_component(_thumpa_libs "${THUMPA_WINDOWS_LIBS}" ABSOLUTE)
set(THUMPA_MINGW_PREFIX "x86_64-w64-mingw32-" CACHE STRING
  "Cross compiler prefix: <prefix>gcc-posix and <prefix>g++-posix")
# try_compile projects read this file again: hand them the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES THUMPA_WINDOWS_LIBS THUMPA_MINGW_PREFIX)

if(NOT EXISTS "${_thumpa_libs}/lib/pkgconfig/sdl.pc")
  message(FATAL_ERROR "THUMPA_WINDOWS_LIBS=${THUMPA_WINDOWS_LIBS} holds no SDL for Windows "
                      "(make one with scripts/make-windows-libs.sh)")
endif()

# The posix thread model's compilers: the DLLs were built by them, and their C++ runtime is the
# one the programs link in.
set(CMAKE_C_COMPILER "${THUMPA_MINGW_PREFIX}gcc-posix")
set(CMAKE_CXX_COMPILER "${THUMPA_MINGW_PREFIX}g++-posix")
set(CMAKE_RC_COMPILER "${THUMPA_MINGW_PREFIX}windres")

# Headers and libraries come from the prefix (the compilers know their own); programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH "${_thumpa_libs}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files alone, which name the prefix's real paths.
set(ENV{PKG_CONFIG_LIBDIR} "${_thumpa_libs}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
