// The demo game as build-demo.sh makes it: its install information, the five
// archives, and that everything its script and tables name is there in the
// form the game reads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/game_system.h"
#include "host/system/files.h"
#include "host/system/install_info.h"
#include "host/text/encoding.h"
#include "host/window/message_box.h"
#include "platform/draw/dib.h"
#include "platform/files/archive.h"
#include "platform/files/key_value_file.h"
#include "platform/files/scramble_keys.h"
#include "support/cp932.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "text/message_page.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Sj;
using testsupport::Utf8;

enum Arc { kScript, kPict, kBgm, kSe, kVoice, kArcCount };

const struct {
    const char* file;
    const char* folder;  // in the stage
    bool compressed;
} kArchives[kArcCount] = {
    {"Script.arc", "script", true}, {"Pict.arc", "pict", true},    {"Bgm.arc", "bgm", false},
    {"Se.arc", "se", false},        {"Voice.arc", "voice", false},
};

// --- CP932 text walking, a character at a time ---------------------------

size_t CharLen(const std::string& s, size_t i) { return host::IsLeadByte(s[i]) && i + 1 < s.size() ? 2 : 1; }

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < s.size(); i += CharLen(s, i)) {
        if (s[i] == sep)
            parts.emplace_back();
        else
            parts.back().append(s, i, CharLen(s, i));
    }
    return parts;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    if (pos < text.size()) lines.push_back(text.substr(pos));
    return lines;
}

// The texts between each open and close bracket (one- or two-byte brackets).
std::vector<std::string> Between(const std::string& text, const std::string& open, const std::string& close) {
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); i += CharLen(text, i)) {
        if (text.compare(i, open.size(), open) != 0) continue;
        size_t j = i + open.size();
        std::string inner;
        for (; j < text.size() && text.compare(j, close.size(), close) != 0; j += CharLen(text, j))
            inner.append(text, j, CharLen(text, j));
        found.push_back(inner);
        i = j;
    }
    return found;
}

