# The licence notices of the desktop program folder: ${THUMPA_DIST}/LICENSES.txt and LICENSES/,
# written by scripts/write-notices.sh once the programs and the media (with the drum kit's own
# notice, LICENSES/drum-kit/) are in place. They are written again when what they describe
# changes: a program, the kit, the library table or the scripts that write them. A cross build's
# SD card folder gets its notices from scripts/package-handheld.sh instead.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

# The programs, by how they have the SDL family: loaded as shared libraries, or built in from
# the static libraries, whose Debian copyright files then go into the folder.
set(_notices_loading)
set(_notices_built_in)
set(_notices_programs)
foreach(program thumpa-desktop thumpa-selftest thumpa thumpa-selftest-handheld)
  if(NOT TARGET ${program})
    continue()
  endif()
  get_target_property(_links ${program} LINK_LIBRARIES)
  if(sdl_family_static IN_LIST _links)
    list(APPEND _notices_built_in $<TARGET_FILE_NAME:${program}>)
  else()
    list(APPEND _notices_loading $<TARGET_FILE_NAME:${program}>)
  endif()
  list(APPEND _notices_programs ${program})
endforeach()

set(_notices_archives)
if(_notices_built_in)
  foreach(library IN LISTS SDL_FAMILY_STATIC_LIBS)
    find_library(_archive NAMES lib${library}.a HINTS ${SDL_FAMILY_LIBRARY_DIRS} NO_CACHE REQUIRED)
    list(APPEND _notices_archives ${_archive})
    unset(_archive)
  endforeach()
  list(PREPEND _notices_built_in --built-in)
  list(PREPEND _notices_archives --archives)
endif()

add_custom_command(OUTPUT ${THUMPA_DIST}/LICENSES.txt
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/write-notices.sh ${THUMPA_DIST}
          --kit-licence ${THUMPA_KIT_LICENCE}
          --loading ${_notices_loading} ${_notices_built_in} ${_notices_archives}
  DEPENDS ${_notices_programs} ${THUMPA_DIST}/LICENSES/drum-kit/NOTICE.txt
          ${PROJECT_SOURCE_DIR}/scripts/write-notices.sh
          ${PROJECT_SOURCE_DIR}/scripts/lib/notices.sh ${PROJECT_SOURCE_DIR}/scripts/licences.txt ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Writing the licence notices of ${THUMPA_DIST}"
  VERBATIM)
add_custom_target(dist-notices ALL DEPENDS ${THUMPA_DIST}/LICENSES.txt)
# The kit's notice is the media's: made there first, it is only read here.
add_dependencies(dist-notices dist-media)
