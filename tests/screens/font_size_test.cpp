// Font sizes from a script and from a save on the fake window: a script's
// size past what the glyph renderer draws is held to the largest it draws,
// so the page still shows its text; a save holding such a size is refused
// whole through the load screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/data/system_data.h"
#include "game/scene/game_main.h"
#include "host/system/files.h"
#include "host/text/sj_literal.h"
#include "screen_app.h"
#include "screens/save_load_screen.h"
#include "text/text_renderer.h"
#include "work_surfaces.h"

namespace {

using testsupport::Rgb;

// Runs a short story with a font size far beyond the renderer's limit, set once by the script and
// once by an edited save file. The fixture starts the story on a plain background and counts the
// pixels that differ from it, which shows whether text was drawn. The script's size must come out
// clamped to the limit, while the save holding such a size must leave the running state as it was.
// A second save, exactly at the limit, must load and go on drawing.
constexpr Rgb kBackground{0, 0, 96};

class FontSizeTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        pictures.Add("bg.bmp", testsupport::SolidBmp(800, 600, kBackground));
        pictures.Add("data_base.bmp", testsupport::SolidBmp(800, 600, Rgb{200, 200, 200}));
        pictures.Add("data_parts.bmp", testsupport::SolidBmp(800, 345, Rgb{0, 0, 200}));
        scripts.Add("num.csv", "name,init,min,max\r\n");
    }
    void StartStory(const char* name) {
        testsupport::MakeWorkSurfaces(app);
        CGameSystem* system = app->GetGameSystem();
        system->SetInstallFolder(temp.Path() + "/");
        system->SetBaseFolder(1);
        // Set before NewGame so that the story runs with this speed from its first page.
        system->GetSystemData().GetSettings().nTextSpeed = 0;
        app->GetGameMain()->NewGame(name);
        app->GetGameMain()->Start();
        Frames(20);
        // Drops whatever boxes the start raised, so a test sees only those from its own steps.
        boxes.clear();
    }
    // Pixels of the back buffer that are neither the background nor black,
    // the text's shadow: the text.
    int TextPixels(int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const Rgb c = At(x, y);
                // Both colours are matched exactly, so a blended pixel at a glyph's edge counts as
                // text too.
                n += !(c == kBackground) && !(c == Rgb{0, 0, 0});
            }
        return n;
    }
};

TEST_F(FontSizeTest, AScriptsHugeFontDrawsAtTheLargestSize) {
    // 2147483625 is 22 below the largest 32-bit int, so adding 23 or more to it unclamped would
    // overflow.
    scripts.Add("main.txt", u8"<BgSet bg.bmp>\r\n<UpDate>\r\n<WinFontSize 2147483625,2147483625>\r\n"
                            u8"あ<KW>\r\n"_sj);
    RunWith([&] {
        StartStory("main.txt");
        const MessageStyle& style = app->GetGameSystem()->GetSystemData().GetState()->styles[0];
        EXPECT_EQ(style.nFontWidth, CTextRenderer::kMaxCellWidth);
        EXPECT_EQ(style.nFontHeight, CTextRenderer::kMaxCellHeight);
        const int all = TextPixels(0, 0, 800, 600);
        EXPECT_GT(all, 2000) << "one character of " << CTextRenderer::kMaxCellHeight << " pixels shows";
    });
}

TEST_F(FontSizeTest, ASavedHugeFontIsRefusedWholeByTheLoadScreen) {
    scripts.Add("main.txt", u8"<BgSet bg.bmp>\r\n<UpDate>\r\nあ<KW>\r\nい<KW>\r\nう<KW>\r\n"_sj);
    RunWith([&] {
        StartStory("main.txt");
        CSaveLoadScreen* screen = app->GetSaveLoadScreen();
        CTaskWaitLink waiter;
        auto open = [&](int mode) {
            screen->Open(Back(), mode);
            // The waiter is declared outside the lambda, so it outlives the call and stays valid
            // while the screen is linked to it.
            screen->m_WaitLink.SetWaiter(&waiter);
            for (int i = 0; i < 100; ++i) {
                if (screen->GetState() == CSaveLoadScreen::kBrowsing && !screen->m_WaitLink.IsBlocked()) return;
                Frame(20);
            }
            FAIL() << "the screen did not come to browsing";
        };
        auto clickSlot = [&](int j) {
            // Rows are 95 pixels apart: slot 0 is clicked at y 110 and slot 1 at y 205.
            Click(400, 64 + 95 * j + 46);
            Frames(3, 20);
        };
        open(CSaveLoadScreen::kSave);
        // Saving through the screen gives both files a genuine header and size, so the height
        // patched in below is the only thing that sets them apart from ordinary saves.
        clickSlot(0);
        clickSlot(1);
        screen->Close();
        Frames(60, 20);

        // Slot 1 gets a font height of 0x7FFFFFFF in window 0, slot 2 the
        // largest the renderer draws.
        CSystemData& data = app->GetGameSystem()->GetSystemData();
        const std::string folder = temp.Path() + "/save/";
        // File names count from 1 and clickSlot from 0: File1.sav, with the oversized height, is
        // clickSlot(0), and File2.sav is clickSlot(1).
        for (auto [slot, height] : {std::pair{1, 0x7FFFFFFF}, std::pair{2, CTextRenderer::kMaxCellHeight}}) {
            const std::string path = folder + "File" + std::to_string(slot) + ".sav";
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(host::ReadWholeHostFile(path, bytes));
            ASSERT_EQ(bytes.size(), kSaveFileSize);
            uint8_t* body = bytes.data() + sizeof(SaveHeader);
            // The body is stored scrambled. Mode 1 turns it into a plain GameState in place, and
            // mode 0 with the same key turns it back after the edit; the header before it is left
            // alone.
            CSystemData::Scramble(1, data.GetSaveKey(), body, kSaveBodySize);
            reinterpret_cast<GameState*>(body)->styles[0].nFontHeight = height;
            CSystemData::Scramble(0, data.GetSaveKey(), body, kSaveBodySize);
            ASSERT_TRUE(host::WriteWholeHostFile(path, bytes.data(), bytes.size()));
        }
        // Taken before the load, to compare with the state after the refusal.
        const int32_t statement = data.GetState()->nStatement;

        boxes.clear();
        open(CSaveLoadScreen::kLoad);
        clickSlot(0);
        Frames(10, 20);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, std::string(u8"ロードに失敗しました"_sj));
        EXPECT_FALSE(screen->IsLoaded());
        // 22 is the height the story already had, as this script sets no font size; 0x7FFFFFFF
        // here would mean part of the save had been copied in.
        EXPECT_EQ(data.GetState()->styles[0].nFontHeight, 22);
        EXPECT_EQ(data.GetState()->nStatement, statement);

        boxes.clear();
        // The refused load leaves the screen open, so the second slot is clicked without opening
        // it again.
        clickSlot(1);
        EXPECT_TRUE(screen->IsLoaded());
        Frames(60, 20);
        // The limit itself is a valid size, and it arrives unchanged.
        EXPECT_EQ(data.GetState()->styles[0].nFontHeight, CTextRenderer::kMaxCellHeight);
        // The page goes on with cells of that height, and its text shows.
        app->GetGameMain()->RequestAdvance();
        Frames(20);
        EXPECT_GT(TextPixels(0, 0, 800, 600), 1000);
    });
}

}  // namespace