bool IsDecimal(const std::string& s) {
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    return i < s.size() && std::all_of(s.begin() + i, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --- the demo, built once for all tests ----------------------------------

class DemoGame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_out = std::make_unique<testsupport::TempDir>();
        s_scratch = std::make_unique<testsupport::TempDir>();
        const std::string tools = fs::path(TOV_DEMO_TOOL).parent_path().string();
        s_build = testsupport::RunTool("bash", {TOV_SOURCE_DIR "/scripts/build-demo.sh", s_out->Path()},
                                       s_scratch->Path(), {"TOV_TOOLS_DIR=" + tools});
    }
    static void TearDownTestSuite() {
        s_out.reset();
        s_scratch.reset();
    }

    void SetUp() override {
        host::SetMessageBoxHook([](const host::MessageBoxCall&) { return IDOK; });
        ASSERT_TRUE(s_build.ok) << s_build.out << s_build.err;
        for (int a = 0; a < kArcCount; ++a) {
            arcs[a] = std::make_unique<CArchive>();
            arcs[a]->SetKey(kDefaultArchiveKey);
            ASSERT_TRUE(arcs[a]->Open(Sj(Out(kArchives[a].file)))) << kArchives[a].file;
        }
    }
    void TearDown() override { host::SetMessageBoxHook({}); }

    static std::string Out(const std::string& name) { return s_out->Path() + "/" + name; }

    // An entry's bytes by its CP932 name; empty when the archive lacks it.
    std::string Entry(Arc a, const std::string& name) {
        uint32_t size = 0;
        if (!arcs[a]->GetSize(name, &size)) return {};
        std::string data(size, '\0');
        EXPECT_TRUE(arcs[a]->Read(name, data.data())) << Utf8(name);
        return data;
    }
    bool Has(Arc a, const std::string& name) { return arcs[a]->Find(name) != nullptr; }

    struct Picture {
        int loaded = -1, width = 0, height = 0;
        bool alpha = false;
    };
    Picture LoadPicture(const std::string& name) {
        const std::string data = Entry(kPict, name);
        CDIB dib;
        Picture p;
        p.loaded = dib.LoadFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        p.width = dib.GetWidth();
        p.height = dib.GetHeight();
        p.alpha = dib.HasAlpha() != 0;
        return p;
    }

    // The data lines of a comma table, after its heading when it has one.
    std::vector<std::vector<std::string>> Rows(const std::string& table, bool heading) {
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> lines = Lines(Entry(kScript, Sj(table)));
        for (size_t i = heading ? 1 : 0; i < lines.size(); ++i) rows.push_back(Split(lines[i], ','));
        return rows;
    }

    std::set<std::string> Column(const std::string& table, bool heading, size_t column) {
        std::set<std::string> names;
        for (const auto& row : Rows(table, heading))
            if (row.size() > column) names.insert(row[column]);
        return names;
    }

    // The files, labels and variables that the command just parsed names.
    void CheckNames(const CGameSystem& system, const CScriptTable& labels) {
        const std::string& command = system.GetCommandNameText();
        auto arg = [&](int k) { return system.GetArgumentText(k); };
        auto isVariable = [&](const std::string& name) {
            for (const auto& row : Rows("num.csv", true))
                if (row[0] == name) return true;
            return false;
        };
        if (command == "BgSet") {
            const Picture p = LoadPicture(arg(0));
            EXPECT_EQ(p.loaded, 0) << Utf8(arg(0));
            EXPECT_EQ(p.width, 800);
            EXPECT_EQ(p.height, 600);
            EXPECT_FALSE(p.alpha);
        } else if (command == "ChrSet") {
            const Picture p = LoadPicture(arg(1));
            EXPECT_EQ(p.loaded, 0) << Utf8(arg(1));
            EXPECT_TRUE(p.alpha);
        } else if (command == "SndPlay") {
            const int32_t channel = CGameSystem::FindChannel(arg(0));
            ASSERT_GE(channel, 0);
            const Arc arc = channel < 2 ? kBgm : channel < 5 ? kSe : kVoice;
            EXPECT_TRUE(Has(arc, arg(1))) << Utf8(arg(1)) << " in " << kArchives[arc].file;
        } else if (command == "SltAdd" || command == "Jump" || command == "If") {
            const std::string label = arg(command == "SltAdd" ? 1 : 0);
            EXPECT_GE(labels.Find(label), 0) << Utf8(label);
        } else if (command == "Mov" || command == "Add" || command == "Inc") {
            EXPECT_TRUE(isVariable(arg(0))) << Utf8(arg(0));
        } else if (command == "WinRubi") {
            EXPECT_LE(arg(1).size(), 15u);  // the ruby text's room
        }
        if (command == "If") {
            const std::string condition = arg(1);
            EXPECT_TRUE(isVariable(condition.substr(0, condition.find_first_of("=!<>")))) << Utf8(condition);
        }
    }

    static inline std::unique_ptr<testsupport::TempDir> s_out, s_scratch;
    static inline testsupport::ToolRun s_build;
    std::unique_ptr<CArchive> arcs[kArcCount];
};

TEST_F(DemoGame, InstallInformationNamesTheFiveArchives) {
    setenv("TORVELUN_INSTALL_INFO", Out("install.ini").c_str(), 1);
    host::InstallInfo info;
    std::string problem;
    const bool read = host::ReadInstallInfo(info, &problem);
    unsetenv("TORVELUN_INSTALL_INFO");
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(info.installPath, Sj(s_out->Path() + "/"));
    EXPECT_EQ(info.scriptArc, Sj(Out("Script.arc")));
    EXPECT_EQ(info.pictArc, Sj(Out("Pict.arc")));
    EXPECT_EQ(info.bgmArc, Sj(Out("Bgm.arc")));
    EXPECT_EQ(info.seArc, Sj(Out("Se.arc")));
    EXPECT_EQ(info.voiceArc, Sj(Out("Voice.arc")));
    EXPECT_EQ(info.installType, 0u);
    EXPECT_EQ(info.mediaType, "DEMO");
    EXPECT_TRUE(fs::path(s_out->Path()).is_absolute());
    // The game's archive check opens the install folder's "Script.arc".
    EXPECT_TRUE(host::FileExists(info.installPath + "Script.arc"));
}

TEST_F(DemoGame, ArchivesHoldEveryStagedFileAsStaged) {
    for (int a = 0; a < kArcCount; ++a) {
        SCOPED_TRACE(kArchives[a].file);
        EXPECT_EQ(arcs[a]->IsCompressed() != 0, kArchives[a].compressed);
        std::set<std::string> staged;
        for (const auto& e : fs::directory_iterator(Out("stage/") + kArchives[a].folder)) {
            const std::string name = Sj(e.path().filename().string());
            staged.insert(name);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(host::ReadWholeHostFile(e.path().string(), bytes));
            EXPECT_EQ(Entry(static_cast<Arc>(a), name), std::string(bytes.begin(), bytes.end())) << Utf8(name);
        }
        std::set<std::string> listed;
        for (const auto& [folded, e] : arcs[a]->GetEntries()) listed.insert(e.szName);
        EXPECT_EQ(listed, staged);
        EXPECT_FALSE(staged.empty());
    }
}

