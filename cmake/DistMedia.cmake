# Lays out everything the programs read next to them in ${THUMPA_DIST}: the font, the title
# picture, the drum samples and the self-test screens' media, all made by our own tools or taken
# from a Debian package.

# A cross build copies the media of a host build (THUMPA_HOST_MEDIA) instead: its tools would be
# built for the other machine.
if(THUMPA_HOST_MEDIA)
  include(HostMedia)
  return()
endif()

find_file(THUMPA_FONT_SOURCE DejaVuSans.ttf
  PATHS /usr/share/fonts/truetype/dejavu
  NO_DEFAULT_PATH REQUIRED
  DOC "The TrueType font shipped as font.dat (Debian: fonts-dejavu-core)")

set(THUMPA_DRUM_SAMPLES kck1 snr1 snr2 hih1 crs1 rid1 tom1 tom2)
list(TRANSFORM THUMPA_DRUM_SAMPLES PREPEND ${THUMPA_DIST}/data/ OUTPUT_VARIABLE _samples)
list(TRANSFORM _samples APPEND .wav)

add_custom_command(OUTPUT ${THUMPA_DIST}/font.dat
  COMMAND ${CMAKE_COMMAND} -E copy ${THUMPA_FONT_SOURCE} ${THUMPA_DIST}/font.dat
  DEPENDS ${THUMPA_FONT_SOURCE}
  COMMENT "Copying the font to font.dat")

add_custom_command(OUTPUT ${THUMPA_DIST}/drum.bmp
  COMMAND make_title_picture ${THUMPA_DIST}/drum.bmp
  DEPENDS make_title_picture
  COMMENT "Drawing the title picture")

add_custom_command(OUTPUT ${_samples}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${THUMPA_DIST}/data
  COMMAND make_drum_samples ${THUMPA_DIST}/data
  DEPENDS make_drum_samples
  COMMENT "Synthesizing the drum samples")

# The self-test screens' media go here.
file(MAKE_DIRECTORY ${THUMPA_DIST}/sdltest)

set(THUMPA_SELFTEST_PICTURES sdltest.png sdltest.bmp sdltest.jpg)
list(TRANSFORM THUMPA_SELFTEST_PICTURES PREPEND ${THUMPA_DIST}/sdltest/ OUTPUT_VARIABLE _pictures)
set(THUMPA_SELFTEST_SOUNDS sound.wav music.ogg music.mp3)
list(TRANSFORM THUMPA_SELFTEST_SOUNDS PREPEND ${THUMPA_DIST}/sdltest/ OUTPUT_VARIABLE _sounds)

add_custom_command(OUTPUT ${_pictures}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${THUMPA_DIST}/sdltest
  COMMAND make_selftest_pictures ${THUMPA_DIST}/sdltest
  DEPENDS make_selftest_pictures
  COMMENT "Drawing the self-test pictures")

add_custom_command(OUTPUT ${_sounds}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${THUMPA_DIST}/sdltest
  COMMAND make_selftest_sounds ${THUMPA_DIST}/sdltest
  DEPENDS make_selftest_sounds
  COMMENT "Synthesizing and encoding the self-test sound and music")

add_custom_command(OUTPUT ${THUMPA_DIST}/sdltest/music.mod
  COMMAND ${CMAKE_COMMAND} -E make_directory ${THUMPA_DIST}/sdltest
  COMMAND make_tracker_module ${THUMPA_DIST}/sdltest
  DEPENDS make_tracker_module
  COMMENT "Composing the self-test module")

add_custom_target(dist-media ALL
  DEPENDS ${THUMPA_DIST}/font.dat ${THUMPA_DIST}/drum.bmp ${_samples}
          ${_pictures} ${_sounds} ${THUMPA_DIST}/sdltest/music.mod)
