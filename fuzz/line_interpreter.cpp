// Runs arbitrary bytes as a script through the game's line interpreter, with
// a few variables, a read-flag table and no script archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "game/game_app.h"
#include "game/game_system.h"
#include "stand/game_stand.h"
#include "text/message_page.h"

namespace {

CGameSystem* MakeSystem() {
    CGameSystem* system = stand::Game().GetGameSystem();
    stand::UseDotGlyphs();
    system->GetSystemData().AllocStateBuffers();
    CVariableTable& vars = system->GetVariables();
    const char* names[] = {"a", "b", "c", "G_x", "n", "0"};
    for (int i = 0; i < 6; ++i) vars.Define(i, names[i], i, -1000000, 1000000);
    // Spans all of int32, so script arithmetic can reach the limits that the other variables, held
    // within a million either way, stay clear of.
    vars.Define(6, "wide", 0, INT32_MIN, INT32_MAX);
    vars.SetCount(7);
    return system;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CGameSystem* system = MakeSystem();
    // Static because the system is given their addresses and outlives this call.
    static int scriptEnd = 0, skipping = 0;
    system->SetSceneFlags(&scriptEnd, &skipping);
    GameState& state = *system->GetSystemData().GetState();
    std::memset(&state, 0, sizeof state);
    // Has to follow the memset, which would wipe whatever clearing a page sets.
    for (MessagePage& page : state.pages) ClearMessagePage(page);
    // Built anew for each input, so lines marked as read by one script don't change how the next
    // one runs.
    system->GetSystemData().GetReadFlagTable().Build({{"test.txt", 5}, {"z.txt", 2}});
    // The first byte sets the mode and is still part of the script: "a" (0x61) turns skipping on,
    // "b" (0x62) leaves it off.
    skipping = size > 0 && (data[0] & 1);

    CScriptSource parsed;
    parsed.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // Uses a name the read-flag table above lists, so the script's lines have flags to address.
    system->CommitScript(state, "test.txt", parsed);
    // Past the end or at an end mark the runner stops; loops are cut here.
    for (int step = 0; step < 1000 && !system->IsPastEnd(state); ++step) {
        const LineResult r = system->StepLine(state);
        // The result is checked before the end mark leaves the loop, so the last line's result is
        // covered as well.
        if (r < 0 || r > 23) std::abort();
        if (r == kLineEndMark) break;
        if (state.nCallDepth < 0 || state.nCallDepth > 99) std::abort();
        if (state.nCurrentWindow < 0 || state.nCurrentWindow > 2) std::abort();
        for (const MessagePage& page : state.pages)
            if (page.nCharCount < 0 || page.nCharCount > kPageCells || page.nRubyCount > kPageRubies) std::abort();
        // One buffer takes the command name and then each argument in turn, so each of them has to
        // fit it alone.
        char buffer[kCommandBufferSize];
        system->GetCommandName(buffer);
        for (int32_t k = 0; k < system->GetArgumentCount(); ++k) system->GetArgument(buffer, k);
    }
    return 0;
}
