// The save/load screen on the fake window and the fake clock: saving into an
// empty slot and over a used one, loading a good and a damaged save, paging,
// the slots a load refuses, a failed write and the return to the title.
#include "screens/save_load_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "game/data/system_data.h"
#include "game/scene/game_main.h"
#include "host/system/files.h"
#include "host/system/system.h"
#include "host/text/sj_literal.h"
#include "screen_app.h"
#include "support/hang_guard.h"
#include "support/odd_files.h"
#include "screens/screens.h"
#include "text/text_renderer.h"
#include "work_surfaces.h"

namespace {

using testsupport::Listed;
using testsupport::Rgb;
using testsupport::Place;
using testsupport::PlaceOf;

// Blue below 128: no place of the parts' coordinates.
constexpr Rgb kBase{200, 200, 40};

// A slot's text as the screen is to draw it: black, in 14 x 14 cells, each
// character through the glyph renderer at its own place, a column being 7
// pixels and a double-byte character taking two, a line 18 pixels; "\r"
// takes no place and the third "\n" ends the text.
void DrawReferenceText(CGameApp* app, CDirectDrawSurface& s, const char* text, int x, int y) {
    CTextRenderer* r = app->GetTextRenderer();
    r->SetMode(2);
    r->SetFace(u8"ＭＳ Ｐゴシック"_sj);
    r->SetColor(0, 0, 0);
    r->SetSize(14, 14);
    HDC dc = nullptr;
    ASSERT_EQ(s.GetDC(&dc), 0);
    int col = 0, line = 0, breaks = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        if (*p == '\r') {
            ++p;
            continue;
        }
        if (*p == '\n') {
            if (++breaks == 3) break;
            ++line, col = 0, ++p;
            continue;
        }
        const bool wide = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC);
        const std::string ch(reinterpret_cast<const char*>(p), wide ? 2 : 1);
        r->SetPos(x + 7 * col, y + 18 * line);
        r->DrawToDC(dc, ch.c_str());
        col += wide ? 2 : 1;
        p += wide ? 2 : 1;
    }
    s.ReleaseDC(dc);
}

class SaveLoadTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        pictures.Add("data_base.bmp", testsupport::SolidBmp(800, 600, kBase));
        pictures.Add("data_parts.bmp", testsupport::Coordinates(800, 345));
        scripts.Add("num.csv", "name,init,min,max\r\n");
        scripts.Add("main.txt", "\x82\xA0\x82\xA2\r\n\x82\xA4<KW>\r\n");
        host::SetLocalTimeSource([this] { return now; });
    }
    void TearDown() override {
        host::SetLocalTimeSource({});
        ScreenAppTest::TearDown();
    }
    // The game data under the temporary folder, a story running.
    void StartStory() {
        testsupport::MakeWorkSurfaces(app);
        CGameSystem* system = app->GetGameSystem();
        system->SetInstallFolder(temp.Path() + "/");
        system->SetBaseFolder(1);
        app->GetGameMain()->NewGame("main.txt");
        app->GetGameMain()->Start();
        Frames(10);
        // The fixture has no read-text table: its box comes once per run.
        system->GetSystemData().WriteReadFlags();
        boxes.clear();
    }
    CSaveLoadScreen* Screen() { return app->GetSaveLoadScreen(); }
    SystemSettings& Settings() { return app->GetGameSystem()->GetSystemData().GetSettings(); }
    void OpenScreen(int mode) {
        Screen()->Open(Back(), mode);
        Screen()->m_WaitLink.SetWaiter(&waiter);
        RunUntilBrowsing();
    }
    void RunUntilBrowsing() {
        for (int i = 0; i < 100; ++i) {
            if (Screen()->GetState() == CSaveLoadScreen::kBrowsing && !Screen()->m_WaitLink.IsBlocked()) return;
            Frame(20);
        }
        FAIL() << "the screen did not come to browsing";
    }
    // Slot j (0..4) of the page.
    void ClickSlot(int j) {
        Click(400, 64 + 95 * j + 46);
        Frames(3, 20);
    }
    std::string Path(int slot) { return temp.Path() + "/save/File" + std::to_string(slot) + ".sav"; }
    std::vector<uint8_t> Bytes(int slot) {
        std::vector<uint8_t> bytes;
        host::ReadWholeHostFile(Path(slot), bytes);
        return bytes;
    }
    SaveHeader Header(int slot) {
        SaveHeader h{};
        app->GetGameSystem()->GetSystemData().ReadSaveHeader(Path(slot), h);
        return h;
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& b : boxes) texts.push_back(b.text);
        return texts;
    }

    // Pixels of slot j (0..4) of the shown page that differ from the base
    // picture: a slot with a save shows its thumbnail and texts.
    int SlotMarks(int j) {
        MoveTo(300, 20);  // no slot under the pointer, so none shows its hover look
        Frame(20);
        int n = 0;
        for (int y = 64 + 95 * j; y < 64 + 95 * j + 92; ++y)
            for (int x = 113; x < 113 + 584; ++x) n += !(At(x, y) == kBase);
        return n;
    }

    // The rectangle's pixels of the back buffer, and how many differ from the base.
    std::vector<Rgb> Area(int x, int y, int w, int h) {
        std::vector<Rgb> out;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) out.push_back(At(i, j));
        return out;
    }
    static int Marks(const std::vector<Rgb>& area) {
        int n = 0;
        for (const Rgb& c : area) n += !(c == kBase);
        return n;
    }

    host::LocalTime now{2026, 3, 4, 5, 6, 7, 0, 0};
    CTaskWaitLink waiter;
};

