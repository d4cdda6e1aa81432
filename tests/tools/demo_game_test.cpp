// The demo game as build-demo.sh makes it: its install information, the five
// archives, and that everything its script and tables name is there in the
// form the game reads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/game_system.h"
#include "game/script/keyword_table.h"
#include "game/script/script_text.h"
#include "host/system/files.h"
#include "host/movie/movie.h"
#include "host/system/install_info.h"
#include "host/text/encoding.h"
#include "platform/draw/dib.h"
#include "platform/files/archive.h"
#include "platform/files/key_value_file.h"
#include "platform/files/scramble_keys.h"
#include "support/cp932.h"
#include "support/recorders.h"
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

class DemoGame : public ::testing::Test, public testsupport::BoxesAndLogs {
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
        ASSERT_TRUE(s_build.ok) << s_build.out << s_build.err;
        for (int a = 0; a < kArcCount; ++a) {
            arcs[a] = std::make_unique<CArchive>();
            arcs[a]->SetKey(kDefaultArchiveKey);
            ASSERT_TRUE(arcs[a]->Open(Sj(Out(kArchives[a].file)))) << kArchives[a].file;
        }
    }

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
    // A game system on the demo's scripts and variables, saving into the
    // folder, its state made and its read flags read; null when one fails.
    GameState* NewStory(CGameSystem& system, const testsupport::TempDir& base) {
        system.SetInstallFolder(Sj(base.Path() + "/"));
        system.SetBaseFolder(1);
        system.SetScriptArchive(arcs[kScript].get());
        CSystemData& data = system.GetSystemData();
        if (system.LoadVariableCsv("num.csv") != 1 || data.AllocStateBuffers() != 1 || data.ReadReadFlags() != 1) {
            ADD_FAILURE() << "the demo's variables, state or read flags could not be set up";
            return nullptr;
        }
        return data.GetState();
    }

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
            EXPECT_GE(p.width, 800);  // wider for the scrolls
            EXPECT_EQ(p.height, 600);
            EXPECT_FALSE(p.alpha);
        } else if (command == "ChrSet") {
            const Picture p = LoadPicture(arg(1));
            EXPECT_EQ(p.loaded, 0) << Utf8(arg(1));
            EXPECT_TRUE(p.alpha);
        } else if ((command == "SndPlay" && arg(1) != "BUF") || command == "SndLoad") {
            const int32_t channel = CGameSystem::FindChannel(arg(0));
            ASSERT_GE(channel, 0);
            const Arc arc = channel < 2 ? kBgm : channel < 5 ? kSe : kVoice;
            EXPECT_TRUE(Has(arc, arg(1))) << Utf8(arg(1)) << " in " << kArchives[arc].file;
        } else if (((command == "SltAdd" || command == "SltAddR") && !arg(2).empty()) || command == "Jump" ||
                   command == "JumpR" || command == "If" || command == "SltMaskAdd") {
            // Run, a jump to another script has loaded it: its labels are the ones.
            const std::string label = arg(command.starts_with("Slt") ? 1 : 0);
            EXPECT_GE(labels.Find(label), 0) << Utf8(label);
        } else if (command == "SltPlaceAdd" || command == "SltPlaceAddR") {
            EXPECT_GE(labels.Find(arg(3)), 0) << Utf8(arg(3));
            EXPECT_TRUE(arg(4).empty()) << "a place's script is loaded only when picked";
            for (int k : {1, 2}) EXPECT_EQ(LoadPicture(arg(k)).loaded, 0) << Utf8(arg(k));
        } else if (command == "SltPlaceRun" || command == "SltMaskSet" || command == "WinImage" ||
                   command == "MirelEffect" || command == "WeatherMask") {
            const std::string& name = arg(command == "MirelEffect" ? 1 : 0);
            if (name != "OFF" && !(command == "MirelEffect" && arg(0) != "ON")) {
                EXPECT_EQ(LoadPicture(name).loaded, 0) << Utf8(name);
            }
        } else if (command == "Mov" || command == "Add" || command == "Sub" || command == "Mul" ||
                   command == "Div" || command == "Mod" || command == "Inc" || command == "Dec" ||
                   command == "Rnd" || command == "SyncEnd") {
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

// The caption on each look of the screens' buttons, tabs and plates: the
// rectangle that a screen copies for that look holds the plate's colour and,
// inside it, a line of glyphs (many pixels of other colours, some of them
// anti-aliased edges or stroke pixels, on rows and columns well inside).
TEST_F(DemoGame, EveryLookOfTheScreensButtonsHasItsCaption) {
    const struct {
        const char* picture;
        int x, y, w, h;
    } looks[] = {
        // The title: the bands with their captions, the highlights normal and held.
        {"start_base_A.bmp", 40, 257, 240, 49}, {"start_base_A.bmp", 40, 457, 240, 49},
        {"start_base_C.bmp", 40, 407, 240, 49}, {"start_base_C.bmp", 40, 507, 240, 49},
        {"TITLE_PARTS.BMP", 896, 562, 240, 50}, {"TITLE_PARTS.BMP", 1136, 812, 240, 50},
        // The button bar: each button on the bar, hovered and held; the icons.
        {"WIN_PARTS.BMP", 40, 41, 88, 46}, {"WIN_PARTS.BMP", 664, 41, 88, 46},
        {"WIN_PARTS.BMP", 0, 134, 88, 46}, {"WIN_PARTS.BMP", 528, 180, 88, 46},
        {"WIN_PARTS.BMP", 0, 226, 96, 29}, {"WIN_PARTS.BMP", 480, 226, 96, 29},
        {"M_FRAME_A.BMP", 704, 130, 96, 29},
        // Save and load: the tabs' three looks, the title plates, the mark, back.
        {"data_base.bmp", 4, 455, 80, 35}, {"data_parts.bmp", 720, 0, 80, 35},
        {"data_parts.bmp", 720, 35, 80, 35}, {"data_parts.bmp", 80, 70, 80, 35},
        {"data_parts.bmp", 0, 105, 304, 56}, {"data_parts.bmp", 304, 105, 304, 56},
        {"data_parts.bmp", 608, 105, 120, 21}, {"data_parts.bmp", 584, 161, 104, 56},
        {"data_parts.bmp", 688, 161, 104, 56}, {"data_base.bmp", 692, 544, 104, 56},
        // Settings: labels and options on the base, the looks selected and hovered.
        {"sys_base.bmp", 480, 91, 90, 21}, {"sys_base.bmp", 480, 301, 90, 21},
        {"sys_base.bmp", 147, 534, 160, 19}, {"sys_base.bmp", 488, 534, 160, 19},
        {"sys_parts.bmp", 0, 0, 160, 19}, {"sys_parts.bmp", 160, 266, 160, 19},
        // The backlog's buttons on its veil and in both looks.
        {"LOG_BASE.BMP", 626, 155, 160, 29}, {"LOG_BASE.BMP", 626, 381, 160, 29},
        {"LOG_PARTS.BMP", 0, 0, 160, 29}, {"LOG_PARTS.BMP", 160, 174, 160, 29},
        // The training window: commands in both looks, the panels, the end button.
        {"コマンドA.BMP", 36, 5, 90, 14}, {"コマンドB.BMP", 36, 164, 90, 16},
        {"パラメータ.BMP", 4, 8, 70, 24}, {"灯里体力.BMP", 4, 41, 70, 24},
        {"調教終了A.BMP", 4, 4, 122, 28}, {"調教終了B.BMP", 4, 4, 122, 28},
        // The gallery's mode buttons and leave, in both looks; a tab; a track.
        {"mode_graph_base.bmp", 572, 544, 120, 56}, {"mode_graph_base.bmp", 692, 544, 104, 56},
        {"omake_parts.bmp", 0, 100, 120, 56}, {"omake_parts.bmp", 344, 156, 120, 56},
        {"omake_parts.bmp", 240, 100, 104, 56}, {"omake_parts.bmp", 0, 0, 64, 30},
        {"omake_parts.bmp", 56, 242, 56, 30}, {"mode_music_parts.bmp", 528, 0, 264, 35},
        // The extras list: a row in its looks and the back button.
        {"mode_extra_parts.bmp", 0, 28, 432, 28}, {"mode_extra_parts.bmp", 0, 224, 432, 28},
        {"mode_extra_parts.bmp", 120, 336, 120, 56}, {"mode_extra_base.bmp", 15, 544, 120, 56},
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(std::string(l.picture) + " at " + std::to_string(l.x) + "," + std::to_string(l.y));
        const std::string data = Entry(kPict, Sj(l.picture));
        CDIB dib;
        ASSERT_EQ(dib.LoadFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0);
        ASSERT_LE(l.x + l.w, dib.GetWidth());
        ASSERT_LE(l.y + l.h, dib.GetHeight());
        // The plate: the colour of the look's corner, just inside any frame.
        const uint8_t* corner = dib.GetRow(l.y + 2) + 3 * (l.x + 3);
        const CAlphaPlane* alpha = dib.HasAlpha() ? dib.GetAlphaPlane() : nullptr;
        const int cornerAlpha = alpha ? alpha->GetRow(l.y + 2)[l.x + 3] : 255;
        int ink = 0, left = l.w, right = -1, top = l.h, bottom = -1;
        for (int y = 0; y < l.h; ++y) {
            for (int x = 4; x < l.w - 4; ++x) {
                const uint8_t* p = dib.GetRow(l.y + y) + 3 * (l.x + x);
                const int a = alpha ? alpha->GetRow(l.y + y)[l.x + x] : 255;
                if (std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) +
                        std::abs(a - cornerAlpha) <
                    60)
                    continue;
                ++ink;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        EXPECT_GE(ink, 15) << "no caption";
        EXPECT_GE(right - left, 7) << "the caption is not a line of glyphs";
        EXPECT_GE(bottom - top, 6);
    }
}

// The leaves are drawn with pure green as their colour key: the ground of
// every frame is pure green, the leaf itself is not.
TEST_F(DemoGame, LeavesStandOnTheColourKey) {
    for (const char* name : {"sakura00.bmp", "sakura01.bmp", "sakura02.bmp", "midoriha00.bmp", "midoriha01.bmp",
                             "midoriha02.bmp", "chaha00.bmp", "chaha01.bmp", "chaha02.bmp"}) {
        SCOPED_TRACE(name);
        const std::string data = Entry(kPict, name);
        CDIB dib;
        ASSERT_EQ(dib.LoadFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0);
        const int h = dib.GetHeight();
        for (int y : {0, h - 1}) {
            const uint8_t* p = dib.GetRow(y) + 3 * (dib.GetWidth() - 1);
            EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{0, 255, 0}));
            p = dib.GetRow(y);
            EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{0, 255, 0}));
        }
        // The first frame's middle is the leaf.
        const uint8_t* leaf = dib.GetRow(h / 2) + 3 * (h / 2);
        EXPECT_NE(std::vector<uint8_t>(leaf, leaf + 3), (std::vector<uint8_t>{0, 255, 0}));
    }
}

