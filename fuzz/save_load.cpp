// Save files as a player may share them, through the whole load path: the
// file is parsed, checked and taken into the live state, the scene rebuilt
// from it and a few frames of the script runner run on it, each with a click.
#include "save_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static save_fuzz::World* world = new save_fuzz::World;
    if (!save_fuzz::ReadAndLoad(*world, data, size)) return 0;
    GameState& live = *world->system.GetSystemData().GetState();
    world->scene.Start();
    for (int frame = 0; frame < 4; ++frame) {
        world->scene.RequestAdvance();
        world->scene.EventProc();
        save_fuzz::CheckState(live);
    }
    world->scene.ComposePage(&world->page, live.current);
    world->scene.ComposePageMasked(&world->page, live.shown);
    world->scene.DrawWindows(&world->page, live);
    world->scene.RestoreAndDrawWindows(&world->page, live);
    return 0;
}