TEST_F(SaveLoadTest, SavesIntoAnEmptySlotAtOnceAndOverAUsedOneOnlyOnYes) {
    RunWith([&] {
        StartStory();
        OpenScreen(CSaveLoadScreen::kSave);
        ClickSlot(0);
        EXPECT_TRUE(boxes.empty()) << "an empty slot asks nothing";
        const SaveHeader first = Header(1);
        const int32_t date[5] = {2026, 3, 4, 5, 6};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(first.nDate[i], date[i]) << i;
        EXPECT_STREQ(first.szDate, "2026/03/04/05:06");
        EXPECT_EQ(Settings().nLastSavedSlot, 1);
        EXPECT_EQ(Screen()->GetState(), CSaveLoadScreen::kBrowsing) << "the screen stays open";
        for (UINT id : {IDM_RETURN_TO_TITLE, IDM_SAVE, IDM_LOAD, IDM_SYSTEM})
            EXPECT_FALSE(MenuItem(id)->grayed) << id << ": the menu is back after the save";
        const std::vector<uint8_t> saved = Bytes(1);
        ASSERT_EQ(saved.size(), kSaveFileSize);

        now.minute = 30;
        answer = IDCANCEL;
        ClickSlot(0);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{u8"上書きしますか？"_sj});
        EXPECT_EQ(Bytes(1), saved) << "refused: the old save stays";

        answer = IDOK;
        ClickSlot(0);
        EXPECT_EQ(boxes.size(), 2u);
        EXPECT_EQ(Header(1).nDate[4], 30);
    });
}

TEST_F(SaveLoadTest, LoadsAGoodSaveAndRefusesADamagedOneWithOneBox) {
    RunWith([&] {
        StartStory();
        CSystemData& data = app->GetGameSystem()->GetSystemData();
        OpenScreen(CSaveLoadScreen::kSave);
        ClickSlot(1);
        ClickSlot(2);
        // Slot 3 names a script that is not there: its body is refused whole.
        std::vector<uint8_t> bytes = Bytes(3);
        ASSERT_EQ(bytes.size(), kSaveFileSize);
        uint8_t* body = bytes.data() + sizeof(SaveHeader);
        CSystemData::Scramble(1, data.GetSaveKey(), body, kSaveBodySize);
        std::strcpy(reinterpret_cast<GameState*>(body)->szScript, "gone.txt");
        CSystemData::Scramble(0, data.GetSaveKey(), body, kSaveBodySize);
        ASSERT_TRUE(host::WriteWholeHostFile(Path(3), bytes.data(), bytes.size()));
        Screen()->Close();
        Frames(60, 20);
        ASSERT_FALSE(Listed(Screen()));

        boxes.clear();
        OpenScreen(CSaveLoadScreen::kLoad);
        ClickSlot(2);
        Frames(10, 20);
        std::vector<std::string> texts = BoxTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), std::string(u8"ロードしますか？"_sj));
        EXPECT_EQ(texts.back(), std::string(u8"ロードに失敗しました"_sj));
        EXPECT_EQ(boxes.back().caption, "ERROR");
        EXPECT_EQ(Screen()->GetState(), CSaveLoadScreen::kBrowsing) << "back to browsing, not retried";
        EXPECT_FALSE(Screen()->IsLoaded());

        boxes.clear();
        ClickSlot(1);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{u8"ロードしますか？"_sj});
        EXPECT_TRUE(Screen()->IsLoaded());
        // The fade to the loaded scene starts from the screen as it was shown.
        EXPECT_GT(At(400, 20).r, 100);
        Frames(60, 20);
        EXPECT_FALSE(Listed(Screen()));
        EXPECT_TRUE(waiter.IsSignaled()) << "the screen's waiter wakes";
        EXPECT_STREQ(data.GetState()->szScript, "main.txt");
    });
}

