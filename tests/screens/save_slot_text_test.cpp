// The texts of a save slot stay inside the slot: a message line or a date
// longer than the slot is cut at its right edge, and a message has at most
// three lines, whatever a save file's header holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/system_data.h"
#include "game/scene/game_main.h"
#include "host/system/files.h"
#include "screen_app.h"
#include "screens/save_load_screen.h"
#include "work_surfaces.h"

namespace {

using testsupport::Colour;

constexpr Colour kBase{200, 200, 200};
// Slot 0 of a page, and the slot's box.
constexpr int kSlotLeft = 113, kSlotTop = 64, kSlotRight = 113 + 584, kSlotBottom = 64 + 92;

class SaveSlotTextTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        pictures.Add("data_base.bmp", testsupport::Solid(800, 600, kBase));
        pictures.Add("data_parts.bmp", testsupport::Solid(800, 345, Colour{0, 0, 200}));
        scripts.Add("num.csv", "name,init,min,max\r\n");
        scripts.Add("main.txt", "\x82\xA0<KW>\r\n");
    }
    CSaveLoadScreen* Screen() { return app->GetSaveLoadScreen(); }
    void Browse(int mode) {
        Screen()->Open(Back(), mode);
        Screen()->m_WaitLink.SetWaiter(&waiter);
        for (int i = 0; i < 100; ++i) {
            if (Screen()->GetState() == CSaveLoadScreen::kBrowsing && !Screen()->m_WaitLink.IsBlocked()) return;
            Frame(20);
        }
        FAIL() << "the screen did not come to browsing";
    }
    // A save in slot 1 of a running story.
    void SaveIntoSlotOne() {
        testsupport::MakeWorkSurfaces(app);
        CGameSystem* system = app->GetGameSystem();
        system->SetInstallFolder(temp.Path() + "/");
        system->SetBaseFolder(1);
        app->GetGameMain()->NewGame("main.txt");
        app->GetGameMain()->Start();
        Frames(10);
        system->GetSystemData().WriteReadFlags();
        Browse(CSaveLoadScreen::kSave);
        Click(400, kSlotTop + 46);
        Frames(3, 20);
        Screen()->Close();
        Frames(60, 20);
        boxes.clear();
    }
    // Slot 1's header then holds the message and the date given.
    void SetHeader(const std::string& message, int32_t dateValue) {
        const std::string path = temp.Path() + "/save/File1.sav";
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(host::ReadWholeHostFile(path, bytes));
        ASSERT_EQ(bytes.size(), kSaveFileSize);
        SaveHeader* h = reinterpret_cast<SaveHeader*>(bytes.data());
        std::memset(h->szMessage, 0, sizeof h->szMessage);
        std::memcpy(h->szMessage, message.data(), std::min(message.size(), sizeof h->szMessage - 1));
        for (int32_t& v : h->nDate) v = dateValue;
        ASSERT_TRUE(host::WriteWholeHostFile(path, bytes.data(), bytes.size()));
    }
    // Pixels inside the rectangle that the text changed from the base.
    static int Ink(CDirectDrawSurface& s, int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += (testsupport::GetRaw(s, x, y) & 0xFFFFFFu) != 0xC8C8C8u;
        return n;
    }

    CTaskWaitLink waiter;
};

TEST_F(SaveSlotTextTest, TextsLongerThanTheSlotAreCutAtItsEdges) {
    const std::string longLine(259, 'W');
    std::string wide;
    while (wide.size() + 2 <= 80) wide += "\x82\x76";  // a two-byte "W"
    struct Case {
        const char* what;
        std::string message;
        int32_t date;
    } cases[] = {
        {"one line of 259 bytes", longLine, 2026},
        {"two-byte characters on four lines", wide + "\r\n" + wide + "\r\n" + wide + "\r\n" + wide, 2026},
        {"a date of the widest numbers", "short", INT32_MIN},
    };
    RunWith([&] {
        SaveIntoSlotOne();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SetHeader(c.message, c.date);
            MoveTo(0, 0);
            Browse(CSaveLoadScreen::kLoad);
            for (CDirectDrawSurface* s : {Screen()->GetPagePicture(), Back()}) {
                // The text is there ...
                EXPECT_GT(Ink(*s, kSlotLeft + 142, kSlotTop + 30, kSlotRight, kSlotTop + 44), 0);
                EXPECT_GT(Ink(*s, kSlotLeft + 390, kSlotTop + 8, kSlotRight, kSlotTop + 22), 0);
                // ... and nothing of it lies right of the slot, or below it:
                // the fourth line would start 84 pixels down.
                EXPECT_EQ(Ink(*s, kSlotRight, kSlotTop, 800, kSlotBottom), 0);
                EXPECT_EQ(Ink(*s, kSlotLeft + 142, kSlotTop + 80, kSlotRight, kSlotBottom + 3), 0);
            }
            Screen()->Close();
            Frames(60, 20);
        }
    });
}

}  // namespace