// The opening movie fills the window as the game's movies do: the player
// draws a movie at its own size from the window's top left.
TEST_F(DemoGame, TheMovieHasTheWindowsSize) {
    const std::unique_ptr<host::Movie> movie = host::OpenMovie(Out("Movie/op.mkv"));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->Width(), 800);
    EXPECT_EQ(movie->Height(), 600);
    EXPECT_GE(movie->Duration(), 25'000'000);  // 100-ns units
}

// The movie is a picture, not a wash of colour: a sepia night scene whose
// frames have light and dark parts (the lamp lit in the dark sky) and
// change as it plays.
TEST_F(DemoGame, TheMovieShowsAMovingSepiaPicture) {
    const std::unique_ptr<host::Movie> movie = host::OpenMovie(Out("Movie/op.mkv"));
    ASSERT_NE(movie, nullptr);
    constexpr int kW = 800, kH = 600;
    auto frameAt = [&](int64_t time) {
        std::vector<uint32_t> px(kW * kH, 0);
        movie->Seek(time);
        EXPECT_TRUE(movie->Update(reinterpret_cast<uint8_t*>(px.data()), kW * 4, kW, kH, host::PresentFormat::Xrgb8888));
        return px;
    };
    auto light = [](uint32_t p) { return ((p >> 16 & 0xFF) * 3 + (p >> 8 & 0xFF) * 6 + (p & 0xFF)) / 10; };
    std::vector<std::vector<uint32_t>> frames;
    for (int64_t time : {8'000'000, 15'000'000, 22'000'000}) {
        SCOPED_TRACE(time);
        frames.push_back(frameAt(time));
        const std::vector<uint32_t>& px = frames.back();
        int dark = 0, bright = 0, toned = 0;
        for (uint32_t p : px) {
            dark += light(p) < 60;
            bright += light(p) > 140;
            const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            toned += r >= g && g >= b && r > b + 4;
        }
        EXPECT_GT(dark, kW * kH / 4);
        EXPECT_GT(bright, kW * kH / 200);
        EXPECT_GT(toned, kW * kH * 9 / 10) << "red over green over blue, as a sepia print";
        // The lamp at the top of the tower, against the night sky above the sea.
        EXPECT_GT(light(px[150 * kW + 616]), 120u);
        EXPECT_LT(light(px[250 * kW + 100]), 100u);
    }
    for (size_t i = 1; i < frames.size(); ++i) {
        int changed = 0;
        for (size_t p = 0; p < frames[i].size(); ++p)
            changed += std::abs(static_cast<int>(light(frames[i][p])) - static_cast<int>(light(frames[i - 1][p]))) > 24;
        EXPECT_GT(changed, kW * kH / 50) << "frames " << i - 1 << " and " << i;
    }
}