TEST_F(SaveLoadTest, OpensOnThePageOfTheLastSavedSlotWhenThatIsASlot) {
    struct Case {
        int32_t last;
        int page;
    } cases[] = {{0, 1}, {1, 1}, {23, 5}, {50, 10}, {51, 1}, {-7, 1}, {0x7FFFFFFF, 1}};
    RunWith([&] {
        StartStory();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.last);
            Settings().nLastSavedSlot = c.last;
            OpenScreen(CSaveLoadScreen::kSave);
            EXPECT_EQ(Screen()->GetPage(), c.page);
            Screen()->Close();
            Frames(60, 20);
        }
    });
}

TEST_F(SaveLoadTest, ATabShowsItsPageAndSavesGoIntoItsSlots) {
    RunWith([&] {
        StartStory();
        OpenScreen(CSaveLoadScreen::kSave);
        Click(40, 95 + 40 * 3 + 17);
        Frames(30, 20);
        RunUntilBrowsing();
        EXPECT_EQ(Screen()->GetPage(), 4);
        ClickSlot(4);
        EXPECT_TRUE(std::filesystem::exists(Path(20)));
        EXPECT_EQ(Settings().nLastSavedSlot, 20);
    });
}

TEST_F(SaveLoadTest, LoadModeIgnoresEmptyAndUnreadableSlots) {
    RunWith([&] {
        StartStory();
        std::filesystem::create_directories(temp.Path() + "/save");
        std::ofstream(Path(2)) << "short";
        OpenScreen(CSaveLoadScreen::kLoad);
        for (int j : {0, 1}) {
            ClickSlot(j);
            EXPECT_EQ(Screen()->GetState(), CSaveLoadScreen::kBrowsing);
        }
        EXPECT_TRUE(boxes.empty());
    });
}

// A FIFO, a folder or a link to a device or to nothing in a slot's place: the
// slot reads as empty at once, a load of it does nothing, and a save into it fails and
// leaves it as it is.
TEST_F(SaveLoadTest, ASlotThatIsNoRegularFileIsEmptyAndNothingWaitsOnIt) {
    testsupport::HangGuard guard;  // a blocking open of a FIFO slot would wait here for ever
    RunWith([&] {
        StartStory();
        std::filesystem::create_directories(temp.Path() + "/save");
        // A slot with no file at all, as every slot is before the odd ones are made.
        OpenScreen(CSaveLoadScreen::kLoad);
        const int empty = SlotMarks(0);
        Screen()->Close();
        Frames(60, 20);
        constexpr int kKinds = static_cast<int>(std::size(testsupport::kOddKinds));
        for (int j = 0; j < kKinds; ++j) ASSERT_TRUE(testsupport::MakeOddFile(testsupport::kOddKinds[j], Path(j + 1)));
        OpenScreen(CSaveLoadScreen::kLoad);
        for (int j = 0; j < kKinds; ++j) {
            SCOPED_TRACE(testsupport::Describe(testsupport::kOddKinds[j]));
            EXPECT_EQ(SlotMarks(j), empty);
            ClickSlot(j);
            EXPECT_EQ(Screen()->GetState(), CSaveLoadScreen::kBrowsing);
            EXPECT_FALSE(Screen()->IsLoaded());
        }
        EXPECT_TRUE(boxes.empty());
        Screen()->Close();
        Frames(60, 20);

        OpenScreen(CSaveLoadScreen::kSave);
        for (int j = 0; j < kKinds; ++j) {
            SCOPED_TRACE(testsupport::Describe(testsupport::kOddKinds[j]));
            boxes.clear();
            ClickSlot(j);
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{u8"保存に失敗しました"_sj});
            EXPECT_TRUE(testsupport::IsOddFile(testsupport::kOddKinds[j], Path(j + 1)));
        }
    });
}