TEST_F(DemoGame, TextsAreTheSourcesInCp932WithCrLf) {
    int texts = 0;
    for (const auto& e : fs::directory_iterator(TOV_SOURCE_DIR "/demo/script")) {
        SCOPED_TRACE(e.path().filename().string());
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(host::ReadWholeHostFile(e.path().string(), bytes));
        std::string crlf;
        for (uint8_t b : bytes) {
            if (b == '\r') continue;
            if (b == '\n') crlf += '\r';
            crlf += static_cast<char>(b);
        }
        EXPECT_EQ(Entry(kScript, Sj(e.path().filename().string())), Sj(crlf));
        ++texts;
    }
    EXPECT_GE(texts, 10);
}

TEST_F(DemoGame, EveryPictureLoadsAndTheGamesOwnPicturesHaveTheirShapes) {
    for (const auto& [folded, e] : arcs[kPict]->GetEntries()) {
        SCOPED_TRACE(Utf8(e.szName));
        EXPECT_EQ(LoadPicture(e.szName).loaded, 0);
    }
    // Pictures the game loads by name; it draws from them at fixed places.
    const struct {
        const char* name;
        int width, height;
        bool exact;  // else at least this size
    } fixed[] = {
        {"M_FRAME_A.BMP", 800, 171, true},   // the window at (0, 429)
        {"M_FRAME_C.BMP", 800, 600, true},   // the novel window
        {"WIN_PARTS.BMP", 776, 266, false},  // wait icon frames reach x 776 and y 266
        {"SELECT_BASE.BMP", 800, 534, true}, {"場所選択パーツ.bmp", 326, 230, false},
    };
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.name);
        const Picture p = LoadPicture(Sj(f.name));
        ASSERT_EQ(p.loaded, 0);
        EXPECT_TRUE(p.alpha);
        if (f.exact) {
            EXPECT_EQ(p.width, f.width);
            EXPECT_EQ(p.height, f.height);
        } else {
            EXPECT_GE(p.width, f.width);
            EXPECT_GE(p.height, f.height);
        }
    }
}

TEST_F(DemoGame, SpeakersAndInlinePicturesAreInTheirTables) {
    const std::string script = Entry(kScript, "main.txt");
    ASSERT_FALSE(script.empty());
    const std::set<std::string> icons = Column("iconlist.csv", true, 1);
    const std::set<std::string> speakers = Column("name.csv", true, 3);
    const std::vector<std::string> names = Between(script, Sj("【"), Sj("】"));
    EXPECT_FALSE(names.empty());
    for (const std::string& n : names) EXPECT_TRUE(speakers.count(n)) << Utf8(n);
    const std::vector<std::string> inlinePictures = Between(script, "{", "}");
    EXPECT_FALSE(inlinePictures.empty());
    for (const std::string& n : inlinePictures) EXPECT_TRUE(icons.count(n)) << Utf8(n);
    // Read-text flags count only "<KW>" written exactly so.
    for (const std::string& tag : Between(script, "<", ">")) {
        if (tag.size() == 2 && (tag[0] == 'k' || tag[0] == 'K') && (tag[1] == 'w' || tag[1] == 'W')) {
            EXPECT_EQ(tag, "KW");
        }
    }
}