std::vector<std::string> ScriptNames(const CArchive& archive) {
    std::vector<std::string> names;
    for (const auto& [folded, e] : archive.GetEntries()) {
        const std::string name = e.szName;
        if (name.size() > 4 && name.ends_with(".txt")) names.push_back(name);
    }
    return names;
}

TEST_F(DemoGame, SpeakersAndInlinePicturesAreInTheirTables) {
    const std::vector<std::string> scripts = ScriptNames(*arcs[kScript]);
    EXPECT_GE(scripts.size(), 4u);
    EXPECT_TRUE(std::count(scripts.begin(), scripts.end(), "main.txt"));
    const std::set<std::string> icons = Column("iconlist.csv", true, 1);
    const std::set<std::string> speakers = Column("name.csv", true, 3);
    std::set<std::string> spoken, shown;
    for (const std::string& name : scripts) {
        SCOPED_TRACE(name);
        const std::string script = Entry(kScript, name);
        ASSERT_FALSE(script.empty());
        for (const std::string& n : Between(script, Sj("【"), Sj("】"))) {
            EXPECT_TRUE(speakers.count(n)) << Utf8(n);
            spoken.insert(n);
        }
        for (const std::string& n : Between(script, "{", "}")) {
            EXPECT_TRUE(icons.count(n)) << Utf8(n);
            shown.insert(n);
        }
        // Read-text flags count only "<KW>" written exactly so.
        for (const std::string& tag : Between(script, "<", ">")) {
            if (tag.size() == 2 && (tag[0] == 'k' || tag[0] == 'K') && (tag[1] == 'w' || tag[1] == 'W')) {
                EXPECT_EQ(tag, "KW");
            }
        }
    }
    EXPECT_EQ(spoken, speakers) << "every speaker of the table speaks";
    EXPECT_EQ(shown, icons) << "every inline picture is shown";
}

