#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
    // Headless unless a test or its caller says otherwise. Naming the drivers matters: with no
    // display and none named, SDL may pick its text-console driver, which ends the process.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // SDL runs an audio thread; a forked child without it would hang closing the audio device.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
