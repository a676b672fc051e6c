# The eight drum samples in ${THUMPA_DIST}/data, from the kit THUMPA_KIT names, and the paragraph
# of the licence notices that says what they are: LICENSES/drum-kit/NOTICE.txt, with the kit's
# copyright file beside it when the kit is not our own. Included by DistMedia.cmake.

set(_drums kck1.wav snr1.wav snr2.wav hih1.wav crs1.wav rid1.wav tom1.wav tom2.wav)
set(_kit_notices ${THUMPA_DIST}/LICENSES/drum-kit)

if(THUMPA_KIT STREQUAL "recorded")
  find_path(THUMPA_RECORDED_KIT drumkit.xml
    PATHS /usr/share/hydrogen/data/drumkits/GMRockKit
    NO_DEFAULT_PATH REQUIRED
    DOC "The recorded kit's folder (Debian: hydrogen-data)")
  find_file(THUMPA_RECORDED_KIT_COPYRIGHT copyright
    PATHS /usr/share/doc/hydrogen-data
    NO_DEFAULT_PATH REQUIRED
    DOC "The recorded kit's copyright file (Debian: hydrogen-data)")
  file(GLOB _recordings CONFIGURE_DEPENDS ${THUMPA_RECORDED_KIT}/*.wav)
  thumpa_make_media(make_recorded_kit data "Making the drum samples from the recorded kit"
    FILES ${_drums} ARGS ${THUMPA_RECORDED_KIT} DEPENDS ${_recordings})
  set(_kit_copyright ${THUMPA_RECORDED_KIT_COPYRIGHT})
else()
  thumpa_make_media(make_drum_samples data "Synthesizing the drum samples" FILES ${_drums})
  set(_kit_copyright)
endif()

set(_kit_notice ${CMAKE_CURRENT_SOURCE_DIR}/tools/kit-notices/${THUMPA_KIT}.txt)
set(_copy_kit_copyright)
if(_kit_copyright)
  set(_copy_kit_copyright COMMAND ${CMAKE_COMMAND} -E copy ${_kit_copyright} ${_kit_notices}/copyright)
endif()
# The folder is made afresh, so no other kit's copyright file stays behind.
add_custom_command(OUTPUT ${_kit_notices}/NOTICE.txt
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_kit_notices}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kit_notices}
  COMMAND ${CMAKE_COMMAND} -E copy ${_kit_notice} ${_kit_notices}/NOTICE.txt
  ${_copy_kit_copyright}
  DEPENDS ${_kit_notice} ${_kit_copyright}
  COMMENT "Writing the drum kit's licence notice")
list(APPEND _media ${_kit_notices}/NOTICE.txt)
