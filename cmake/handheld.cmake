# Cross-builds the handheld programs for the GP2X Wiz and Caanoo (ARM926EJ-S: ARMv5TE, no FPU,
# Linux 2.6.24, EABI) as single static files:
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/handheld.cmake \
#         -DTHUMPA_HOST_MEDIA=build/dist
# The defaults fit the sysroot scripts/make-handheld-sysroot.sh makes (musl, libstdc++ and the
# SDL family built from Debian's sources, static libraries only, with compiler wrappers over
# Debian's arm-linux-gnueabi-gcc) and the emulator scripts/make-emulator.sh makes (qemu-arm
# that refuses, at -r 2.6.24, the system calls the console's kernel lacks). Another toolchain
# and SDL build are named with the same cache settings:
#   THUMPA_ARM_PREFIX     the compiler's prefix, with its directory if not on PATH
#   THUMPA_ARM_CPU_FLAGS  code generation flags added to every compile and link
#   THUMPA_ARM_SYSROOT    the ARM root holding the SDL family's headers, libraries and .pc files
#   THUMPA_ARM_STATIC     link the programs fully static (no program interpreter, no shared
#                         library): what a console without our C library needs
#   THUMPA_ARM_EMULATOR   the command that runs ARM programs here, with its options (a list;
#                         empty: the tests are not run)
#   THUMPA_SDL_STATIC_LINKS  the SDL build's static libraries and what they need, in link order
# The SDL family is found with pkg-config inside the sysroot, never with sdl-config.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

get_filename_component(_thumpa_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(THUMPA_ARM_SYSROOT "${_thumpa_top}/build-handheld-sysroot" CACHE PATH
  "The ARM sysroot (scripts/make-handheld-sysroot.sh makes one)")
get_filename_component(_thumpa_sysroot "${THUMPA_ARM_SYSROOT}" ABSOLUTE)
set(THUMPA_ARM_PREFIX "${_thumpa_sysroot}/bin/arm-linux-musleabi-" CACHE STRING
  "Cross compiler prefix: <prefix>gcc and <prefix>g++")
# The sysroot's wrappers already generate code for the ARM926; these are for another compiler.
set(THUMPA_ARM_CPU_FLAGS "" CACHE STRING
  "ARM code generation flags added to every compile and link (empty: the compiler's defaults)")
option(THUMPA_ARM_STATIC "Link the handheld programs fully static" ON)
set(THUMPA_ARM_EMULATOR "${_thumpa_top}/build-emulator/qemu-arm;-r;2.6.24;-cpu;arm926" CACHE STRING
  "Runs ARM programs on the build machine, with its options (scripts/make-emulator.sh makes this one)")
# Our sysroot's: what the recipes of scripts/packages/ link, each library before those it needs.
execute_process(COMMAND bash "${_thumpa_top}/scripts/lib/packages.sh" links
  OUTPUT_VARIABLE _thumpa_links OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(_thumpa_links UNIX_COMMAND "${_thumpa_links}")
# A build folder follows the recipes as they change, unless it was given its own list.
if(NOT DEFINED THUMPA_SDL_STATIC_LINKS OR
   THUMPA_SDL_STATIC_LINKS STREQUAL "${_THUMPA_SDL_LINKS_OF_RECIPES}")
  set(THUMPA_SDL_STATIC_LINKS "${_thumpa_links}" CACHE STRING
    "The static SDL family and what it needs, in link order" FORCE)
endif()
set(_THUMPA_SDL_LINKS_OF_RECIPES "${_thumpa_links}" CACHE INTERNAL "")
# try_compile projects read this file again: hand them the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  THUMPA_ARM_PREFIX THUMPA_ARM_CPU_FLAGS THUMPA_ARM_SYSROOT THUMPA_ARM_STATIC THUMPA_ARM_EMULATOR
  THUMPA_SDL_STATIC_LINKS)

if(NOT IS_DIRECTORY "${_thumpa_sysroot}/usr")
  message(FATAL_ERROR "THUMPA_ARM_SYSROOT=${THUMPA_ARM_SYSROOT} is no ARM sysroot "
                      "(make one with scripts/make-handheld-sysroot.sh)")
endif()

set(CMAKE_C_COMPILER "${THUMPA_ARM_PREFIX}gcc")
set(CMAKE_CXX_COMPILER "${THUMPA_ARM_PREFIX}g++")
set(CMAKE_SYSROOT "${_thumpa_sysroot}")
set(CMAKE_C_FLAGS_INIT "${THUMPA_ARM_CPU_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${THUMPA_ARM_CPU_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${THUMPA_ARM_CPU_FLAGS}")
if(THUMPA_ARM_STATIC)
  # Every library is linked in, the C library too: the program needs nothing of the machine
  # it runs on but the kernel. cmake/SdlFamily.cmake reads this setting as well.
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -static")
endif()

# Headers, libraries and CMake packages come from the sysroot only; programs from the host.
set(CMAKE_FIND_ROOT_PATH "${_thumpa_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's .pc files alone. Those of our sysroot name their real paths;
# a sysroot whose .pc files name /usr gets the sysroot put in front (pkgconf leaves a path that
# already starts with it alone).
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${_thumpa_sysroot}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${_thumpa_sysroot}/usr/lib/pkgconfig:${_thumpa_sysroot}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# CTest (and gtest_discover_tests) run the ARM programs through this.
if(THUMPA_ARM_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${THUMPA_ARM_EMULATOR}")
endif()
