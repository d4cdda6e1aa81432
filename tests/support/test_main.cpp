// Every test program runs on SDL's dummy window and sound drivers, whoever
// starts it (ctest, a script, a shell with a display and a sound device or
// with neither, or with other drivers named): the tests are written for them,
// and one that wants another driver sets it itself.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