TEST_F(SaveLoadTest, AFailedWriteSaysSoAndStillRecordsTheSlot) {
    RunWith([&] {
        StartStory();
        // A file where the folder should be: nothing can be written below it.
        std::ofstream(temp.Path() + "/save") << "x";
        OpenScreen(CSaveLoadScreen::kSave);
        ClickSlot(0);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{u8"保存に失敗しました"_sj});
        EXPECT_EQ(boxes.back().caption, "ERROR");
        EXPECT_EQ(Settings().nLastSavedSlot, 1);
        EXPECT_EQ(Screen()->GetState(), CSaveLoadScreen::kBrowsing);
    });
}

TEST_F(SaveLoadTest, NoToTheTitleQuestionGoesBackToBrowsingExceptWhileClosing) {
    RunWith([&] {
        StartStory();
        answer = IDCANCEL;
        OpenScreen(CSaveLoadScreen::kSave);
        EXPECT_EQ(Screen()->ConfirmReturnToTitle(), 1);
        Frames(2, 20);
        EXPECT_EQ(Screen()->GetState(), CSaveLoadScreen::kBrowsing);
        EXPECT_TRUE(Listed(Screen()));

        Send(WM_RBUTTONUP, 400, 300);
        EXPECT_EQ(Screen()->ConfirmReturnToTitle(), 1);
        Frames(60, 20);
        EXPECT_FALSE(Listed(Screen())) << "the close went on";
        EXPECT_TRUE(app->GetGameMain()->IsActive());

        answer = IDOK;
        OpenScreen(CSaveLoadScreen::kSave);
        EXPECT_EQ(Screen()->ConfirmReturnToTitle(), 1);
        Frames(3, 20);
        EXPECT_FALSE(Listed(Screen()));
        EXPECT_FALSE(app->GetGameMain()->IsActive()) << "yes stops the story";
        EXPECT_TRUE(Listed(app->GetTitleScreen()));
        EXPECT_GE(app->GetTitleScreen()->GetState(), CTitleScreen::kAfterLogo) << "without the logo";
    });
}

TEST_F(SaveLoadTest, TheBackButtonsAreaEndsInsideItsEdges) {
    struct Case {
        int x, y, item;
    } cases[] = {{693, 560, CSaveLoadScreen::kBack}, {692, 560, 0}, {795, 599, CSaveLoadScreen::kBack},
                 {796, 560, 0}, {750, 544, 0}, {750, 545, CSaveLoadScreen::kBack}, {750, 600, 0}};
    for (const Case& c : cases) EXPECT_EQ(CSaveLoadScreen::HitTest(c.x, c.y), c.item) << c.x << "," << c.y;
}

// What a slot holds shows on its page at once: after the save, and when the
// screen opens again on the page of the last saved slot.
TEST_F(SaveLoadTest, ASavedSlotShowsOnItsPageAfterTheSaveAndAtTheNextOpening) {
    RunWith([&] {
        StartStory();
        OpenScreen(CSaveLoadScreen::kSave);
        EXPECT_EQ(SlotMarks(0), 0);
        ClickSlot(0);
        EXPECT_GT(SlotMarks(0), 100);
        EXPECT_EQ(SlotMarks(1), 0);
        Click(40, 95 + 40 * 1 + 17);  // page 2
        Frames(30, 20);
        RunUntilBrowsing();
        EXPECT_EQ(SlotMarks(0), 0) << "page 2 shows its own slots: slot 6 is empty";
        ClickSlot(1);  // slot 7
        ASSERT_EQ(Settings().nLastSavedSlot, 7);
        Screen()->Close();
        Frames(60, 20);
        OpenScreen(CSaveLoadScreen::kLoad);
        ASSERT_EQ(Screen()->GetPage(), 2);
        EXPECT_GT(SlotMarks(1), 100);
        EXPECT_EQ(SlotMarks(0), 0);
    });
}

