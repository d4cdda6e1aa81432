// The message window and the choices window drawn from the demo's own
// pictures, tables and text, on the host's fonts, over its first scene. The
// frames are written as BMP files into test-output/message-window/ (below the
// test's working folder, or below $TOV_TEST_OUTPUT) for a person to look at:
//   page.bmp     the harbour, Akari, the window frame, the speaker's name
//                plate and a typed page with ruby and an inline star;
//   choices.bmp  the same page with the choices window of three rows over
//                it, the middle row hovered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "game/game_system.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/files/archive.h"
#include "platform/files/scramble_keys.h"
#include "support/bmp_writer.h"
#include "support/cp932.h"
#include "support/recorders.h"
#include "support/draw_fixture.h"
#include "support/game_stage.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "text/message_page.h"
#include "text/select.h"
#include "text/text_drawing.h"
#include "text/text_layer.h"
#include "text/text_renderer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Sj;

fs::path OutputFolder() { return testsupport::TestOutputFolder("message-window"); }

bool WriteFrame(CDirectDrawSurface& s, const fs::path& path) {
    return testsupport::WriteBmpFile(testsupport::CapturePicture(s), path);
}

class DemoMessageWindow : public ::testing::Test, public testsupport::GameStage {
protected:
    static void SetUpTestSuite() {
        s_out = std::make_unique<testsupport::TempDir>();
        testsupport::TempDir scratch;
        const std::string tools = fs::path(TOV_DEMO_TOOL).parent_path().string();
        s_built = testsupport::RunTool("bash", {TOV_SOURCE_DIR "/scripts/build-demo.sh", s_out->Path()},
                                       scratch.Path(), {"TOV_TOOLS_DIR=" + tools})
                      .ok;
    }
    static void TearDownTestSuite() { s_out.reset(); }

    // The game stood up on the demo's scripts and pictures, its text drawn
    // with the player's default settings and the host's fonts.
    void SetUp() override {
        ASSERT_TRUE(s_built);
        StandUp(kPixelFormat8888, false);
        ASSERT_FALSE(HasFatalFailure());
        for (auto [arc, name] : {std::pair{&script, "Script.arc"}, {&pictures, "Pict.arc"},
                                 {app->GetPictureArchive(), "Pict.arc"}}) {
            arc->SetKey(kDefaultArchiveKey);
            ASSERT_EQ(arc->Open(Sj(s_out->Path() + "/" + name)), 1) << name;
        }
        system = app->GetGameSystem();
        system->SetScriptArchive(&script);
        ASSERT_EQ(system->LoadIconListCsv("iconlist.csv"), 1);
        SystemSettings& s = system->GetSystemData().GetSettings();
        system->GetSystemData().SetDefaults(s, 0);
        s.nAntiAlias = s.nEdge = s.nShadow = 1;
        app->GetTextRenderer()->Init();
    }

    // Draws a picture of the archive at (x, y), through its alpha when it
    // has one, as the scene's layers are drawn.
    void Put(CDirectDrawSurface& back, const char* name, int x, int y) {
        CDirectDrawSurface p;
        ASSERT_EQ(p.Load(name, &pictures), 0) << name;
        back.Blt(x, y, p.GetWidth(), p.GetHeight(), &p, 0, 0, p.HasAlpha() ? 2 : 0);
    }

    static inline std::unique_ptr<testsupport::TempDir> s_out;
    static inline bool s_built = false;
    CArchive script, pictures;
    CGameSystem* system = nullptr;
};

