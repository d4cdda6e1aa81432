// The game stood up (see GameStage) with a live state on its game system and
// a script parsed from memory, for the interpreter's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_system.h"
#include "host/system/system.h"
#include "host/window/message_box.h"
#include "platform/files/archive.h"
#include "support/game_stage.h"
#include "text/message_page.h"

namespace testsupport {

class ScriptFixture : public ::testing::Test, public GameStage {
protected:
    void SetUp() override {
        StandUp(kPixelFormatGdi, true);
        ASSERT_FALSE(HasFatalFailure());
        system = app->GetGameSystem();
        BindChannelsToTestSounds(*system, sounds, temp.File("sound.arc"));
        ASSERT_EQ(system->GetSystemData().AllocStateBuffers(), 1);
        state = system->GetSystemData().GetState();
        for (MessagePage& page : state->pages) ClearMessagePage(page);
        for (MessageStyle& style : state->styles) {
            style.red = style.green = style.blue = 255;
            style.nFontWidth = style.nFontHeight = 22;
        }
        // A table that knows the default script, so that loading it shows no box.
        system->GetSystemData().GetReadFlagTable().Build({{"test.txt", 8}});
    }

    // Makes the CP932 text the current script, named name.
    void Load(std::string_view text, std::string_view name = "test.txt") {
        CScriptSource parsed;
        parsed.Parse(text);
        system->CommitScript(*state, name, parsed);
    }
    // Defines variables in slots 0.. in order and sets the count.
    struct Var {
        const char* name;
        int32_t initial;
        int32_t min;
        int32_t max;
    };
    void Define(std::initializer_list<Var> vars) {
        CVariableTable& table = system->GetVariables();
        int32_t i = table.GetCount();
        for (const Var& v : vars) table.Define(i++, v.name, v.initial, v.min, v.max);
        table.SetCount(i);
    }
    int32_t Value(std::string_view name) { return system->GetVariables().GetValue(name); }
    // Runs one statement as a tag line.
    LineResult Tag(std::string_view statement) {
        return system->ExecuteTagLine(*state, statement.data(), statement.size());
    }
    // Steps until an end mark, a stop code or the step limit.
    std::vector<LineResult> RunAll(int limit = 1000) {
        std::vector<LineResult> codes;
        for (int i = 0; i < limit && !system->IsPastEnd(*state); ++i) {
            LineResult r = system->StepLine(*state);
            codes.push_back(r);
            if (r == kLineEndMark) break;
        }
        return codes;
    }

    // The sounds the channels play.
    CArchive sounds;
    // The application's game system.
    CGameSystem* system = nullptr;
    GameState* state = nullptr;
};

}  // namespace testsupport