// A scene title that fills the game state's field with no end byte (a
// damaged save's) reaches the header cut to the 31 bytes a title has.
TEST_F(SaveLoadTest, ASceneTitleThatFillsItsFieldEndsInsideTheHeader) {
    RunWith([&] {
        StartStory();
        GameState* state = app->GetGameSystem()->GetSystemData().GetState();
        ASSERT_NE(state, nullptr);
        std::memset(state->szSceneTitle, 'A', sizeof state->szSceneTitle);
        OpenScreen(CSaveLoadScreen::kSave);
        ClickSlot(0);
        const SaveHeader h = Header(1);
        EXPECT_EQ(std::string(h.szSceneTitle), std::string(sizeof state->szSceneTitle - 1, 'A'));
    });
}

// The header's text is the page's used cells only: what a longer page left
// in the cells after them is not part of it.
TEST_F(SaveLoadTest, TheSavedTextIsTheUsedCellsOfThePage) {
    RunWith([&] {
        StartStory();
        GameState* state = app->GetGameSystem()->GetSystemData().GetState();
        ASSERT_NE(state, nullptr);
        MessagePage& page = state->pages[state->nCurrentWindow];
        std::strcpy(page.cells[0].text, "A");
        std::strcpy(page.cells[1].text, "\n");
        std::strcpy(page.cells[2].text, "B");
        std::strcpy(page.cells[3].text, "Z");  // left over
        page.nCharCount = 3;
        OpenScreen(CSaveLoadScreen::kSave);
        ClickSlot(0);
        EXPECT_STREQ(Header(1).szMessage, "A\r\nB");
    });
}

// A slot shows its date at the top right and the page's text below it;
// two saves a month apart on the same day show different dates.
TEST_F(SaveLoadTest, ASlotShowsItsOwnDateAndThePagesText) {
    RunWith([&] {
        StartStory();
        OpenScreen(CSaveLoadScreen::kSave);
        ClickSlot(0);
        now.month = 5;
        ClickSlot(1);
        SlotMarks(0);  // the pointer off the slots
        const std::vector<Rgb> first = Area(113 + 390, 64 + 8, 190, 16);
        const std::vector<Rgb> second = Area(113 + 390, 64 + 95 + 8, 190, 16);
        EXPECT_GT(Marks(first), 20);
        EXPECT_GT(Marks(second), 20);
        EXPECT_NE(first, second);
        // The text, from x + 142 and y + 30 of the slot, below the date.
        EXPECT_GT(Marks(Area(113 + 142, 64 + 95 + 30, 420, 44)), 20);
        // Its second character stands in the next full-width cell.
        EXPECT_GT(Marks(Area(113 + 142 + 16, 64 + 95 + 30, 12, 16)), 5);
        EXPECT_EQ(Marks(Area(113 + 142, 64 + 95 * 2 + 30, 420, 44)), 0);
    });
}

TEST_F(SaveLoadTest, AHoveredSlotShowsItsHoverLook) {
    RunWith([&] {
        StartStory();
        OpenScreen(CSaveLoadScreen::kSave);
        for (int j : {0, 4}) {
            MoveTo(400, 64 + 95 * j + 46);
            Frame(20);
            EXPECT_EQ(PlaceOf(At(400, 64 + 95 * j + 46)), (Place{400 - 113, 253 + 46})) << j;
            EXPECT_EQ(At(400, 64 + 95 * ((j + 1) % 5) + 46), kBase) << j;
        }
        // The current page's tab shows its look, the others the base until hovered.
        SlotMarks(0);
        EXPECT_EQ(PlaceOf(At(40, 95 + 17)), (Place{36, 35 + 17}));
        EXPECT_EQ(At(40, 95 + 40 + 17), kBase);
        MoveTo(40, 95 + 40 + 17);
        Frame(20);
        EXPECT_EQ(PlaceOf(At(40, 95 + 40 + 17)), (Place{80 + 36, 70 + 17}));
    });
}

