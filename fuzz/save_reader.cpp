// Save files as a player may share them, read and taken in: the file is
// parsed and checked and taken into the live state with its script, as the
// load screen does before the scene is rebuilt. The rebuild and the frames
// after it cost far more than the reading and have a target of their own
// (save_load), so that this one tries many files a second.
#include "save_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static save_fuzz::World* world = [] {
        auto* w = new save_fuzz::World;
        w->system.GetSystemData().SetScene(nullptr);
        return w;
    }();
    save_fuzz::ReadAndLoad(*world, data, size);
    return 0;
}
