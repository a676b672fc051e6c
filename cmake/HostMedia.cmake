# The media of a host build's program folder (THUMPA_HOST_MEDIA) and its drum kit's licence notice,
# copied into ${THUMPA_DIST} instead of being made here: a cross build cannot run the tools it
# would build, and the media are the same bytes on every machine. Included by DistMedia.cmake.
get_filename_component(_host_media "${THUMPA_HOST_MEDIA}" ABSOLUTE)
foreach(item font.dat drum.bmp thumpa.png data sdltest LICENSES/drum-kit)
  if(NOT EXISTS "${_host_media}/${item}")
    message(FATAL_ERROR "THUMPA_HOST_MEDIA=${THUMPA_HOST_MEDIA} has no ${item}: "
                        "build the host program folder first (scripts/build.sh makes build/dist)")
  endif()
endforeach()
file(GLOB_RECURSE _host_media_files CONFIGURE_DEPENDS
  "${_host_media}/data/*" "${_host_media}/sdltest/*" "${_host_media}/LICENSES/drum-kit/*")

set(_host_media_stamp ${CMAKE_BINARY_DIR}/host-media.stamp)
add_custom_command(OUTPUT ${_host_media_stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${THUMPA_DIST}
  COMMAND ${CMAKE_COMMAND} -E copy ${_host_media}/font.dat ${_host_media}/drum.bmp
          ${_host_media}/thumpa.png ${THUMPA_DIST}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${_host_media}/data ${THUMPA_DIST}/data
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${_host_media}/sdltest ${THUMPA_DIST}/sdltest
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${THUMPA_DIST}/LICENSES/drum-kit
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${_host_media}/LICENSES/drum-kit
          ${THUMPA_DIST}/LICENSES/drum-kit
  COMMAND ${CMAKE_COMMAND} -E touch ${_host_media_stamp}
  DEPENDS ${_host_media}/font.dat ${_host_media}/drum.bmp ${_host_media}/thumpa.png
          ${_host_media_files}
  COMMENT "Copying the media from ${_host_media}")
add_custom_target(dist-media ALL DEPENDS ${_host_media_stamp})