// Every look from its place in the parts picture, over its rectangle and no
// further: the title plate of the mode, the hover and held looks of a tab, a
// slot and back, and the current page's tab in its own look even while
// hovered or held.
TEST_F(SaveLoadTest, EachLookComesFromItsPlaceInTheParts) {
    struct Case {
        const char* what;
        int mode;
        int px, py;  // the pointer; (0, 0) hovers nothing
        bool held;
        int x, y, w, h;  // the look's rectangle on the screen
        Place from;      // its top left in the parts
    } cases[] = {
        {"save plate", CSaveLoadScreen::kSave, 0, 0, false, 0, 0, 304, 56, {0, 105}},
        {"load plate", CSaveLoadScreen::kLoad, 0, 0, false, 0, 0, 304, 56, {304, 105}},
        {"tab 3 hovered", CSaveLoadScreen::kSave, 40, 95 + 80 + 17, false, 4, 95 + 80, 80, 35, {160, 70}},
        {"tab 10 held", CSaveLoadScreen::kSave, 40, 95 + 360 + 17, true, 4, 95 + 360, 80, 35, {720, 0}},
        {"the current tab", CSaveLoadScreen::kLoad, 0, 0, false, 4, 95, 80, 35, {0, 35}},
        {"the current tab held", CSaveLoadScreen::kSave, 40, 95 + 17, true, 4, 95, 80, 35, {0, 35}},
        {"slot 2 held", CSaveLoadScreen::kSave, 400, 64 + 95 * 2 + 46, true, 113, 64 + 190, 584, 92, {0, 161}},
        {"slot 4 hovered", CSaveLoadScreen::kLoad, 400, 64 + 95 * 4 + 46, false, 113, 64 + 380, 584, 92, {0, 253}},
        {"back hovered", CSaveLoadScreen::kSave, 700, 570, false, 692, 544, 104, 56, {688, 161}},
        {"back held", CSaveLoadScreen::kLoad, 700, 570, true, 692, 544, 104, 56, {584, 161}},
    };
    RunWith([&] {
        StartStory();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            OpenScreen(c.mode);
            MoveTo(c.px, c.py);
            if (c.held) Send(WM_LBUTTONDOWN, c.px, c.py);
            Frame(20);
            for (auto [dx, dy] : {std::pair{0, 0}, {c.w - 1, 0}, {0, c.h - 1}, {c.w - 1, c.h - 1}, {c.w / 2, c.h / 2}})
                EXPECT_EQ(PlaceOf(At(c.x + dx, c.y + dy)), (Place{c.from.x + dx, c.from.y + dy})) << dx << "," << dy;
            if (c.x + c.w < 800) {
                EXPECT_EQ(At(c.x + c.w, c.y + c.h / 2), kBase) << "right of it";
            }
            if (c.y + c.h < 600) {
                EXPECT_EQ(At(c.x + c.w / 2, c.y + c.h), kBase) << "below it";
            }
            // Let go where nothing is, and leave.
            MoveTo(0, 0);
            Send(WM_LBUTTONUP, 0, 0);
            Send(WM_RBUTTONUP, 0, 0);
            Frames(60, 20);
            ASSERT_FALSE(Listed(Screen()));
        }
    });
}