// The demo shows the whole script language: each keyword of the table appears
// as a command in one of its scripts, but for the drawing and object commands
// that the table names and nothing carries out.
TEST_F(DemoGame, ScriptsUseEveryKeywordThatDoesSomething) {
    std::set<const ScriptKeyword*> used;
    for (const std::string& name : ScriptNames(*arcs[kScript]))
        for (const std::string& tag : Between(Entry(kScript, name), "<", ">")) {
            const std::string command = tag.substr(0, tag.find(' '));
            if (const ScriptKeyword* k = FindScriptKeyword(command)) used.insert(k);
        }
    size_t count = 0;
    const ScriptKeyword* table = GetScriptKeywords(&count);
    for (size_t i = 0; i < count; ++i) {
        const std::string_view name = table[i].name;
        if (name.starts_with("Obj") || name == "RenderTarget" || name == "RenderInit" || name == "RenderCopy" ||
            name == "RenderFlip")
            continue;
        EXPECT_TRUE(used.count(&table[i])) << name << " appears in no script of the demo";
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
            // "x" marks an empty record: a cell that shows nothing (a missing
            // record would show as an open cell).
            if (x.arc == kPict && fields.size() == 2 && fields[1] == "x") continue;
            if (x.arc == kScript && fields.size() == 2 && fields[0] == "x") continue;
            if (x.arc == kPict) {
                // The first field is not used.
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

// The CG gallery shows two page buttons on each of its six tabs, whatever
// the table holds: every page of every tab has a group to open, each of its
// pictures one that the story shows (a picture it never shows stays locked
// for ever), and the page's thumbnail sheet has a picture in that group's
// cell (the sheet's cell is what the open cell shows).
TEST_F(DemoGame, EveryGalleryPageHoldsPicturesTheStoryShows) {
    // What the scene marks as seen: backgrounds, characters, the place
    // selection's map and the flip-book's frames.
    std::set<std::string> shown;
    for (const auto& [folded, e] : arcs[kScript]->GetEntries()) {
        const std::string name = e.szName;
        if (!name.ends_with(".txt")) continue;
        for (const std::string& tag : Between(Entry(kScript, name), "<", ">")) {
            const size_t space = tag.find(' ');
            if (space == std::string::npos) continue;
            const std::string command = tag.substr(0, space);
            const std::vector<std::string> args = Split(tag.substr(space + 1), ',');
            if ((command == "BgSet" || command == "SltPlaceRun") && !args.empty()) shown.insert(args[0]);
            if (command == "ChrSet" && args.size() > 1) shown.insert(args[1]);
        }
    }
    for (const auto& row : Rows("InstantChange.csv", false)) {
        const size_t eq = row[0].find('=');
        if (eq != std::string::npos && row.size() == 2 && !row[0].starts_with("//"))
            shown.insert(row[0].substr(eq + 1));
    }
    ASSERT_TRUE(shown.count("bg_minato.bmp"));

    CKeyValueFile table;
    ASSERT_TRUE(table.Load("extra_cg.csv", arcs[kScript].get()));
    const int count = std::atoi(table.Get("count").c_str());
    for (int tab = 0; tab < 6; ++tab) {
        for (int page = 0; page < 2; ++page) {
            const std::string sheetName = "cg_sum" + std::to_string(tab + 1) + "-" + std::to_string(page + 1) + ".bmp";
            SCOPED_TRACE(sheetName);
            const std::string data = Entry(kPict, sheetName);
            CDIB sheet;
            ASSERT_EQ(sheet.LoadFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0);
            ASSERT_EQ(sheet.GetWidth(), 480);
            ASSERT_EQ(sheet.GetHeight(), 360);
            int open = 0;
            for (int cell = 0; cell < 16; ++cell) {
                const int group = tab * 32 + page * 16 + cell;
                if (group >= count) break;
                const std::vector<std::string> fields = Split(table.Get("cg" + std::to_string(group)), ',');
                if (fields.size() < 2 || fields[1] == "x") continue;
                SCOPED_TRACE("group " + std::to_string(group));
                ++open;
                for (size_t k = 1; k < fields.size(); ++k)
                    EXPECT_TRUE(shown.count(fields[k] + ".bmp")) << Utf8(fields[k]) << " is never shown";
                // The cell's thumbnail: more than one colour in it.
                std::set<std::vector<uint8_t>> colours;
                for (int y = 0; y < 90; y += 3) {
                    const uint8_t* row = sheet.GetRow(90 * (cell / 4) + y) + 3 * 120 * (cell % 4);
                    for (int x = 0; x < 120; x += 3) colours.insert({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
                }
                EXPECT_GE(colours.size(), 4u) << "no thumbnail in the sheet's cell " << cell;
            }
            EXPECT_GE(open, 1) << "an empty page behind the page button";
        }
    }
}

// The gallery lays the tab's picture over the base at (376, 0) by its colour
// key, after the cells: what it draws left of x 536 and above the tabs
// (y 460) covers the cells' frames and thumbnails of the right column.
TEST_F(DemoGame, TheGallerysTabPicturesLeaveItsCellsFree) {
    int pictures = 0;
    for (const auto& [folded, e] : arcs[kPict]->GetEntries()) {
        const std::string name = e.szName;
        if (!name.starts_with("chara_change_")) continue;
        SCOPED_TRACE(name);
        ++pictures;
        const std::string data = Entry(kPict, name);
        CDIB dib;
        ASSERT_EQ(dib.LoadFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0);
        ASSERT_GE(dib.GetHeight(), 460);
        int covered = 0;
        for (int y = 0; y < 460; ++y) {
            const uint8_t* row = dib.GetRow(y);
            for (int x = 0; x < 536 - 376; ++x)
                covered += row[3 * x] != 0 || row[3 * x + 1] != 255 || row[3 * x + 2] != 0;
        }
        EXPECT_EQ(covered, 0);
    }
    EXPECT_GE(pictures, 6);
}

// The extras list has four rows whatever the table holds; a row without a
// sound plays nothing, and hovering or pressing it shows nothing either: its
// looks in the parts are the colour key.
TEST_F(DemoGame, TheExtrasListsRowsWithoutASoundShowNoLook) {
    CKeyValueFile table;
    ASSERT_TRUE(table.Load("extra_ext.csv", arcs[kScript].get()));
    const int count = std::atoi(table.Get("count").c_str());
    ASSERT_GE(count, 1);
    const std::string data = Entry(kPict, "mode_extra_parts.bmp");
    CDIB parts;
    ASSERT_EQ(parts.LoadFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0);
    ASSERT_GE(parts.GetWidth(), 432);
    for (int row = 0; row < 4; ++row) {
        for (int look : {0, 112, 224}) {
            SCOPED_TRACE("row " + std::to_string(row) + ", look at " + std::to_string(look));
            int key = 0;
            for (int y = look + 28 * row; y < look + 28 * row + 28; ++y) {
                const uint8_t* p = parts.GetRow(y);
                for (int x = 0; x < 432; ++x) key += p[3 * x] == 0 && p[3 * x + 1] == 255 && p[3 * x + 2] == 0;
            }
            if (row < count) {
                EXPECT_EQ(key, 0) << "a sound's row has holes in its look";
            } else {
                EXPECT_EQ(key, 432 * 28) << "a row without a sound shows a look";
            }
        }
    }
}

// The music room's 22 rows, likewise: a hovered row without a track is
// copied plainly from the parts (no key), so its looks there are the base.
TEST_F(DemoGame, TheMusicRoomsRowsWithoutATrackShowNoLook) {
    CKeyValueFile table;
    ASSERT_TRUE(table.Load("extra_bgm.csv", arcs[kScript].get()));
    const int count = std::atoi(table.Get("count").c_str());
    ASSERT_GE(count, 1);
    ASSERT_LT(count, 22);
    CDIB parts, base;
    for (auto [dib, name] : {std::pair{&parts, "mode_music_parts.bmp"}, std::pair{&base, "mode_music_base.bmp"}}) {
        const std::string data = Entry(kPict, name);
        ASSERT_EQ(dib->LoadFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0) << name;
    }
    ASSERT_GE(parts.GetWidth(), 792);
    ASSERT_GE(parts.GetHeight(), 770);
    for (int track = count; track < 22; ++track) {
        const int bx = 124 + 294 * (track / 11), by = 101 + 35 * (track % 11);
        for (int sx : {0, 264}) {
            SCOPED_TRACE("track " + std::to_string(track) + ", look at " + std::to_string(sx));
            int differ = 0;
            for (int y = 0; y < 35; ++y) {
                const uint8_t* p = parts.GetRow(35 * track + y) + 3 * sx;
                const uint8_t* q = base.GetRow(by + y) + 3 * bx;
                for (int x = 0; x < 3 * 264; ++x) differ += p[x] != q[x];
            }
            EXPECT_EQ(differ, 0) << "a row without a track shows a look";
        }
    }
}

// The game system reads num.csv and plays the story from main.txt through its
// scripts to an ending's return to the title, once taking the first offer of
// every choice, mask choice and place selection, once the last, once the
// middle one, and once the last again with the other ending already seen; no
// command fails and no box comes up. The scene's part of a pick is done here: the
// jump, with a return point for the picks that ask for one, and the places,
// which only the scene records, are noted from the commands that add them.
TEST_F(DemoGame, TheStoryRunsToItsEndByFirstAndByLastPicks) {
    const auto rows = Rows("num.csv", true);
    std::map<std::string, int> used;
    // The first offers take the lighthouse road: up the tower, the keeper's
    // tale, the harbour, the training day and Akari's ending. The last ones
    // leave the lighthouse early for the shrine road and Nanami's ending. The
    // middle ones hear the tale without the walk together and meet Nanami at
    // the shrine on the way to Akari's ending.
    for (const int road : {0, 1, 2, 3}) {
        const bool first = road == 0;
        const bool shrine = road == 1 || road == 3;
        SCOPED_TRACE(road == 0 ? "first picks" : road == 1 ? "last picks" : road == 2 ? "middle picks"
                                                                                       : "last picks after Akari's ending");
        const auto pickOf = [road](size_t count) { return road == 0 ? 0 : road == 2 ? count / 2 : count - 1; };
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
        // The other ending seen on an earlier run (the "g_" variables stay).
        if (road == 3) vars.SetValue("g_end_flg", 1);

        auto pickJump = [&](std::string_view script, std::string_view label, bool withReturn) {
            if (withReturn) {
                const int32_t depth = state.nCallDepth;
                ASSERT_GE(depth, 0);
                ASSERT_LT(depth + 1, kCallStackEntries);
                std::memset(state.szCallScript[depth], 0, sizeof state.szCallScript[depth]);
                std::memcpy(state.szCallScript[depth], state.szScript, strnlen(state.szScript, sizeof state.szScript));
                state.nCallStatement[depth] = state.nStatement;
                state.nCallDepth = depth + 1;
            }
            if (!script.empty()) {
                ASSERT_EQ(system.LoadScript(state, std::string(script)), 1);
            }
            ASSERT_EQ(system.JumpToLabel(state, std::string(label)), 1) << Utf8(std::string(label));
        };
        struct Place {
            std::string label, script;
            bool withReturn = false;
        };
        std::map<int32_t, Place> places;

        // What the scene would do with the commands, as far as the script
        // alone decides it: slots left out of ChrSetPry are not drawn; Snow
        // and Leaf reset the wind; a scroll moves the shown picture only.
        std::set<int32_t> hidden;
        bool weather = false;
        int32_t viewX = 0, viewY = 0;
        std::optional<std::pair<int32_t, int32_t>> scrolledTo;

        const CScriptTable& labels = system.GetScriptSource().GetLabels();
        std::set<std::string> scripts;
        int picks = 0, pages = 0, spoken = 0, rubies = 0, maxDepth = 0;
        bool ended = false;
        for (int step = 0; step < 20000 && !ended; ++step) {
            scripts.insert(state.szScript);
            const int32_t at = state.nStatement;
            const LineResult r = system.StepLine(state);
            std::string_view text;
            int32_t line = 0;
            system.GetScriptSource().GetStatement(at, &text, &line);
            SCOPED_TRACE(Utf8(std::string(text)) + " (" + state.szScript + " line " + std::to_string(line) + ")");
            const std::string& command = system.GetCommandNameText();
            auto arg = [&](int k) { return system.GetArgumentText(k); };
            ASSERT_NE(r, kLineFailed);
            if (command != "If") {
                EXPECT_NE(r, kLineNext) << "no such command";
            }
            CheckNames(system, labels);
            ++used[command];
            maxDepth = std::max(maxDepth, static_cast<int>(state.nCallDepth));
            if (command == "SltPlaceAdd" || command == "SltPlaceAddR")
                places[system.EvalOperand(arg(0))] = {arg(3), arg(4), command == "SltPlaceAddR"};
            if (command == "SltPlaceDel") {
                if (arg(0) == "ALL")
                    places.clear();
                else
                    places.erase(system.EvalOperand(arg(0)));
            }
            if (command == "ChrSetPry") {
                hidden = {0, 1, 2, 3, 4};
                for (int k = 0; k < 5; ++k) hidden.erase(system.EvalOperand(arg(k)));
            }
            if (command == "ChrSet") {
                EXPECT_EQ(hidden.count(system.EvalOperand(arg(0))), 0u) << "a slot ChrSetPry does not draw";
            }
            if ((command == "Snow" || command == "Leaf") && arg(0) == "ON") weather = true;
            if ((command == "Snow" || command == "Leaf") && arg(0) == "OFF") weather = false;
            if (command == "WindDirection") {
                EXPECT_TRUE(weather) << "the weather's start resets the wind given before it";
                // A sideways wind of 1 or more carries a flake across the box
                // in one update: the flakes stay pinned at its edge.
                EXPECT_EQ(system.EvalOperand(arg(0)), 0);
                EXPECT_EQ(system.EvalOperand(arg(2)), 0);
            }
            if (command == "BgSetXY") viewX = system.EvalOperand(arg(0)), viewY = system.EvalOperand(arg(1));
            if (command == "BgSet") scrolledTo.reset();
            if (command == "UpDate") {
                if (scrolledTo && arg(0) != "Scroll") {
                    EXPECT_EQ(std::make_pair(viewX, viewY), *scrolledTo)
                        << "the next picture shows the background where the scroll began";
                    scrolledTo.reset();
                }
                if (arg(0) == "Scroll") scrolledTo = {system.EvalOperand(arg(3)), system.EvalOperand(arg(4))};
            }
            if (r == kLineWaitClick) {
                // The pages as the window would show them at each click.
                const MessagePage& page = state.pages[state.nCurrentWindow];
                ++pages;
                if (page.szSpeaker[0]) ++spoken;
                rubies += page.nRubyCount;
            }
            if (r == kLineChoice) {
                // The scene empties the page for the choices but draws the
                // speaker's plate only at a page's end: a speaker left on the
                // page would stand over the empty window beneath them.
                EXPECT_EQ(state.pages[state.nCurrentWindow].szSpeaker[0], '\0')
                    << "the speaker's name stays over the choices' empty window";
                std::vector<const ChoiceEntry*> offered;
                for (const ChoiceEntry& c : state.choices)
                    if (c.szText[0] && !c.nDisabled) offered.push_back(&c);
                ASSERT_FALSE(offered.empty());
                const ChoiceEntry& c = *offered[pickOf(offered.size())];
                pickJump(FieldText(c.szScript), FieldText(c.szLabel), c.nWithReturn == 1);
                ++picks;
            }
            if (r == kLineMaskChoice) {
                std::vector<const ChoiceEntry*> offered;
                for (const ChoiceEntry& c : state.maskChoices)
                    if (c.nKind == 1) offered.push_back(&c);
                ASSERT_GE(offered.size(), 2u);
                pickJump({}, FieldText(offered[pickOf(offered.size())]->szLabel), false);
                ++picks;
            }
            if (r == kLinePlaceChoice) {
                ASSERT_GE(places.size(), 2u);
                const Place& p = std::next(places.begin(), static_cast<ptrdiff_t>(pickOf(places.size())))->second;
                pickJump(p.script, p.label, p.withReturn);
                ++picks;
            }
            ASSERT_NE(r, kLineEndMark) << "the story ends by returning to the title";
            ended = command == "TitleReturn";
        }
        EXPECT_TRUE(ended);
        if (shrine) {
            EXPECT_EQ(scripts, (std::set<std::string>{"main.txt", "toudai.txt", "kaerimichi.txt", "yoimiya.txt"}));
        } else {
            EXPECT_EQ(scripts, (std::set<std::string>{"main.txt", "toudai.txt", "mukashi.txt", "ending.txt"}));
        }
        EXPECT_GE(picks, first ? 5 : 3);
        // Only the way up the tower comes back to where it was chosen.
        if (!shrine) {
            EXPECT_GE(maxDepth, 1);
        }
        EXPECT_EQ(vars.GetValue(Sj("好感度")), first ? 1 : 0);  // the first choice raises it
        EXPECT_EQ(vars.GetValue(Sj("昔話を聞いた")), shrine ? 0 : 1);
        EXPECT_EQ(vars.GetValue("g_clear_flg"), 1);
        EXPECT_EQ(vars.GetValue("g_end_flg"), shrine && road != 3 ? 0 : 1);
        EXPECT_EQ(vars.GetValue("g_end2_flg"), shrine ? 1 : 0);
        // Each ending opens its heroine's pair of pictures; the rest, which
        // opens the extras list, comes with the second of the two endings.
        EXPECT_EQ(vars.GetValue("g_ev_akr_2"), shrine ? 0 : 1);
        EXPECT_EQ(vars.GetValue("g_ev_min_2"), shrine ? 1 : 0);
        EXPECT_EQ(vars.GetValue("g_ev_yui_2"), road == 3 ? 1 : 0);
        EXPECT_EQ(state.nCallDepth, 0);
        EXPECT_GE(pages, 20);
        EXPECT_GE(spoken, 8);
        EXPECT_EQ(rubies, 1);
        EXPECT_TRUE(boxes.empty()) << Utf8(boxes.front().text);
        boxes.clear();
    }
    EXPECT_GT(used[Sj("名前")], 0);  // speaker lines
}

// A story and every scene replay begin with a new game, which keeps the
// number of the window the last story wrote into (the keeper's tale has a page
// in the top window), shows no window frame and no icons. Each script a game
// can begin with writes its first page into the lower window, with its frame,
// the icons and the wait icon shown: else that page and every later one stay
// invisible, or stand bare over the picture.
TEST_F(DemoGame, EveryScriptAGameBeginsWithShowsItsFirstPageInTheLowerWindow) {
    std::set<std::string> starts = {"main.txt"};
    for (const auto& row : Rows("extra_mem.csv", false)) {
        const size_t eq = row[0].find('=');
        if (!row[0].starts_with("mem") || eq == std::string::npos) continue;
        const std::string script = row[0].substr(eq + 1);
        if (script != "x") starts.insert(script + ".txt");
    }
    EXPECT_GE(starts.size(), 4u);
    int shown = 0;
    for (const std::string& script : starts) {
        SCOPED_TRACE(script);
        testsupport::TempDir base;
        CGameSystem system;
        GameState* story = NewStory(system, base);
        ASSERT_NE(story, nullptr);
        GameState& state = *story;
        // What the tale's top-window page leaves behind, then the new game.
        state.nCurrentWindow = 1;
        state.nSystemIcons = 0;
        state.nWaitIcon = 0;
        ASSERT_EQ(system.ResetGameState(state), 1);
        ASSERT_EQ(system.LoadScript(state, script), 1);
        bool icons = false;
        for (int step = 0; step < 2000; ++step) {
            const LineResult r = system.StepLine(state);
            ASSERT_NE(r, kLineFailed);
            const std::string& command = system.GetCommandNameText();
            if (command == "SystemIcon") icons = system.GetArgumentText(0) == "ON";
            if (r == kLineWaitClick) {
                EXPECT_EQ(state.nCurrentWindow, 0);
                EXPECT_EQ(state.frames[0].nShown, 1) << "the page stands without its window";
                EXPECT_TRUE(icons) << "the window has no icons";
                EXPECT_EQ(state.nWaitIcon, 1);
                ++shown;
                break;
            }
            if (r == kLineEndMark || command == "TitleReturn" || r == kLineChoice) break;
        }
    }
    // The training day's replay has no page of its own.
    EXPECT_EQ(shown, static_cast<int>(starts.size()) - 1);
}

// A scene replay, started at its first line, runs until the player has a
// choice to make (the story's test takes the picks from there) or to where
// the gallery takes the player back: the script's end or a return to the
// title (a "Return" with nothing to return to is one) in the same script,
// never into a jump the replay cannot make.
TEST_F(DemoGame, EveryReplayRunsFromItsFirstLineToItsEndOrAChoice) {
    int replays = 0, ended = 0;
    for (const auto& row : Rows("extra_mem.csv", false)) {
        const size_t eq = row[0].find('=');
        if (!row[0].starts_with("mem") || eq == std::string::npos) continue;
        const std::string name = row[0].substr(eq + 1);
        if (name == "x") continue;
        const std::string script = name + ".txt";
        SCOPED_TRACE(script);
        ++replays;
        testsupport::TempDir base;
        CGameSystem system;
        GameState* story = NewStory(system, base);
        ASSERT_NE(story, nullptr);
        GameState& state = *story;
        ASSERT_EQ(system.ResetGameState(state), 1);
        ASSERT_EQ(system.LoadScript(state, script), 1);
        bool done = false;
        for (int step = 0; step < 5000 && !done; ++step) {
            const LineResult r = system.StepLine(state);
            ASSERT_NE(r, kLineFailed);
            if (r == kLineChoice || r == kLineMaskChoice || r == kLinePlaceChoice) break;
            done = r == kLineEndMark || system.GetCommandNameText() == "TitleReturn";
        }
        if (!done) continue;
        ++ended;
        EXPECT_STREQ(state.szScript, script.c_str()) << "the replay ran on into another script";
    }
    EXPECT_GE(replays, 5);
    EXPECT_GE(ended, 4);
}

}  // namespace
