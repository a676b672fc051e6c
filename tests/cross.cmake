# The test suite of a cross build (cmake/handheld.cmake), whose programs CTest runs
# under CMAKE_CROSSCOMPILING_EMULATOR. Included by tests/CMakeLists.txt instead of e2e.cmake:
# the end-to-end tests drive the desktop program in an X server (Xvfb, xdotool), and a cross
# build makes no desktop program.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "The ARM tests run under an emulator (THUMPA_ARM_EMULATOR); "
                      "without one, configure with -DTHUMPA_TESTS=OFF")
endif()
message(STATUS "End-to-end tests skipped: they need the desktop program and an X server")

# Death tests re-run the test program with execv, which here must go through the emulator.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _emulator)
find_program(THUMPA_EMULATOR_PROGRAM NAMES ${_emulator} NO_CMAKE_FIND_ROOT_PATH NO_CACHE REQUIRED)
set(_emulator_argv "\"${THUMPA_EMULATOR_PROGRAM}\"")
list(SUBLIST CMAKE_CROSSCOMPILING_EMULATOR 1 -1 _emulator_options)
foreach(option IN LISTS _emulator_options)
  string(APPEND _emulator_argv ", \"${option}\"")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/emulator_command.h
  CONTENT "#define THUMPA_EMULATOR_ARGV ${_emulator_argv}\n")
target_sources(thumpa_harness PRIVATE emulated_exec.cpp)
target_include_directories(thumpa_harness PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_options(thumpa_harness INTERFACE -Wl,--wrap=execv)

# The handheld programs as they go onto the SD card (the stripped copies in ${THUMPA_DIST}):
# static ARM executables that start on an emulated console from a bare copy of the card's folder.
find_program(THUMPA_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
foreach(program thumpa thumpa-selftest)
  add_test(NAME arm.${program}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/handheld/program-check.sh
            ${THUMPA_READELF} ${THUMPA_DIST}/${program} ${THUMPA_DIST} ${THUMPA_EMULATOR_PROGRAM})
  set_tests_properties(arm.${program} PROPERTIES TIMEOUT 180 LABELS arm)
endforeach()
# The F100/F200's, on an ARMv4T under Linux 2.4; and the static scan for ARMv5 instructions and
# EABI system calls, which must refuse those of its control first.
find_program(THUMPA_GLIBC_ARM_CC arm-linux-gnueabi-gcc REQUIRED
  DOC "Debian's armel cross compiler with today's glibc (crossbuild-essential-armel)")
find_program(THUMPA_OBJDUMP NAMES ${CMAKE_OBJDUMP} objdump REQUIRED)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/armv5_control.o
  COMMAND ${THUMPA_GLIBC_ARM_CC} -march=armv5te -marm -c
          ${CMAKE_CURRENT_SOURCE_DIR}/handheld/armv5_control.S
          -o ${CMAKE_CURRENT_BINARY_DIR}/armv5_control.o
  DEPENDS handheld/armv5_control.S
  COMMENT "Assembling the ARMv5 control of the F100/F200 scan")
add_custom_target(armv5_control ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/armv5_control.o)
foreach(program thumpa-f100 thumpa-selftest-f100)
  add_test(NAME arm.${program}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/handheld/program-check.sh
            ${THUMPA_READELF} ${THUMPA_DIST}/${program} ${THUMPA_DIST} ${THUMPA_EMULATOR_PROGRAM}
            f100)
  set_tests_properties(arm.${program} PROPERTIES TIMEOUT 180 LABELS arm)
  # (the program as linked: its mapping symbols tell code from the data inside it)
  add_test(NAME arm.${program}.static-scan
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/handheld/armv4t-scan.sh ${THUMPA_OBJDUMP}
            $<TARGET_FILE:${program}> ${CMAKE_CURRENT_BINARY_DIR}/armv5_control.o)
  set_tests_properties(arm.${program}.static-scan PROPERTIES TIMEOUT 120 LABELS arm)
endforeach()
# The programs as linked, in the build folder, keep what gdb and addr2line read a console's
# crash with: the symbols and the debugging information the card's copies are stripped of.
foreach(program IN LISTS THUMPA_CARD_PROGRAMS)
  add_test(NAME arm.${program}.debug-info
    COMMAND bash -c [[
      sections=$("$1" -S -W "$2") || exit 1
      for section in .symtab .debug_info .debug_line; do
        grep -qF " $section " <<<"$sections" || { echo "FAIL: $2 has no $section"; exit 1; }
      done
      echo "$2 keeps its symbols and debugging information"]]
            debug-info ${THUMPA_READELF} $<TARGET_FILE:${program}>)
  set_tests_properties(arm.${program}.debug-info PROPERTIES TIMEOUT 60 LABELS arm)
endforeach()

# The SD card package as a console owner unzips it at the card's root (game/thumpa/ and
# game/thumpa.ini); and the check itself, on copies of the package damaged in known ways (the
# menu entry's INI naming a missing file, the linked thumpa in place of the stripped one, ...),
# each of which it must find.
add_test(NAME arm.package
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/handheld/package-check.sh ${THUMPA_HANDHELD_ZIP}
          ${THUMPA_READELF})
add_test(NAME arm.package.damaged
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/handheld/package-check.sh --damaged
          ${THUMPA_HANDHELD_ZIP} ${THUMPA_READELF} $<TARGET_FILE:thumpa>)
set_tests_properties(arm.package PROPERTIES TIMEOUT 120 LABELS arm)
set_tests_properties(arm.package.damaged PROPERTIES TIMEOUT 300 LABELS arm)

# No two libraries of the programs' link define one name; with a made-up archive that defines
# one of zlib's, the check must fail.
add_test(NAME arm.sysroot.symbol-check
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/handheld/symbol-check.sh ${CMAKE_NM} ${CMAKE_AR}
          ${CMAKE_C_COMPILER} ${CMAKE_SYSROOT})
set_tests_properties(arm.sysroot.symbol-check PROPERTIES TIMEOUT 120 LABELS arm)

# The emulator behaves like the console's kernel: at -r 2.6.24 it refuses what Linux 2.6.24
# lacked. The probe and the threads program as our toolchain builds them (musl) must work there;
# the same threads program built against today's glibc (Debian's armel cross C library) is the
# negative control and must fail there.
enable_language(C)
add_executable(old_kernel_probe handheld/old_kernel_probe.c)
add_executable(threads_probe handheld/threads_probe.c)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/glibc_threads_probe
  COMMAND ${THUMPA_GLIBC_ARM_CC} -static -pthread -O2
          -o ${CMAKE_CURRENT_BINARY_DIR}/glibc_threads_probe
          ${CMAKE_CURRENT_SOURCE_DIR}/handheld/threads_probe.c
  DEPENDS handheld/threads_probe.c
  COMMENT "Building the threads probe against Debian's glibc")
