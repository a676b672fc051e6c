# The handheld programs for the original GP2X, the F100 and F200 (ARM920T: ARMv4T, Linux 2.4,
# old-ABI system calls), from the same objects as the Wiz and Caanoo programs, which the
# sysroot's wrappers already compile for ARMv4T. They differ at the link:
# - -specs=usr/lib/old-abi/musl.specs takes the sysroot's old-ABI musl, start files and its
#   ARMv4T libgcc (scripts/make-handheld-sysroot.sh builds them);
# - Debian's prebuilt SDL_image, SDL_ttf and SDL_gfx are ARMv5TE code: after the link,
#   armv4t_lower (scripts/armv4t/) replaces each ARMv5 instruction with a branch to ARMv4T
#   veneers in the space scripts/armv4t/veneer_area.S reserves.
#   thumpa_old_console_link(TARGET)               links an executable target for the F100/F200
#   thumpa_old_console_program(NAME MAIN_SOURCE)  a program of the card folder, linked so
set(THUMPA_OLD_ABI_SPECS "${CMAKE_SYSROOT}/usr/lib/old-abi/musl.specs")
if(NOT EXISTS "${THUMPA_OLD_ABI_SPECS}")
  message(FATAL_ERROR "${CMAKE_SYSROOT} has no old-ABI C library for the F100/F200 "
                      "(make the sysroot again with scripts/make-handheld-sysroot.sh)")
endif()
enable_language(ASM)
find_program(THUMPA_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH
  DOC "The build machine's C++ compiler, for the build's own tools")

set(THUMPA_ARMV4T_LOWER ${CMAKE_BINARY_DIR}/armv4t_lower)
add_custom_command(OUTPUT ${THUMPA_ARMV4T_LOWER}
  COMMAND ${THUMPA_HOST_CXX} -std=c++20 -O2 -Wall -Wextra -o ${THUMPA_ARMV4T_LOWER}
          ${PROJECT_SOURCE_DIR}/scripts/armv4t/armv4t_lower.cpp
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/armv4t/armv4t_lower.cpp
  COMMENT "Building armv4t_lower for the build machine")
add_custom_target(armv4t-lower-tool DEPENDS ${THUMPA_ARMV4T_LOWER})

# Links TARGET (an executable of the cross build) for the F100/F200.
function(thumpa_old_console_link target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/scripts/armv4t/veneer_area.S)
  target_link_options(${target} PRIVATE -specs=${THUMPA_OLD_ABI_SPECS})
  add_dependencies(${target} armv4t-lower-tool)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${THUMPA_ARMV4T_LOWER} $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.armv4t
    COMMAND ${CMAKE_COMMAND} -E rename $<TARGET_FILE:${target}>.armv4t $<TARGET_FILE:${target}>
    COMMENT "Lowering ${target}'s ARMv5 instructions for the ARM920T"
    VERBATIM)
endfunction()

# A program of the SD card folder for the F100/F200.
function(thumpa_old_console_program name main)
  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE thumpa_core thumpa_target_handheld sdl_family_static)
  thumpa_old_console_link(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${THUMPA_DIST})
endfunction()
