// The interpreter's pace in skip mode (statements per second, with all 2000
// variables defined) and the parse of a 1 MB script.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "game/game_app.h"
#include "game/game_system.h"
#include "host/system/system.h"
#include "host/text/encoding.h"
#include "stand/game_stand.h"
#include "text/message_page.h"

namespace {

// The literals in this source are UTF-8 while the script text is CP932, so Japanese lines are
// converted before they are parsed. Pure ASCII lines need no conversion.
std::string Cp932(const char* utf8) {
    std::string out;
    host::Utf8ToCp932(utf8, out);
    return out;
}

// The game's system, every variable defined.
CGameSystem* MakeSystem() {
    // The stand's game is shared and the benchmark library may call a benchmark function several
    // times, so this set-up runs again on the same system.
    CGameSystem* system = stand::Game().GetGameSystem();
    system->GetSystemData().AllocStateBuffers();
    CVariableTable& vars = system->GetVariables();
    // Every tenth name has another prefix: v9, G_v10, v11. A script has to spell the name in the
    // same way to reach the variable.
    for (int i = 0; i < kVariableSlots; ++i)
        vars.Define(i, (i % 10 == 0 ? "G_v" : "v") + std::to_string(i), i, -1000000, 1000000);
    vars.SetCount(kVariableSlots);
    return system;
}

// A loop over variable arithmetic, conditions, window settings and page
// ends, spread across all 2000 variables.
std::string LoopScript() {
    std::string s = "[top]\r\n";
    for (int i = 0; i < 400; ++i) {
        // The first operand steps by five and follows the naming in MakeSystem: i = 3 gives v15, i
        // = 4 gives G_v20, and i = 399 gives v1995.
        const std::string a = (i * 5 % 2000 % 10 == 0 ? "G_v" : "v") + std::to_string(i * 5 % 2000);
        const std::string b = "v" + std::to_string((i * 7 + 3) % 2000);
        s += "<Mov " + a + "," + std::to_string(i) + ">\r\n";
        s += "<Add " + a + "," + b + ">\r\n";
        // The jump's target is the label at the start of the very next line, so both outcomes
        // continue at the same Mul. The condition is evaluated in full variety without changing
        // how much script a pass runs.
        s += "<If skip" + std::to_string(i) + ",(" + a + ">=" + b + "),&," + b + "!=5,|,v1=" + a + ">\r\n";
        s += "[skip" + std::to_string(i) + "]<Mul " + b + ",2><WinFontColor " + a + ",255,0>\r\n";
        // Page ends come at i = 0, 20, ... 380, which is 20 in one pass.
        if (i % 20 == 0) s += "<KW>\r\n";
    }
    // The jump back makes the script endless, so the timed loop can take any number of steps
    // without reaching the end.
    s += "<Jump top>\r\n";
    return s;
}

void BM_StepLine(benchmark::State& st) {
    auto system = MakeSystem();
    GameState& state = *system->GetSystemData().GetState();
    // The state is wiped first and its pages cleared after; in the other order the memset would
    // overwrite whatever ClearMessagePage sets.
    std::memset(&state, 0, sizeof state);
    for (MessagePage& page : state.pages) ClearMessagePage(page);
    // The read flags are built under the same script name that CommitScript is given below, and
    // before it.
    system->GetSystemData().GetReadFlagTable().Build({{"bench.txt", 40}});
    CScriptSource parsed;
    parsed.Parse(LoopScript());
    system->CommitScript(state, "bench.txt", parsed);
    int64_t statements = 0;
    for (auto _ : st) {
        // One iteration is 10000 steps, so the reported time is for that many; the items rate
        // turns it into statements per second.
        for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(system->StepLine(state));
        statements += 10000;
    }
    st.SetItemsProcessed(statements);
    // This is the number of statements in the parsed script, not the number of steps taken.
    st.counters["statements"] = static_cast<double>(system->GetScriptSource().GetStatementCount());
}
BENCHMARK(BM_StepLine)->Unit(benchmark::kMillisecond);

std::string MegabyteScript() {
    const std::string lines[] = {
        Cp932("【太郎】今日はいい天気だね。ちょっと散歩に行こうか。\r\n"),
        Cp932("地の文がここに続く。長い長い文章が、何行にもわたって書かれている。\r\n"),
        "<KW>\r\n",
        "<ChrSet 0,chr_a_01.bmp,200,0><UpDate Cross,500>\r\n",
        Cp932("// 注釈の行\r\n"),
        "/* a block\r\n   comment */\r\n",
        "[label_x]\r\n",
        "<If label_x,(flag>=1),&,count!=3,|,other=2>\r\n",
        "\r\n",
    };
    std::string s;
    s.reserve(1 << 20);
    // The lines repeat in turn until the text reaches 1048576 bytes. The last one is added whole,
    // so the result can run past that by less than one line.
    for (size_t i = 0; s.size() < (1u << 20); ++i) s += lines[i % std::size(lines)];
    return s;
}

void BM_Parse1MB(benchmark::State& st) {
    const std::string text = MegabyteScript();
    CScriptSource source;
    for (auto _ : st) {
        // The same object parses again in each pass, so replacing the previous result is part of
        // the measured time.
        source.Parse(text);
        benchmark::DoNotOptimize(source.GetStatementCount());
    }
    // Uses the real text size, which can be slightly over 1 MB.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(text.size()));
    st.counters["statements"] = static_cast<double>(source.GetStatementCount());
}
BENCHMARK(BM_Parse1MB)->Unit(benchmark::kMillisecond);

}  // namespace
