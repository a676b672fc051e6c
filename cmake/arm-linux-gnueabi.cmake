# Cross-builds the handheld program for ARM Linux against a sysroot:
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake \
#         -DTHUMPA_ARM_SYSROOT=build-arm-sysroot -DTHUMPA_HOST_MEDIA=build/dist
# The defaults fit Debian's armel cross compiler (crossbuild-essential-armel: ARMv5TE, EABI) and
# the sysroot scripts/make-arm-sysroot.sh makes. Another toolchain and SDL build, such as the
# GP2X's own (ARM920T, ARMv4T, old ABI), are named with the same cache settings:
#   THUMPA_ARM_PREFIX     the compiler's prefix, with its directory if not on PATH
#   THUMPA_ARM_CPU_FLAGS  code generation flags, e.g. "-mcpu=arm920t" (none: the compiler's own)
#   THUMPA_ARM_SYSROOT    the ARM root holding the SDL family's headers, libraries and .pc files
#   THUMPA_ARM_EMULATOR   what runs ARM programs here, given -L <sysroot> (empty: tests not run)
# The SDL family is found with pkg-config inside the sysroot, never with sdl-config.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(THUMPA_ARM_PREFIX "arm-linux-gnueabi-" CACHE STRING
  "Cross compiler prefix: <prefix>gcc and <prefix>g++")
set(THUMPA_ARM_CPU_FLAGS "" CACHE STRING
  "ARM code generation flags added to every compile and link (empty: the compiler's defaults)")
set(THUMPA_ARM_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-arm-sysroot" CACHE PATH
  "The ARM sysroot (scripts/make-arm-sysroot.sh makes one from Debian's armel packages)")
set(THUMPA_ARM_EMULATOR "qemu-arm-static" CACHE STRING
  "Runs ARM programs on the build machine (Debian: qemu-user-static); empty for none")
# try_compile projects read this file again: hand them the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  THUMPA_ARM_PREFIX THUMPA_ARM_CPU_FLAGS THUMPA_ARM_SYSROOT THUMPA_ARM_EMULATOR)

get_filename_component(_thumpa_sysroot "${THUMPA_ARM_SYSROOT}" ABSOLUTE)
if(NOT IS_DIRECTORY "${_thumpa_sysroot}/usr")
  message(FATAL_ERROR "THUMPA_ARM_SYSROOT=${THUMPA_ARM_SYSROOT} is no ARM sysroot "
                      "(make one with scripts/make-arm-sysroot.sh)")
endif()

set(CMAKE_C_COMPILER "${THUMPA_ARM_PREFIX}gcc")
set(CMAKE_CXX_COMPILER "${THUMPA_ARM_PREFIX}g++")
set(CMAKE_SYSROOT "${_thumpa_sysroot}")
set(CMAKE_C_FLAGS_INIT "${THUMPA_ARM_CPU_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${THUMPA_ARM_CPU_FLAGS}")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "${THUMPA_ARM_CPU_FLAGS}")
endforeach()

# Headers, libraries and CMake packages come from the sysroot only; programs from the host.
set(CMAKE_FIND_ROOT_PATH "${_thumpa_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's .pc files alone and puts the sysroot in front of their paths.
# The multiarch folder is named after the compiler prefix (arm-linux-gnueabi); a sysroot
# without one keeps its .pc files in usr/lib/pkgconfig.
get_filename_component(_thumpa_triplet "${THUMPA_ARM_PREFIX}" NAME)
string(REGEX REPLACE "-$" "" _thumpa_triplet "${_thumpa_triplet}")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${_thumpa_sysroot}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${_thumpa_sysroot}/usr/lib/${_thumpa_triplet}/pkgconfig:${_thumpa_sysroot}/usr/lib/pkgconfig:${_thumpa_sysroot}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# CTest (and gtest_discover_tests) run the ARM programs through this.
if(THUMPA_ARM_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${THUMPA_ARM_EMULATOR};-L;${_thumpa_sysroot}")
endif()