TEST_F(DemoGame, StartUpTablesAreWellFormed) {
    const auto vars = Rows("num.csv", true);
    std::set<std::string> varNames;
    for (const auto& row : vars) {
        SCOPED_TRACE(Utf8(row[0]));
        ASSERT_EQ(row.size(), 4u);
        EXPECT_LT(row[0].size(), 20u);  // a name's room
        EXPECT_TRUE(varNames.insert(row[0]).second) << "defined twice";
        for (int k = 1; k < 4; ++k) EXPECT_TRUE(IsDecimal(row[k])) << row[k];
        EXPECT_LE(std::stoi(row[2]), std::stoi(row[1]));
        EXPECT_LE(std::stoi(row[1]), std::stoi(row[3]));
    }
    EXPECT_TRUE(varNames.count("g_clear_flg"));  // the title reads it

    const auto icons = Rows("iconlist.csv", true);
    EXPECT_FALSE(icons.empty());
    for (const auto& row : icons) {
        SCOPED_TRACE(Utf8(row.at(1)));
        ASSERT_GE(row.size(), 3u);
        EXPECT_FALSE(row[1].empty());  // an empty name would hide the entries after it
        EXPECT_LE(row[1].size(), 31u);
        const Picture p = LoadPicture(row[2]);
        EXPECT_EQ(p.loaded, 0);
        EXPECT_TRUE(p.alpha);
        EXPECT_EQ(p.width, 25);  // a 25-pixel picture fills its cell
    }

    const auto speakers = Rows("name.csv", true);
    EXPECT_FALSE(speakers.empty());
    EXPECT_LE(speakers.size(), 40u);
    for (const auto& row : speakers) {
        SCOPED_TRACE(Utf8(row.at(3)));
        ASSERT_EQ(row.size(), 5u);  // the final comma keeps the line end out of the name
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(IsDecimal(row[k]));
            EXPECT_LE(std::stoi(row[k]), 255);
        }
        EXPECT_LT(row[3].size(), 32u);
    }

    for (const auto& row : Rows("highlight.csv", false)) {
        ASSERT_EQ(row.size(), 2u);
        EXPECT_TRUE(Has(kPict, row[0])) << Utf8(row[0]);
        const Picture mask = LoadPicture(row[1]);
        EXPECT_EQ(mask.loaded, 0) << Utf8(row[1]);
        EXPECT_EQ(mask.width, 800);
        EXPECT_EQ(mask.height, 600);
    }
}

TEST_F(DemoGame, KeyValueTablesReadThroughTheGamesLoader) {
    const struct {
        const char* table;
        const char* key;  // followed by the record number
        Arc arc;          // where the first field's file is
        const char* extension;
    } extras[] = {
        {"extra_cg.csv", "cg", kPict, ".bmp"},
        {"extra_bgm.csv", "bgm", kBgm, ".ogg"},
        {"extra_ext.csv", "ext", kBgm, ".ogg"},
        {"extra_mem.csv", "mem", kScript, ".txt"},
    };
    const std::set<std::string> variables = Column("num.csv", true, 0);
    for (const auto& x : extras) {
        SCOPED_TRACE(x.table);
        CKeyValueFile table;
        ASSERT_TRUE(table.Load(x.table, arcs[kScript].get()));
        const std::string count = table.Get("count");
        ASSERT_TRUE(IsDecimal(count));
        ASSERT_GT(std::stoi(count), 0);
        for (int i = 0; i < std::stoi(count); ++i) {
            const std::string value = table.Get(x.key + std::to_string(i));
            SCOPED_TRACE(Utf8(value));
            ASSERT_FALSE(value.empty());
            const std::vector<std::string> fields = Split(value, ',');
            if (x.arc == kPict) {
                // The first field is not used; "x" marks an empty group.
                for (size_t k = 1; k < fields.size(); ++k) {
                    EXPECT_LE(fields[k].size(), 15u);  // a split field's room
                    EXPECT_TRUE(Has(kPict, fields[k] + x.extension)) << Utf8(fields[k]);
                    const std::string view = table.Get(fields[k]);
                    if (!view.empty()) {
                        EXPECT_EQ(Split(view, ',').size(), 6u);
                    }
                }
            } else {
                EXPECT_TRUE(Has(x.arc, fields[0] + x.extension)) << Utf8(fields[0]);
            }
            if (x.arc == kScript) {
                ASSERT_EQ(fields.size(), 2u);
                EXPECT_TRUE(variables.count(fields[1]) || IsDecimal(fields[1])) << Utf8(fields[1]);
            }
        }
    }

    CKeyValueFile flipBook;
    ASSERT_TRUE(flipBook.Load("InstantChange.csv", arcs[kScript].get()));
    int sequences = 0;
    for (const auto& [key, value] : flipBook.GetTable()) {
        const std::string suffix = Sj("_枚数");
        if (key.size() <= suffix.size() || !key.ends_with(suffix)) continue;
        const std::string name = key.substr(0, key.size() - suffix.size());
        SCOPED_TRACE(Utf8(name));
        ASSERT_TRUE(IsDecimal(value));
        int last = -1;
        for (int i = 0; i < std::stoi(value); ++i) {
            const std::vector<std::string> frame = Split(flipBook.Get(name + "_" + std::to_string(i)), ',');
            ASSERT_EQ(frame.size(), 2u) << i;
            const Picture p = LoadPicture(frame[0]);
            EXPECT_EQ(p.loaded, 0) << Utf8(frame[0]);
            EXPECT_EQ(p.width, 800);
            EXPECT_EQ(p.height, 600);
            ASSERT_TRUE(IsDecimal(frame[1]));
            EXPECT_GT(std::stoi(frame[1]), last);  // end times from the start, rising
            last = std::stoi(frame[1]);
        }
        ++sequences;
    }
    EXPECT_GT(sequences, 0);
}