// A slot's thumbnail stands at (+12, +8), each pixel of the header's 100 x 75
// in its place, and the new-save mark covers (+157, +7) 120 x 21 from (608,
// 105) of the parts; nothing of either lies beyond.
TEST_F(SaveLoadTest, TheThumbnailAndTheNewSaveMarkCoverTheirRectangles) {
    RunWith([&] {
        StartStory();
        OpenScreen(CSaveLoadScreen::kSave);
        ClickSlot(1);  // slot 2, the last saved
        Screen()->Close();
        Frames(60, 20);
        std::vector<uint8_t> bytes = Bytes(2);
        ASSERT_EQ(bytes.size(), kSaveFileSize);
        SaveHeader* h = reinterpret_cast<SaveHeader*>(bytes.data());
        const auto name = [](int x, int y) { return Rgb{x, y, 7}; };  // blue 7: no place of the parts
        for (int y = 0; y < 75; ++y)
            for (int x = 0; x < 100; ++x) {
                uint8_t* p = h->thumbnail + 3 * (100 * y + x);
                const Rgb c = name(x, y);
                p[0] = static_cast<uint8_t>(c.b), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.r);
            }
        ASSERT_TRUE(host::WriteWholeHostFile(Path(2), bytes.data(), bytes.size()));
        OpenScreen(CSaveLoadScreen::kLoad);
        MoveTo(300, 20);
        Frame(20);
        const int sx = 113, sy = 64 + 95;
        int wrong = 0;
        for (int y = -1; y <= 75; ++y)
            for (int x = -1; x <= 100; ++x) {
                const bool inside = x >= 0 && x < 100 && y >= 0 && y < 75;
                const Rgb want = inside ? name(x, y) : kBase;
                const Rgb got = At(sx + 12 + x, sy + 8 + y);
                if (got != want && ++wrong <= 5) ADD_FAILURE() << x << "," << y << ": " << got << ", not " << want;
            }
        EXPECT_EQ(wrong, 0);
        for (auto [dx, dy] : {std::pair{0, 0}, {119, 0}, {0, 20}, {119, 20}})
            EXPECT_EQ(PlaceOf(At(sx + 157 + dx, sy + 7 + dy)), (Place{608 + dx, 105 + dy})) << dx << "," << dy;
        EXPECT_EQ(At(sx + 157 + 120, sy + 17), kBase) << "right of the mark";
        EXPECT_EQ(At(sx + 157 + 60, sy + 7 + 21), kBase) << "below the mark";
        EXPECT_EQ(At(sx + 157 + 60, sy + 6), kBase) << "above the mark";
    });
}

// The slot's date stands at (+390, +8) and its text at (+142, +30), both in
// 14 x 14 cells: drawn anywhere else, at another size or with its characters
// elsewhere, the presented slot differs from the reference drawn there.
TEST_F(SaveLoadTest, TheDateAndTextStandAtTheirPlacesInTheirCellSize) {
    RunWith([&] {
        StartStory();
        OpenScreen(CSaveLoadScreen::kSave);
        ClickSlot(1);
        SlotMarks(0);
        const SaveHeader h = Header(2);
        CDirectDrawSurface expected;
        ASSERT_EQ(expected.Create(800, 600, DDSCAPS_SYSTEMMEMORY), 0);
        expected.FillRect(0, 0, 800, 600, kBase.r, kBase.g, kBase.b);
        const int x = 113, y = 64 + 95;
        DrawReferenceText(app, expected, u8"2026年03月04日 05:06"_sj, x + 390, y + 8);
        DrawReferenceText(app, expected, h.szMessage, x + 142, y + 30);
        const uint32_t base = testsupport::GetRaw(expected, 0, 0) & 0xFFFFFF;
        int lit = 0, wrong = 0;
        for (const auto& [left, top, w, hgt] : {std::array{x + 300, y + 1, 284, 27}, std::array{x + 142, y + 29, 442, 62}})
            for (int j = top; j < top + hgt; ++j)
                for (int i = left; i < left + w; ++i) {
                    const uint32_t want = testsupport::GetRaw(expected, i, j) & 0xFFFFFF;
                    lit += want != base;
                    wrong += (testsupport::GetRaw(*Back(), i, j) & 0xFFFFFF) != want;
                }
        EXPECT_GT(lit, 100);
        EXPECT_EQ(wrong, 0);
        // The last saved slot's mark, and no other.
        EXPECT_EQ(PlaceOf(At(x + 157 + 5, y + 7 + 4)), (Place{608 + 5, 105 + 4}));
        EXPECT_EQ(PlaceOf(At(x + 157 + 119, y + 7 + 20)), (Place{608 + 119, 105 + 20}));
        EXPECT_EQ(At(x + 157 + 5, y - 95 + 7 + 4), kBase);
    });
}

