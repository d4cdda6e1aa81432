// The texts of a save slot stay inside the slot: a message line or a date
// longer than the slot is cut at its right edge, and a message has at most
// three lines, whatever a save file's header holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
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

constexpr Rgb kBase{200, 200, 200};
// Slot 0 of a page, and the slot's box.
constexpr int kSlotLeft = 113, kSlotTop = 64, kSlotRight = 113 + 584, kSlotBottom = 64 + 92;

class SaveSlotTextTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        pictures.Add("data_base.bmp", testsupport::SolidBmp(800, 600, kBase));
        pictures.Add("data_parts.bmp", testsupport::SolidBmp(800, 345, Rgb{0, 0, 200}));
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

// Where each character of a slot's text stands, read from its ink: a column
// is half the 14-pixel cell (7 pixels) and a double-byte character takes two,
// a line stands 18 pixels below the one before and starts at the left edge, a
// carriage return takes no place and the third line break ends the text. The
// text starts at (+142, +30) of the slot and the date at (+390, +8). The ink of
// "X" drawn alone by the glyph renderer is the reference.
TEST_F(SaveSlotTextTest, EachCharacterStandsAtItsColumnAndLine) {
    struct Box {
        int left, top, right, bottom;  // inclusive; left > right when there is no ink
        bool operator==(const Box&) const = default;
    };
    const auto ink = [](CDirectDrawSurface& s, int x0, int y0, int x1, int y1) {
        Box b{x1, y1, x0 - 1, y0 - 1};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((testsupport::GetRaw(s, x, y) & 0xFFFFFFu) != 0xC8C8C8u) {
                    b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
                }
        return b;
    };
    const auto shifted = [](Box b, int dx, int dy) { return Box{b.left + dx, b.top + dy, b.right + dx, b.bottom + dy}; };
    struct Case {
        const char* what;
        std::string message;
        int columns, lines;  // where the X stands; lines -1: not drawn
    } cases[] = {
        {"first", "X", 0, 0},
        {"after three single-byte spaces", "   X", 3, 0},
        {"after a double-byte space", "\x81\x40X", 2, 0},
        {"after two double-byte spaces and a space", "\x81\x40\x81\x40 X", 5, 0},
        {"after carriage returns", "\r \r\rX", 1, 0},
        {"on the second line, at its left edge", "    \r\nX", 0, 1},
        {"on the third line", "\n  \n   X", 3, 2},
        {"after the third line break", "\n\n\nX", 0, -1},
    };
    RunWith([&] {
        SaveIntoSlotOne();
        CTextRenderer* renderer = app->GetTextRenderer();
        CDirectDrawSurface ref;
        ASSERT_EQ(ref.Create(60, 40, DDSCAPS_SYSTEMMEMORY), 0);
        ref.FillRect(0, 0, 60, 40, kBase.r, kBase.g, kBase.b);
        renderer->SetMode(2);
        renderer->SetFace(u8"ＭＳ Ｐゴシック"_sj);
        renderer->SetColor(0, 0, 0);
        renderer->SetSize(14, 14);
        renderer->SetPos(10, 10);
        HDC dc = nullptr;
        ASSERT_EQ(ref.GetDC(&dc), 0);
        renderer->DrawToDC(dc, "X");
        ref.ReleaseDC(dc);
        const Box x = shifted(ink(ref, 0, 0, 60, 40), -10, -10);
        ASSERT_LE(x.left, x.right) << "the reference has ink";
        // No new-save mark over the slot's text.
        app->GetGameSystem()->GetSystemData().GetSettings().nLastSavedSlot = 0;
        const std::string path = temp.Path() + "/save/File1.sav";
        const auto setHeader = [&](const std::string& message, std::array<int32_t, 5> date) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(host::ReadWholeHostFile(path, bytes));
            ASSERT_EQ(bytes.size(), kSaveFileSize);
            SaveHeader* h = reinterpret_cast<SaveHeader*>(bytes.data());
            std::memset(h->szMessage, 0, sizeof h->szMessage);
            std::memcpy(h->szMessage, message.data(), message.size());
            std::memcpy(h->nDate, date.data(), sizeof h->nDate);
            ASSERT_TRUE(host::WriteWholeHostFile(path, bytes.data(), bytes.size()));
        };
        const auto browse = [&] {
            MoveTo(0, 0);
            Browse(CSaveLoadScreen::kLoad);
        };
        const auto leave = [&] {
            Screen()->Close();
            Frames(60, 20);
        };
        // The text's part of the slot, below the date and right of the thumbnail.
        const auto text = [&] { return ink(*Back(), kSlotLeft + 120, kSlotTop + 26, kSlotRight, kSlotBottom); };
        const auto date = [&] { return ink(*Back(), kSlotLeft + 120, kSlotTop, kSlotRight, kSlotTop + 26); };
        const std::array<int32_t, 5> aDate{2026, 3, 4, 5, 6};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            setHeader(c.message, aDate);
            browse();
            if (c.lines < 0) {
                const Box none = text();
                EXPECT_GT(none.left, none.right) << "no ink";
            } else {
                EXPECT_EQ(text(), shifted(x, kSlotLeft + 142 + 7 * c.columns, kSlotTop + 30 + 18 * c.lines));
            }
            leave();
        }
        // The date is the text that the message would be in its place: the
        // same ink, 248 pixels right and 22 up.
        const std::string dateText(u8"2026年03月04日 05:06"_sj);
        setHeader(dateText, aDate);
        browse();
        const Box asMessage = text();
        const Box asDate = date();
        EXPECT_LT(asMessage.left, asMessage.right);
        EXPECT_EQ(asDate, shifted(asMessage, 390 - 142, 8 - 30));
        leave();
    });
}

}  // namespace
