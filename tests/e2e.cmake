# End-to-end tests: the built programs run as child processes in their dist folder, driven by
# signals and, under a virtual X server (Xvfb), by real key presses (xdotool). Screenshots come
# from ImageMagick's import and are read back with SDL_image. Needs the Debian packages xvfb,
# xdotool and imagemagick at test time.
find_package(X11 REQUIRED)

add_executable(e2e_test e2e_test.cpp support/processes.cpp support/pictures.cpp
  support/x_server.cpp)
target_include_directories(e2e_test SYSTEM PRIVATE ${SDL_FAMILY_INCLUDE_DIRS})
target_compile_options(e2e_test PRIVATE ${SDL_FAMILY_CFLAGS_OTHER})
target_link_libraries(e2e_test PRIVATE GTest::gtest_main sdl_family_shared X11::X11)
target_compile_definitions(e2e_test PRIVATE
  THUMPA_DIST_FOLDER="${THUMPA_DIST}"
  THUMPA_DESKTOP_PROGRAM="$<TARGET_FILE:thumpa-desktop>"
  THUMPA_HANDHELD_PROGRAM="$<TARGET_FILE:thumpa>"
  THUMPA_SELFTEST_PROGRAM="$<TARGET_FILE:thumpa-selftest>")
add_dependencies(e2e_test thumpa thumpa-desktop thumpa-selftest dist-media)

# The cases' names already say which program and signal they use. They run one at a time: with
# several Xvfb servers starting and stopping at once, a program started in its own mount namespace
# (the handheld launcher's cases) was now and then refused by its display ("Couldn't open X11
# display"), though its server had said it was ready.
gtest_discover_tests(e2e_test
  TEST_PREFIX e2e.
  NO_PRETTY_VALUES
  PROPERTIES TIMEOUT 120 LABELS e2e RESOURCE_LOCK x-server
  DISCOVERY_MODE PRE_TEST)