TEST(SaveLoadHitTest, EveryBoundIsExclusive) {
    const struct {
        int x, y, item;
    } cases[] = {
        {4, 110, 0},    {5, 110, 1},    {83, 110, 1},   {84, 110, 0},   {40, 95, 0},    {40, 96, 1},
        {40, 129, 1},   {40, 130, 0},   {40, 136, 2},   {40, 489, 10},  {40, 490, 0},   {113, 100, 0},
        {114, 100, 11}, {696, 100, 11}, {697, 100, 0},  {400, 64, 0},   {400, 65, 11},  {400, 155, 11},
        {400, 156, 0},  {400, 159, 0},  {400, 160, 12}, {400, 445, 15}, {400, 536, 0},  {692, 570, 0},
        {693, 570, 16}, {795, 570, 16}, {796, 570, 0},  {750, 544, 0},  {750, 545, 16}, {750, 599, 16},
        {750, 600, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CSaveLoadScreen::HitTest(c.x, c.y), c.item) << c.x << ", " << c.y;
}

// A double-byte character takes two columns whatever its lead byte, 0x81 to
// 0x9F or 0xE0 to 0xFC, and takes its trail byte with it; the bytes around
// those ranges are characters of one column.
TEST_F(SaveLoadTest, ALeadByteTakesItsTrailByteAndTwoColumns) {
    RunWith([&] {
        const auto pixels = [](CDirectDrawSurface& s) {
            std::vector<uint32_t> px;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 200; ++x) px.push_back(testsupport::GetRaw(s, x, y) & 0xFFFFFF);
            return px;
        };
        const auto draw = [&](const char* text, bool reference) {
            CDirectDrawSurface s;
            EXPECT_EQ(s.Create(200, 30, DDSCAPS_SYSTEMMEMORY), 0);
            s.FillRect(0, 0, 200, 30, 255, 255, 255);
            if (reference)
                DrawReferenceText(app, s, text, 4, 4);
            else
                CSaveLoadScreen::DrawSlotText(&s, text, 4, 4, 14, 14, 200);
            return pixels(s);
        };
        EXPECT_NE(draw("  X", true), draw("   ", true)) << "the comparison sees the X";
        for (const char* text : {"\x81\x40X", "\x9F\x40X", "\xE0\x40X", "\xFC\x40X", "A\x88\x9F\x81\x40\x89\x40" "B",
                                 "\x80X\xA0X\xDF\xDFX\xFDX"})
            EXPECT_EQ(draw(text, false), draw(text, true)) << testing::PrintToString(std::string(text));
    });
}

// The opening fades from the screen as it was, whatever a work surface held;
// the close fades back to the picture under the screen and only then ends
// the screen, and the menu is the story's again.
TEST_F(SaveLoadTest, TheCloseFadesBackToThePictureUnderIt) {
    RunWith([&] {
        StartStory();
        Back()->FillRect(0, 0, 800, 600, 0, 0, 0);
        app->GetWorkSurface2()->FillRect(0, 0, 800, 600, 0, 250, 0);
        Screen()->Open(Back(), CSaveLoadScreen::kSave);
        Screen()->m_WaitLink.SetWaiter(&waiter);
        int between = 0;
        for (int i = 0; i < 100 && Screen()->m_WaitLink.IsBlocked(); ++i) {
            Frame(20);
            const Rgb c = At(400, 20);
            EXPECT_LE(c.g, kBase.g) << "frame " << i << ": " << c;
            EXPECT_LE(c.b, kBase.b) << "frame " << i << ": " << c;
            between += c.r > 0 && c.r < kBase.r;
        }
        EXPECT_GT(between, 0) << "the fade shows frames between its ends";
        RunUntilBrowsing();
        ASSERT_EQ(At(400, 20), kBase);
        Send(WM_RBUTTONUP, 400, 20);
        Frames(4, 20);
        EXPECT_TRUE(Listed(Screen()));
        const Rgb half = At(400, 20);
        EXPECT_GT(half.r, 20);
        EXPECT_LT(half.r, 180) << "half way";
        Frames(30, 20);
        EXPECT_FALSE(Listed(Screen()));
        EXPECT_EQ(At(400, 20), (Rgb{0, 0, 0}));
        for (UINT id : {IDM_RETURN_TO_TITLE, IDM_SAVE, IDM_LOAD, IDM_SYSTEM}) EXPECT_FALSE(MenuItem(id)->grayed) << id;
    });
}

}  // namespace
