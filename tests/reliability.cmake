# Reliability: the loaders' guards against files that crash or hang the SDL family's decoders
# (loader_test), the program with every file damaged every way (fault_test), and a whole
# session under valgrind's memcheck. Included by tests/CMakeLists.txt.

thumpa_add_test(loader_test TARGET desktop SOURCES loader_test.cpp)
# The small files in the other formats come from our own writers.
target_include_directories(loader_test PRIVATE ${PROJECT_SOURCE_DIR}/tools)

# Drums dropped in, in every format, depth, rate and channel count that sample packs use, written
# by our own fixture writer with libsndfile; and the files the sample loader must refuse.
thumpa_add_test(sample_loader_test TARGET desktop SOURCES sample_loader_test.cpp sound_fixtures.cpp)
target_link_libraries(sample_loader_test PRIVATE sound_files)

if(CMAKE_CROSSCOMPILING)
  return() # the children and valgrind would run under the emulator: host builds only
endif()

# Each case runs its variants in child processes of its own (see fault_test.cpp), so a case
# takes longer than the others: THUMPA_FAULT_CASES (default 3) sets its size.
add_executable(fault_test fault_test.cpp sound_fixtures.cpp support/processes.cpp)
target_link_libraries(fault_test PRIVATE thumpa_harness thumpa_core thumpa_target_desktop
                      sdl_family_shared sound_files GTest::gtest)
target_link_options(fault_test PRIVATE ${_wrap_flags})
target_include_directories(fault_test PRIVATE ${PROJECT_SOURCE_DIR}/tools)
add_dependencies(fault_test dist-media)
gtest_discover_tests(fault_test
  WORKING_DIRECTORY ${THUMPA_DIST}
  NO_PRETTY_VALUES
  PROPERTIES TIMEOUT 600 LABELS fault
  DISCOVERY_MODE PRE_TEST)

# The session with the shipped media (the drum pad played on every pad, then every self-test
# screen, then Shutdown) under memcheck: no error, nothing definitely lost. Valgrind cannot run
# a sanitized build.
find_program(THUMPA_VALGRIND valgrind)
if(THUMPA_VALGRIND AND NOT THUMPA_SANITIZE)
  add_test(NAME memcheck.session
    COMMAND ${THUMPA_VALGRIND} --error-exitcode=99 --leak-check=full
            --show-leak-kinds=definite --errors-for-leak-kinds=definite
            $<TARGET_FILE:fault_test> --gtest_filter=ShippedMedia.*
    WORKING_DIRECTORY ${THUMPA_DIST})
  set_tests_properties(memcheck.session PROPERTIES
    ENVIRONMENT "THUMPA_FAULT_FIRST=0;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
    LABELS memcheck TIMEOUT 900)
endif()
