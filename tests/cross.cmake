# The test suite of a cross build (cmake/arm-linux-gnueabi.cmake), whose programs CTest runs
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

# The handheld programs as they go onto the SD card: ARM executables that carry the SDL family
# inside them and start under the emulator.
find_program(THUMPA_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
foreach(program thumpa thumpa-selftest)
  add_test(NAME arm.${program}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/arm_program_check.sh
            ${THUMPA_READELF} $<TARGET_FILE:${program}> ${THUMPA_DIST}
            ${THUMPA_EMULATOR_PROGRAM} ${_emulator_options})
  set_tests_properties(arm.${program} PROPERTIES TIMEOUT 120 LABELS arm)
endforeach()