TEST_F(DemoMessageWindow, PageAndChoicesOverTheFirstScene) {
    // The page as the script's lines leave it, with the style of a new game.
    MessageStyle style{};
    style.red = style.green = style.blue = 255;
    style.nFontWidth = style.nFontHeight = 22;
    MessagePage page;
    ClearMessagePage(page);
    std::strcpy(page.szSpeaker, Sj("灯里").c_str());
    const RECT bounds{0, 0, 800, 600};
    system->AppendText(page, page.nCharCount, style, Sj("「わたしは灯里。").c_str(), bounds);
    system->AppendText(page, page.nCharCount, style, "\n", bounds);
    system->AppendText(page, page.nCharCount, style, Sj("おじいちゃんがあの灯台の").c_str(), bounds);
    RubyEntry& ruby = page.ruby[page.nRubyCount++];
    ruby.nFirstCell = page.nCharCount;
    std::strcpy(ruby.szRuby, Sj("とうだいもり").c_str());
    ruby.nBaseLength = 6;
    system->AppendText(page, page.nCharCount, style, Sj("灯台守").c_str(), bounds);
    system->AppendText(page, page.nCharCount, style, Sj("なの」").c_str(), bounds);
    system->AppendText(page, page.nCharCount, style, "\n", bounds);
    system->AppendText(page, page.nCharCount, style, Sj("「ほら、見て。一番星{星}が出てる」").c_str(), bounds);
    ASSERT_EQ(page.nRubyGlyphCount, 6);

    CDirectDrawSurface back;
    ASSERT_EQ(back.Create(800, 600, DDSCAPS_SYSTEMMEMORY), 0);
    Put(back, "bg_minato.bmp", 0, 0);
    Put(back, "chr_akari.bmp", 220, 40);
    Put(back, "M_FRAME_A.BMP", 0, 429);
    const testsupport::RawImage scene = testsupport::Snapshot(back);

    // Name plate and text area as a new game makes them; the page typed out.
    CDirectDrawSurface plate, area;
    ASSERT_EQ(plate.Create(200, 50, DDSCAPS_SYSTEMMEMORY), 0);
    ASSERT_EQ(area.Create(800, 600, DDSCAPS_SYSTEMMEMORY), 0);
    DrawTextString22(&plate, page.szSpeaker, 0, 0, 255, 255, 255, 1);
    CTextLayer text;
    ASSERT_EQ(text.SetTarget(&area), 1);
    text.DrawPage(page, 0, 0, 1);
    for (int i = 0; i < page.nCharCount; ++i) {
        const MessageChar& c = page.cells[i];
        text.GetLayer().BlitWithEffect(0, 1, c.nX, c.nY, c.nWidth, c.nHeight + 2);
    }
    for (int i = 0; i < page.nRubyGlyphCount; ++i) {
        const MessageChar& g = page.rubyGlyphs[i];
        text.GetLayer().BlitWithEffect(0, 1, g.nX, g.nY, g.nWidth + 2, g.nHeight + 2);
    }
    back.Blt(60, 450, 200, 50, &plate, 0, 0, 2);
    back.Blt(114, 482, 800, 600, &area, 0, 0, 2);
    EXPECT_TRUE(WriteFrame(back, OutputFolder() / "page.bmp"));

    // Text, ruby and the star stand where the layout put them.
    auto changed = [&](int x, int y, int w, int h) {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) n += testsupport::GetRaw(back, i, j) != scene.Get(i, j);
        return n;
    };
    EXPECT_GT(changed(60, 450, 48, 24), 20);                               // the speaker's name
    EXPECT_GT(changed(114, 491, 22 * 8, 22), 100);                         // line 0
    const MessageChar& base = page.cells[page.ruby[0].nFirstCell];
    EXPECT_GT(changed(114 + base.nX, 482 + base.nY - 9, 66, 9), 10);       // the ruby over 灯台守
    const MessageChar* star = nullptr;
    for (int i = 0; i < page.nCharCount; ++i)
        if (page.cells[i].bPicture) star = &page.cells[i];
    ASSERT_NE(star, nullptr);
    ASSERT_NE(star->nPictureIndex, 255);
    const testsupport::Rgb starPixel = testsupport::RgbAt(back, 114 + star->nX + 11, 482 + star->nY + 11);
    // The middle of the star picture (#ffd84a), through two alpha blends.
    EXPECT_NEAR(starPixel.r, 0xFF, 3);
    EXPECT_NEAR(starPixel.g, 0xD8, 3);
    EXPECT_NEAR(starPixel.b, 0x4A, 3);
    EXPECT_GT(changed(114, 482 + 9 + 2 * 31, 22 * 10, 22), 100);          // line 2

    // The choices window with three rows, the middle one hovered.
    auto state = std::make_unique<GameState>();
    std::memset(state.get(), 0, sizeof *state);
    CSelect select;
    select.SetPictureArchive(&pictures);
    select.LoadBase();
    const char* rows[] = {"「うん、行ってみたい」", "「今日はもう遅いから、また今度」", "灯台の話をもっと聞く"};
    for (int k = 0; k < 3; ++k) select.AddChoice(k, 800, 600, 452, 0, 2, Sj(rows[k]), k);
    const testsupport::RawImage before = testsupport::Snapshot(back);
    EXPECT_EQ(select.Draw(&back, 1, 0), 1);
    EXPECT_TRUE(WriteFrame(back, OutputFolder() / "choices.bmp"));
    int window = 0, text1 = 0;
    for (int y = 172; y < 396; ++y)
        for (int x = 0; x < 800; ++x) window += testsupport::GetRaw(back, x, y) != before.Get(x, y);
    for (int x = 400 - 30 * 11 / 2; x < 400 + 30 * 11 / 2; ++x)
        text1 += testsupport::GetRaw(back, x, 269 + 4 + 11) == 0xFFFFFFu;
    EXPECT_GT(window, 100000);
    EXPECT_GT(text1, 5);
    RECT r;
    EXPECT_EQ(select.HitTest(400, 280, &r, *state), 1);
}

}  // namespace
