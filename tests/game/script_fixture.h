// A game system with a live state, a script parsed from memory, recorded
// message boxes and captured log lines, for the interpreter's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_system.h"
#include "host/system/system.h"
#include "host/window/message_box.h"
#include "support/sound_stage.h"
#include "text/message_page.h"

namespace testsupport {

class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        system = std::make_unique<CGameSystem>();
        sound.BindGameChannels(*system);
        ASSERT_EQ(system->GetSystemData().AllocStateBuffers(), 1);
        state = system->GetSystemData().GetState();
        for (MessagePage& page : state->pages) ClearMessagePage(page);
        for (MessageStyle& style : state->styles) {
            style.red = style.green = style.blue = 255;
            style.nFontWidth = style.nFontHeight = 22;
        }
        host::SetMessageBoxHook([this](const host::MessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
        host::SetDiagHook([this](std::string_view line) { logs.emplace_back(line); });
        host::SetDiagEcho(false);
        // A table that knows the default script, so that loading it shows no box.
        system->GetSystemData().GetReadFlagTable().Build({{"test.txt", 8}});
    }
    void TearDown() override {
        host::SetMessageBoxHook({});
        host::SetDiagHook({});
        host::SetDiagEcho(true);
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

    // Before the game system, whose channels hold its buffers.
    SoundStage sound;
    std::unique_ptr<CGameSystem> system;
    GameState* state = nullptr;
    std::vector<host::MessageBoxCall> boxes;
    std::vector<std::string> logs;
};

}  // namespace testsupport