add_custom_target(glibc_threads_probe ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/glibc_threads_probe)
add_test(NAME arm.emulated-kernel
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/handheld/emulated-kernel-check.sh
          ${THUMPA_EMULATOR_PROGRAM} $<TARGET_FILE:old_kernel_probe>
          ${CMAKE_CURRENT_BINARY_DIR}/glibc_threads_probe)
add_test(NAME arm.musl-threads-on-the-console-kernel COMMAND threads_probe)
set_tests_properties(arm.musl-threads-on-the-console-kernel PROPERTIES
  PASS_REGULAR_EXPRESSION "threads ok" TIMEOUT 60 LABELS arm)
set_tests_properties(arm.emulated-kernel PROPERTIES TIMEOUT 300 LABELS arm)

# The original GP2X's kernel (Linux 2.4.26, old ARM ABI) as the emulator plays it under
# -r 2.4.26: a probe with no C library that makes old-ABI calls only, built by Debian's armel
# compiler, must see 2.4's calls work and later ones fail, and die on EABI calls and the
# kernel helpers; without the release, the same calls must all work.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/linux24_probe
  COMMAND ${THUMPA_GLIBC_ARM_CC} -march=armv4t -marm -nostdlib -static -ffreestanding -O2
          -Wall -Wextra -o ${CMAKE_CURRENT_BINARY_DIR}/linux24_probe
          ${CMAKE_CURRENT_SOURCE_DIR}/handheld/linux24_probe.c
  DEPENDS handheld/linux24_probe.c
  COMMENT "Building the Linux 2.4 probe (old ARM ABI, no C library)")
add_custom_target(linux24_probe ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/linux24_probe)
add_test(NAME arm.emulated-linux-2.4
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/handheld/linux24-check.sh
          ${THUMPA_EMULATOR_PROGRAM} ${CMAKE_CURRENT_BINARY_DIR}/linux24_probe)
set_tests_properties(arm.emulated-linux-2.4 PROPERTIES TIMEOUT 300 LABELS arm)

# The F100/F200's toolchain (cmake/OldConsole.cmake): the musl threads probe under Linux 2.4 on
# an ARMv4T, and gcc's runtime against its negative controls (tests/handheld/old-console-check.sh).
add_executable(threads_probe_f100 handheld/threads_probe.c)
add_executable(exit_threads_probe_f100 handheld/exit_threads_probe.c)
add_executable(libgcc_probe_f100 handheld/libgcc_probe.c)
add_executable(libgcc_probe_debian_libgcc handheld/libgcc_probe.c)
foreach(probe threads_probe_f100 exit_threads_probe_f100 libgcc_probe_f100
              libgcc_probe_debian_libgcc)
  target_link_options(${probe} PRIVATE -specs=${THUMPA_OLD_ABI_SPECS})
