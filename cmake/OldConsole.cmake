# The handheld programs for the original GP2X, the F100 and F200 (ARM920T: ARMv4T, Linux 2.4,
# old-ABI system calls), from the same objects as the Wiz and Caanoo programs: the sysroot's
# wrappers compile everything, its libraries included, for ARMv4T. They differ at the link,
# where -specs=usr/lib/old-abi/musl.specs takes the sysroot's old-ABI musl, start files and its
# ARMv4T libgcc (scripts/make-handheld-sysroot.sh builds them).
#   thumpa_old_console_link(TARGET)               links an executable target for the F100/F200
#   thumpa_old_console_program(NAME MAIN_SOURCE)  a program of the card folder, linked so
set(THUMPA_OLD_ABI_SPECS "${CMAKE_SYSROOT}/usr/lib/old-abi/musl.specs")
if(NOT EXISTS "${THUMPA_OLD_ABI_SPECS}")
  message(FATAL_ERROR "${CMAKE_SYSROOT} has no old-ABI C library for the F100/F200 "
                      "(make the sysroot again with scripts/make-handheld-sysroot.sh)")
endif()

function(thumpa_old_console_link target)
  target_link_options(${target} PRIVATE -specs=${THUMPA_OLD_ABI_SPECS})
endfunction()

function(thumpa_old_console_program name main)
  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE thumpa_core thumpa_target_handheld sdl_family_static)
  thumpa_old_console_link(${name})
endfunction()