// The game system reads num.csv and runs main.txt from the demo's archive;
// both choices lead to the end mark without a failed command or a box.
TEST_F(DemoGame, TheStoryRunsToItsEndByEitherChoice) {
    std::vector<std::string> boxes;
    host::SetMessageBoxHook([&](const host::MessageBoxCall& call) {
        boxes.push_back(Utf8(call.text));
        return IDOK;
    });
    const auto rows = Rows("num.csv", true);
    std::map<std::string, int> used;
    for (int pick = 0; pick < 2; ++pick) {
        SCOPED_TRACE("choice " + std::to_string(pick));
        testsupport::TempDir base;
        CGameSystem system;
        system.SetInstallFolder(Sj(base.Path() + "/"));
        system.SetBaseFolder(1);
        system.SetScriptArchive(arcs[kScript].get());
        ASSERT_EQ(system.LoadVariableCsv("num.csv"), 1);
        CVariableTable& vars = system.GetVariables();
        EXPECT_EQ(vars.GetCount(), static_cast<int32_t>(rows.size()));
        for (const auto& row : rows) EXPECT_EQ(vars.GetValue(row[0]), std::stoi(row[1])) << Utf8(row[0]);

        CSystemData& data = system.GetSystemData();
        ASSERT_EQ(data.AllocStateBuffers(), 1);
        GameState& state = *data.GetState();
        for (MessagePage& page : state.pages) ClearMessagePage(page);
        ASSERT_EQ(data.ReadReadFlags(), 1);
        ASSERT_EQ(system.LoadScript(state, "main.txt"), 1);

        const CScriptTable& labels = system.GetScriptSource().GetLabels();
        int choices = 0, ifs = 0, ifJumps = 0, pages = 0, spoken = 0, rubies = 0;
        bool ended = false;
        for (int step = 0; step < 2000 && !ended; ++step) {
            const int32_t at = state.nStatement;
            const LineResult r = system.StepLine(state);
            std::string_view text;
            int32_t line = 0;
            system.GetScriptSource().GetStatement(at, &text, &line);
            SCOPED_TRACE(Utf8(std::string(text)) + " (line " + std::to_string(line) + ")");
            const std::string& command = system.GetCommandNameText();
            EXPECT_NE(r, kLineFailed);
            if (command == "If") {
                ++ifs;
                if (r == kLineJumped) ++ifJumps;
            } else {
                EXPECT_NE(r, kLineNext) << "no such command";
            }
            CheckNames(system, labels);
            ++used[command];
            if (r == kLineWaitClick) {
                // The pages as the window would show them at each click.
                const MessagePage& page = state.pages[state.nCurrentWindow];
                ++pages;
                if (page.szSpeaker[0]) ++spoken;
                rubies += page.nRubyCount;
            }
            if (r == kLineChoice) {
                ++choices;
                const ChoiceEntry& c = state.choices[pick];
                ASSERT_NE(c.szLabel[0], 0);
                ASSERT_EQ(system.JumpToLabel(state, c.szLabel), 1);
            }
            ended = r == kLineEndMark;
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(choices, 1);
        EXPECT_EQ(ifs, 1);
        EXPECT_EQ(ifJumps, pick == 0 ? 1 : 0);  // the first choice raises 好感度
        EXPECT_EQ(vars.GetValue(Sj("好感度")), pick == 0 ? 1 : 0);
        EXPECT_EQ(vars.GetValue("g_clear_flg"), 1);
        EXPECT_GE(pages, 6);
        EXPECT_GE(spoken, 3);
        EXPECT_EQ(rubies, 1);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        boxes.clear();
    }
    // What the first scene is meant to show, between the two roads.
    for (const char* name : {"BgSet", "ChrSet", "UpDate", "WinFrame", "WinRubi", "KW", "TW", "SltAdd", "SltRun",
                             "SndPlay", "CR", "If", "Jump", "Mov", "Add"})
        EXPECT_GT(used[name], 0) << name;
    EXPECT_GT(used[Sj("名前")], 0);  // speaker lines
}

}  // namespace
