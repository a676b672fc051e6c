# Lays out everything the programs read next to them in ${THUMPA_DIST}: the font, the title
# picture, the drum samples and the self-test screens' media, all made by our own tools or taken
# from a Debian package; and the console menu's icon, thumpa.png, for the SD card.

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

# Runs `tool` with a folder of ${THUMPA_DIST}, after any ARGS, to write the FILES there, and adds
# them to the media dist-media makes; DEPENDS names what else they are made from.
#   thumpa_make_media(tool folder comment FILES name... [ARGS argument...] [DEPENDS file...])
function(thumpa_make_media tool folder comment)
  cmake_parse_arguments(PARSE_ARGV 3 MEDIA "" "" "FILES;ARGS;DEPENDS")
  list(TRANSFORM MEDIA_FILES PREPEND ${THUMPA_DIST}/${folder}/ OUTPUT_VARIABLE outputs)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${THUMPA_DIST}/${folder}
    COMMAND ${tool} ${MEDIA_ARGS} ${THUMPA_DIST}/${folder}
    DEPENDS ${tool} ${MEDIA_DEPENDS}
    COMMENT "${comment}")
  set(_media ${_media} ${outputs} PARENT_SCOPE)
endfunction()

add_custom_command(OUTPUT ${THUMPA_DIST}/font.dat
  COMMAND ${CMAKE_COMMAND} -E copy ${THUMPA_FONT_SOURCE} ${THUMPA_DIST}/font.dat
  DEPENDS ${THUMPA_FONT_SOURCE}
  COMMENT "Copying the font to font.dat")

add_custom_command(OUTPUT ${THUMPA_DIST}/drum.bmp
  COMMAND make_title_picture ${THUMPA_DIST}/drum.bmp
  DEPENDS make_title_picture
  COMMENT "Drawing the title picture")

add_custom_command(OUTPUT ${THUMPA_DIST}/thumpa.png
  COMMAND make_icon ${THUMPA_DIST}/thumpa.png
  DEPENDS make_icon
  COMMENT "Drawing the menu icon")

set(_media ${THUMPA_DIST}/font.dat ${THUMPA_DIST}/drum.bmp ${THUMPA_DIST}/thumpa.png)
include(DrumKit)

# The self-test screens' media go here.
file(MAKE_DIRECTORY ${THUMPA_DIST}/sdltest)
thumpa_make_media(make_selftest_pictures sdltest "Drawing the self-test pictures"
  FILES sdltest.png sdltest.bmp sdltest.jpg)
thumpa_make_media(make_selftest_sounds sdltest "Synthesizing and encoding the self-test sound and music"
  FILES sound.wav music.ogg music.mp3)
thumpa_make_media(make_tracker_module sdltest "Composing the self-test module" FILES music.mod)

add_custom_target(dist-media ALL DEPENDS ${_media})
