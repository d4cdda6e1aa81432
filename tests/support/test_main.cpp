// Every test program runs on SDL's dummy window and sound drivers, whoever
// starts it (ctest, a script, a shell with a display and a sound device or
// with neither, or with other drivers named): the tests are written for them,
// and one that wants another driver sets it itself.
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// A program that does not link FFmpeg itself sees it unloaded after a movie or
// a sound, as the game does: what the constructors of the libraries it pulls
// in allocate as dlopen runs them (pixman's implementations, libgomp's,
// gcrypt's and srt's state, a few KB at each load) has no owner once those
// libraries are unloaded again. The leak check is told of it, and checks the
// rest. Its frames, in libraries built without frame pointers, show only in a
// full unwind.
extern "C" const char* __lsan_default_suppressions() { return "leak:interceptor_dlopen\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