endforeach()
execute_process(COMMAND ${THUMPA_GLIBC_ARM_CC} -print-libgcc-file-name
  OUTPUT_VARIABLE _debian_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
target_link_options(libgcc_probe_debian_libgcc PRIVATE -nodefaultlibs)
target_link_libraries(libgcc_probe_debian_libgcc PRIVATE
  -Wl,--start-group c ${_debian_libgcc} -Wl,--end-group)
add_test(NAME arm.f100.musl-threads-on-linux-2.4
  COMMAND ${THUMPA_EMULATOR_PROGRAM} -r 2.4.26 -cpu ti925t $<TARGET_FILE:threads_probe_f100>)
set_tests_properties(arm.f100.musl-threads-on-linux-2.4 PROPERTIES
  PASS_REGULAR_EXPRESSION "threads ok" TIMEOUT 60 LABELS arm)
# The program's status is the main thread's exit status, and no thread outlives it (else the
# emulator would wait for it, and the time limit would end the test).
add_test(NAME arm.f100.threads-end-with-the-program
  COMMAND bash -c "timeout 60 '${THUMPA_EMULATOR_PROGRAM}' -r 2.4.26 -cpu ti925t '$<TARGET_FILE:exit_threads_probe_f100>'; test $? -eq 3")
set_tests_properties(arm.f100.threads-end-with-the-program PROPERTIES
  PASS_REGULAR_EXPRESSION "ending with status 3" TIMEOUT 90 LABELS arm)
add_test(NAME arm.f100.negative-controls
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/handheld/old-console-check.sh
          ${THUMPA_EMULATOR_PROGRAM} $<TARGET_FILE:libgcc_probe_f100>
          $<TARGET_FILE:libgcc_probe_debian_libgcc> $<TARGET_FILE:thumpa>)
set_tests_properties(arm.f100.negative-controls PROPERTIES TIMEOUT 300 LABELS arm)

# Our SDL's driver for the consoles' buttons, fed through stand-ins for their devices; the
# F100/F200's with the test program linked for that console.
add_executable(console_buttons_test handheld/console_buttons_test.c)
add_executable(console_buttons_test_f100 handheld/console_buttons_test.c)
thumpa_old_console_link(console_buttons_test_f100)
foreach(program console_buttons_test console_buttons_test_f100)
  target_include_directories(${program} SYSTEM PRIVATE ${SDL_FAMILY_INCLUDE_DIRS})
  target_compile_options(${program} PRIVATE ${SDL_FAMILY_CFLAGS_OTHER})
  target_link_libraries(${program} PRIVATE sdl_family_static)
endforeach()
foreach(console none wiz caanoo f100)
  set(_program console_buttons_test)
  if(console STREQUAL "f100")
    set(_program console_buttons_test_f100)
  endif()
  add_test(NAME arm.buttons.${console}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/handheld/console-buttons-check.sh
            ${THUMPA_EMULATOR_PROGRAM} $<TARGET_FILE:${_program}> ${console})
  set_tests_properties(arm.buttons.${console} PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS arm)
endforeach()

# The handheld programs played as on a console (console_test.cpp): from a copy of the SD-card
# folder, under the emulator at the console's kernel on two ARMv5TE CPUs, with buttons pressed
# through a stand-in for the Wiz's /dev/GPIO in a private mount namespace. Needs root (the cases
# skip otherwise); emulating both the test and the programs is slow, hence the long timeout.
add_executable(console_test console_test.cpp support/processes.cpp)
target_link_libraries(console_test PRIVATE GTest::gtest_main)
target_compile_definitions(console_test PRIVATE
  THUMPA_CONSOLE_CARD="${THUMPA_DIST}"
  THUMPA_CONSOLE_EMULATOR="${THUMPA_EMULATOR_PROGRAM}"
  THUMPA_CONSOLE_BUTTONS="${CMAKE_CURRENT_SOURCE_DIR}/handheld/console-buttons.sh")
add_dependencies(console_test card-programs dist-media)
# The cases' names already say which CPU and screen they use.
gtest_discover_tests(console_test
  TEST_PREFIX console.
  NO_PRETTY_VALUES
  PROPERTIES TIMEOUT 600 LABELS console
  DISCOVERY_MODE PRE_TEST)

# Our SDL's OSS driver goes on after a failed write to the sound device (the device faked by
# wrapping open, ioctl and write).
add_executable(oss_reopen_test handheld/oss_reopen_test.c)
target_include_directories(oss_reopen_test SYSTEM PRIVATE ${SDL_FAMILY_INCLUDE_DIRS})
target_compile_options(oss_reopen_test PRIVATE ${SDL_FAMILY_CFLAGS_OTHER})
target_link_libraries(oss_reopen_test PRIVATE sdl_family_static)
target_link_options(oss_reopen_test PRIVATE -Wl,--wrap=open,--wrap=ioctl,--wrap=write)
add_test(NAME arm.sdl.oss-reopens-after-a-failed-write COMMAND oss_reopen_test)
set_tests_properties(arm.sdl.oss-reopens-after-a-failed-write PROPERTIES
  ENVIRONMENT "AUDIODEV=fake-dsp;SDL_AUDIODRIVER=dsp"
  PASS_REGULAR_EXPRESSION "oss reopen ok" TIMEOUT 120 LABELS arm)

# The SD card package on an emulated console with a real Linux kernel: qemu-system-arm's
# versatilepb board with our kernel, Debian's busybox and the card in an initramfs
# (tests/fullsystem/). THUMPA_CONSOLE_SYSTEM is the folder scripts/make-console-kernel.sh fills.
set(THUMPA_CONSOLE_SYSTEM "" CACHE PATH
  "The emulated console's kernel, device tree and busybox (scripts/make-console-kernel.sh)")
if(NOT THUMPA_CONSOLE_SYSTEM)
  message(STATUS "Full-system tests skipped: no THUMPA_CONSOLE_SYSTEM")
  return()
endif()
find_program(THUMPA_QEMU_SYSTEM_ARM qemu-system-arm REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(THUMPA_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH
  DOC "The build machine's C++ compiler, for the probe that reads the guest's screen and sound")
set(_fullsystem ${CMAKE_CURRENT_SOURCE_DIR}/fullsystem)
set(_probe ${CMAKE_CURRENT_BINARY_DIR}/fullsystem_probe)
add_custom_command(OUTPUT ${_probe}
  COMMAND ${THUMPA_HOST_CXX} -std=c++20 -O2 -Wall -Wextra -I${CMAKE_CURRENT_SOURCE_DIR}/support
          -o ${_probe} ${_fullsystem}/fullsystem_probe.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/processes.cpp
  DEPENDS ${_fullsystem}/fullsystem_probe.cpp support/processes.cpp support/processes.h
          support/disk_audio.h
  COMMENT "Building the full-system probe for the build machine")
set(_initramfs ${CMAKE_CURRENT_BINARY_DIR}/console-initramfs.cpio.gz)
# Packed again with the card at every build, as the card's package is.
add_custom_target(fullsystem-initramfs ALL
  COMMAND bash ${_fullsystem}/make-initramfs.sh ${THUMPA_CONSOLE_SYSTEM}/busybox
          ${THUMPA_HANDHELD_ZIP} ${_initramfs}
  DEPENDS ${_probe} ${_fullsystem}/init ${_fullsystem}/gp2xmenu
  BYPRODUCTS ${_initramfs}
  COMMENT "Packing the emulated console's initramfs with the SD card package")
add_dependencies(fullsystem-initramfs handheld-package)

# The desktop program's frame after `s`, which the console's must match.
set(_desktop_frame ${CMAKE_CURRENT_BINARY_DIR}/desktop-after-s)
add_test(NAME fullsystem.desktop-frame
  COMMAND bash -c "THUMPA_DIST='${THUMPA_HOST_MEDIA}' bash '${PROJECT_SOURCE_DIR}/scripts/screenshot.sh' '${_desktop_frame}.png' && convert '${_desktop_frame}.png' 'ppm:${_desktop_frame}.ppm'")
set_tests_properties(fullsystem.desktop-frame PROPERTIES
  FIXTURES_SETUP desktop_frame TIMEOUT 120 LABELS fullsystem)

foreach(display clcd drm drm-2pages)
  foreach(scenario keys buttons selftest-keys sigterm missing crashing)
    add_test(NAME fullsystem.${display}.${scenario}
      COMMAND bash ${_fullsystem}/scenario-check.sh ${THUMPA_QEMU_SYSTEM_ARM}
              ${THUMPA_CONSOLE_SYSTEM} ${_initramfs} ${display} ${scenario} ${_probe}
              ${THUMPA_DIST}/data/kck1.wav ${_desktop_frame}.ppm)
    set_tests_properties(fullsystem.${display}.${scenario} PROPERTIES
      TIMEOUT 600 LABELS fullsystem)
  endforeach()
  set_tests_properties(fullsystem.${display}.keys PROPERTIES FIXTURES_REQUIRED desktop_frame)
endforeach()
