// The backlog screen over the scene on the fake window: which pages it shows
// as it moves, the wheel's signed delta, closing past the newest page, the
// voice replay and the column's heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "effects/leaf_effect.h"
#include "effects/rain_effect.h"
#include "effects/snow_effect.h"
#include "game/scene/game_main.h"
#include "screen_app.h"
#include "sound/sound_channel.h"
#include "text/history.h"
#include "text/text_drawing.h"
#include "text/mes_win_draw.h"
#include "work_surfaces.h"

namespace {

using testsupport::Listed;
using testsupport::Rgb;
using testsupport::Place;
using testsupport::PlaceOf;

// What the backlog replaces while it is open.
struct Scene : CTask, CMessageTarget {
    LRESULT WndProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
};

class BacklogTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        pictures.Add("LOG_BASE.BMP", testsupport::WriteBmp24(Base()));
        // PlaceOf turns a pixel of this picture back into its position, so a test can tell which
        // part was drawn. The size holds two looks of 160 pixels side by side, seven button rows
        // of 29 (7 x 29 = 203) and the voice icon's 34 rows below them, 237 in all.
        pictures.Add("LOG_PARTS.BMP", testsupport::Coordinates(320, 237, 255));
        scripts.Add("num.csv", "name,init,min,max\r\n");
        AddSounds(voices, {"v_a.ogg", "v_c.ogg"});
    }
    // The dimming picture: its colour and its alpha change from pixel to
    // pixel, the alpha through every value from 0 to 255 along each row.
    static Rgb BaseColour(int x, int y) { return {(x * 7) & 0xFF, (y * 5) & 0xFF, 60}; }
    // Each row starts 3 further on than the one above, so x 0 gives 0, 3, 6 and so on. The 800
    // pixels of a row are enough to pass through all 256 values.
    static int BaseAlpha(int x, int y) { return (x + 3 * y) % 256; }
    static testsupport::BmpPicture Base() {
        testsupport::BmpPicture p;
        p.width = 800;
        p.height = 600;
        p.bgr.resize(800 * 600 * 3);
        p.alpha.resize(800 * 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const Rgb c = BaseColour(x, y);
                uint8_t* px = p.Pixel(x, y);
                px[0] = static_cast<uint8_t>(c.b);
                px[1] = static_cast<uint8_t>(c.g);
                px[2] = static_cast<uint8_t>(c.r);
                p.alpha[static_cast<size_t>(y) * 800 + x] = static_cast<uint8_t>(BaseAlpha(x, y));
            }
        return p;
    }
    CHistory* Log() { return app->GetGameSystem()->GetHistory(); }
    // Page k holds "k" and as many line breaks as asked.
    void Push(int pages, int breaks = 0, const char* voice0 = "", const char* voice2 = "") {
        for (int k = 0; k < pages; ++k) {
            HistoryEntry& e = Log()->HeadEntry();
            // Ring slots are used again once the ring wraps, as with Push(150), so an old page's
            // text and voices have to be cleared before the new ones go in. The entry is filled
            // completely before Advance moves the head on.
            std::memset(&e, 0, sizeof e);
            int n = 0;
            std::snprintf(e.page.cells[n++].text, 4, "%d", k % 10);
            for (int b = 0; b < breaks; ++b) std::strcpy(e.page.cells[n++].text, "\n");
            e.page.nCharCount = n;
            std::strcpy(e.page.szVoice[0], voice0);
            // When both names are given, slot 1 stays empty between them, so a replay has to look
            // past a gap to find the last voice.
            std::strcpy(e.page.szVoice[2], voice2);
            Log()->Advance();
        }
    }
    void OpenLog() {
        testsupport::MakeWorkSurfaces(app);
        app->GetTaskList()->AddTask(&scene, kPriorityScene);
        app->GetWindow()->GetTargetList()->Register(&scene, 0);
        // The scene has to be listed and registered first, since Open is handed both of its roles,
        // task and message target, and stands in for it. A failed ASSERT returns only from this
        // helper, not from the test that called it.
        ASSERT_EQ(Log()->Open(&scene, &scene), 1);
        Frame();
    }
    // Sends only the key's release and runs no frame: several keys may follow each other directly,
    // and a test steps the frames itself before it looks at the screen.
    void Key(WPARAM key) { app->GetWindow()->GetTargetList()->Dispatch(app->GetWindowHandle(), WM_KEYUP, key, 0); }
    void Wheel(uint32_t wParam) {
        app->GetWindow()->GetTargetList()->Dispatch(app->GetWindowHandle(), WM_MOUSEWHEEL, wParam, 0);
        Frame();
    }
    // Ring indices of the shown entries, oldest first.
    std::vector<int> Shown() {
        std::vector<int> v;
        for (int i = 0; i < Log()->GetShownCount(); ++i) v.push_back(Log()->GetLayout(i).nRingIndex);
        return v;
    }
    Place LookAt(int x, int y) { return PlaceOf(At(x, y)); }
    void ClickButton(int y) {
        Click(700, y);
        Frames(2);
    }
    Scene scene;
};

TEST_F(BacklogTest, OpensOnTheNewestPagesAndMovesWithItsButtons) {
    RunWith([&] {
        Push(3);
        OpenLog();
        // Below five pages, a position shows the pages from there up to the newest: with three
        // pages, position 2 shows {2}, position 1 shows {1, 2} and position 0 shows {0, 1, 2}.
        EXPECT_EQ(Shown(), std::vector<int>{2}) << "the newest page alone";
        EXPECT_FALSE(Listed(&scene)) << "the backlog takes the scene's place";
        EXPECT_TRUE(scene.IsRemoved());
        ClickButton(230);  // back 1
        EXPECT_EQ(Shown(), (std::vector<int>{1, 2}));
        ClickButton(165);  // to oldest
        EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2}));
        ClickButton(280);  // forward 1
        EXPECT_EQ(Shown(), (std::vector<int>{1, 2}));
        ClickButton(342);  // to newest
        EXPECT_EQ(Shown(), std::vector<int>{2});
    });
}

TEST_F(BacklogTest, FromFivePagesOnItOpensOnTheFiveNewest) {
    struct Case {
        int pages;
        std::vector<int> shown;
    } cases[] = {{4, {3}}, {5, {0, 1, 2, 3, 4}}, {6, {1, 2, 3, 4, 5}}};
    RunWith([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pages);
            // The log keeps its pages from case to case, so only the difference is added: 4, then
            // 1, then 1. Five pages give a single position showing 0 to 4; six give two, and the
            // newest of them shows 1 to 5.
            Push(c.pages - Log()->GetCount());
            OpenLog();
            EXPECT_EQ(Shown(), c.shown);
            Send(WM_RBUTTONUP, 400, 300);
            Frames(2);
            ASSERT_FALSE(Listed(Log()));
        }
    });
}

// Bounds are exclusive: the buttons' column 626 < x < 786 and each row's
// picture height; a voice icon x + 23 < x < x + 63, y + 30 < y < y + 64.
TEST_F(BacklogTest, HitTestKeepsEveryBoundExclusive) {
    RunWith([&] {
        Push(1, 0, "v_a.ogg");
        OpenLog();
        // The icon's bounds are measured from the entry's own corner, and the exclusive limits
        // leave x + 24 to x + 62 and y + 31 to y + 63. In the same way a button row that starts at
        // 155 and is 29 high is hit from 156 to 183.
        const CHistory::EntryLayout& r = Log()->GetLayout(0);
        const struct {
            int x, y, code;
        } cases[] = {
            {626, 170, CHistory::kNothing},     {627, 170, CHistory::kToOldest},  {785, 170, CHistory::kToOldest},
            {786, 170, CHistory::kNothing},     {700, 155, CHistory::kNothing},   {700, 156, CHistory::kToOldest},
            {700, 183, CHistory::kToOldest},    {700, 184, CHistory::kNothing},   {700, 220, CHistory::kBack1},
            {700, 269, CHistory::kForward1},    {700, 301, CHistory::kForward5},  {700, 360, CHistory::kToNewest},
            {700, 381, CHistory::kNothing},     {700, 382, CHistory::kClose},     {700, 409, CHistory::kClose},
            {700, 410, CHistory::kNothing},     {r.nX + 23, r.nY + 40, CHistory::kNothing},
            {r.nX + 24, r.nY + 40, CHistory::kVoiceIcon}, {r.nX + 62, r.nY + 40, CHistory::kVoiceIcon},
            {r.nX + 63, r.nY + 40, CHistory::kNothing},   {r.nX + 40, r.nY + 30, CHistory::kNothing},
            {r.nX + 40, r.nY + 31, CHistory::kVoiceIcon}, {r.nX + 40, r.nY + 63, CHistory::kVoiceIcon},
            {r.nX + 40, r.nY + 64, CHistory::kNothing},
        };
        for (const auto& c : cases) EXPECT_EQ(Log()->HitTest(c.x, c.y), c.code) << c.x << ", " << c.y;
    });
}

TEST_F(BacklogTest, AFullRingShowsFiveAndWrapsFromTheOldest) {
    RunWith([&] {
        Push(150);  // head 50, count 99: the oldest kept is index 51
        OpenLog();
        EXPECT_EQ(Shown(), (std::vector<int>{45, 46, 47, 48, 49}));
        ClickButton(165);
        // Positions count from the oldest page kept, not from ring index 0. Slot 50 is the next
        // one to be written, so position 0 starts at 51 while the newest page sits at 49.
        EXPECT_EQ(Shown(), (std::vector<int>{51, 52, 53, 54, 55}));
        ClickButton(200);  // back 5 at the oldest stays
        EXPECT_EQ(Log()->GetPosition(), 0);
        ClickButton(310);  // forward 5
        EXPECT_EQ(Log()->GetPosition(), 5);
    });
}

TEST_F(BacklogTest, TheWheelsSignedDeltaMovesOneEitherWay) {
    struct Case {
        const char* what;
        // The high word is the delta as a signed 16-bit number: 0xFF88 is -120, toward the user,
        // and 0x0078 is +120, away. The low word holds key and button states, so an 8 there must
        // not move anything.
        uint32_t wParam;
        int move;
        int pageUps = 2;  // from the newest position, 15
    } cases[] = {
        {"toward the user", 0xFF880000u, 1},
        {"toward the user with a key held", 0xFF880008u, 1},
        {"away", 0x00780000u, -1},
        {"key state alone", 0x00000008u, 0},
        {"toward the user at the newest", 0xFF880000u, 0, 0},
        {"away at the oldest", 0x00780000u, 0, 4},
    };
    RunWith([&] {
        Push(20);
        OpenLog();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Opening again while open goes back to the newest position, so every case counts its
            // page ups from 15: two lead to 5, where a step either way is free, and the fourth
            // finds the log already at 0 and stays there.
            Log()->Open(nullptr, nullptr);
            for (int k = 0; k < c.pageUps; ++k) Key(VK_PRIOR);
            const int before = Log()->GetPosition();
            Wheel(c.wParam);
            EXPECT_EQ(Log()->GetPosition(), before + c.move);
        }
    });
}

TEST_F(BacklogTest, DownAtTheNewestPageClosesAndPutsTheSceneBack) {
    RunWith([&] {
        Push(4);
        Back()->FillRect(0, 0, 800, 600, 10, 20, 30);
        OpenLog();
        EXPECT_NE(At(400, 300), (Rgb{10, 20, 30}));
        EXPECT_FALSE(app->GetMesWinDraw()->IsEnabled());
        Key(VK_DOWN);
        Frames(2);
        EXPECT_FALSE(Listed(Log()));
        EXPECT_TRUE(Listed(&scene));
        EXPECT_TRUE(app->GetWindow()->GetTargetList()->IsListed(&scene));
        EXPECT_FALSE(scene.IsRemoved());
        EXPECT_TRUE(app->GetMesWinDraw()->IsEnabled());
        EXPECT_EQ(At(400, 300), (Rgb{10, 20, 30})) << "the screen as it was";
    });
}

TEST_F(BacklogTest, TheWeatherStandsStillWhileOpenAndGetsItsOwnStateBackOnClose) {
    RunWith([&] {
        Push(2);
        CRainEffect* rain = app->GetRainEffect();
        CSnowEffect* snow = app->GetSnowEffect();
        CLeafEffect* leaves = app->GetLeafEffect();
        rain->SetEnabled(1);
        snow->SetEnabled(0);  // paused by someone else: it stays paused
        leaves->SetEnabled(1);
        OpenLog();
        // All three read 0 here, rain and leaves because of the backlog, snow because it was off
        // before. If the second Open saved the states again, it would save these zeros, and rain
        // and leaves would stay off after the close.
        EXPECT_EQ(rain->IsEnabled(), 0);
        EXPECT_EQ(snow->IsEnabled(), 0);
        EXPECT_EQ(leaves->IsEnabled(), 0);
        Log()->Open(nullptr, nullptr);  // again while open: the first states are kept
        Send(WM_RBUTTONUP, 400, 300);
        Frames(2);
        ASSERT_FALSE(Listed(Log()));
        EXPECT_EQ(rain->IsEnabled(), 1);
        EXPECT_EQ(snow->IsEnabled(), 0);
        EXPECT_EQ(leaves->IsEnabled(), 1);
    });
}

TEST_F(BacklogTest, AVoiceIconReplaysTheEntrysVoicesAtItsLastSlotsVolume) {
    struct Case {
        const char* what;
        // Volumes come out at -70 a step, with the step held to the range 0 to 100: 40 gives
        // -2800, 500 counts as 100 and gives -7000, and -9 counts as 0. None is above 0, so 1 is
        // free as the mark for no replay.
        int32_t attenuation;
        int32_t muted;
        int32_t volume;  // of every channel; 1: no replay
    } cases[] = {
        {"step 40", 40, 0, -2800},
        {"a step out of range", 500, 0, -7000},
        {"a negative step", -9, 0, 0},
        {"voices muted", 40, 1, 1},
    };
    RunWith([&] {
        Push(1, 0, "v_a.ogg", "v_c.ogg");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SystemSettings& s = app->GetGameSystem()->GetSystemData().GetSettings();
            // Slot 0 has a voice too, and its step 0 would give volume 0. Only the step of the
            // last voiced slot, 2, gives all six channels the expected value.
            s.nVoiceAttenuation[0] = 0;
            s.nVoiceAttenuation[2] = c.attenuation;
            s.nVoiceMuted = c.muted;
            OpenLog();
            const CHistory::EntryLayout& r = Log()->GetLayout(0);
            Click(r.nX + 40, r.nY + 45);
            Frames(2);
            if (c.volume == 1) {
                EXPECT_FALSE(Log()->IsReplaying());
            } else {
                EXPECT_TRUE(Log()->IsReplaying());
                EXPECT_EQ(Log()->GetVoiceChannel(0)->GetFileName(), "v_a.ogg");
                EXPECT_EQ(Log()->GetVoiceChannel(2)->GetFileName(), "v_c.ogg");
                for (int k = 0; k < 6; ++k) EXPECT_EQ(Log()->GetVoiceChannel(k)->GetBuffer()->GetVolume(), c.volume);
                EXPECT_EQ(Log()->GetVoiceChannel(0)->GetArchive(), app->GetVoiceArchive());
            }
            Send(WM_RBUTTONUP, 400, 300);
            Frames(2);
            EXPECT_FALSE(Listed(Log()));
        }
    });
}

TEST_F(BacklogTest, TheKeysMoveByOneOrFiveAndCloseOnlyPastTheNewest) {
    struct Case {
        const char* what;
        // Moves stop at either end: from 15, three page ups reach 0 and a fourth stays there; from
        // 14, page down stops at 15 rather than closing. Closing takes a forward key pressed when
        // the newest position is already shown.
        std::vector<WPARAM> keys;
        int32_t position;  // -1: closed
    } cases[] = {
        {"page up", {VK_PRIOR}, 10},
        {"up", {VK_UP}, 14},
        {"B", {'B'}, 14},
        {"page down from the middle", {VK_PRIOR, VK_PRIOR, VK_NEXT}, 10},
        {"down from the middle", {VK_UP, VK_UP, VK_DOWN}, 14},
        {"F from the middle", {VK_UP, 'F'}, 15},
        {"page up stops at the oldest", {VK_PRIOR, VK_PRIOR, VK_PRIOR, VK_PRIOR}, 0},
        {"page down stops at the newest", {VK_UP, VK_NEXT}, 15},
        {"page down at the newest", {VK_NEXT}, -1},
        {"down at the newest", {VK_DOWN}, -1},
        {"F at the newest", {'F'}, -1},
        {"another key", {VK_LEFT, VK_RIGHT, 'A'}, 15},
    };
    RunWith([&] {
        Push(20);  // 16 positions: it opens on 15
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            OpenLog();
            for (WPARAM k : c.keys) Key(k);
            Frames(2);
            EXPECT_EQ(Listed(Log()), c.position >= 0);
            if (c.position < 0) continue;
            EXPECT_EQ(Log()->GetPosition(), c.position);
            Send(WM_RBUTTONUP, 400, 300);
            Frames(2);
        }
    });
}

// The backlog stands over the scene's page dimmed by "LOG_BASE.BMP" blended
// with its alpha; each entry is put at x 127, the first at y 12 and each
// next one below the height of the one above, its page drawn 128 pixels in
// and the speaker's name at (10, 9), 13 x 13, in white; the entry pictures
// are blended with their alpha. GDI mode blends by
// floor(((s - d) x alpha + 255 x d + 255) / 256) per byte. The characters
// stand far enough apart that each one's pixels are its own: a character
// drawn alone into a clear layer gives its colours and alphas, and the whole
// column is worked out from them and checked pixel by pixel.
TEST_F(BacklogTest, EachEntryShowsItsTextAndSpeakerInItsPlaceOverTheDimmedPage) {
    // Wider than the 13 pixels of a cell, so that no two characters share a pixel and the order in
    // which they are blended makes no difference.
    constexpr int kApart = 30;
    auto page = [](HistoryEntry& e, const char* speaker, const char* text, int breaks) {
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.page.szSpeaker, speaker);
        int n = 0;
        for (int i = 0; text[i]; ++i, ++n) {
            MessageChar& cell = e.page.cells[n];
            cell.text[0] = text[i];
            cell.nWidth = cell.nHeight = 13;
            cell.nX = kApart * i;
            cell.nY = 30;
            cell.red = cell.green = cell.blue = 255;
        }
        for (int b = 0; b < breaks; ++b) std::strcpy(e.page.cells[n++].text, "\n");
        e.page.nCharCount = n;
    };
    // The colour tells pixels apart: green repeats after 256 columns, but blue steps up by 40
    // there. x 44 gives green 44 and blue 20, x 300 gives green 44 and blue 60, so a page drawn in
    // the wrong place shows up.
    const auto pagePixel = [](int x, int y) { return Rgb{y & 0xFF, x & 0xFF, 20 + 40 * (x / 256)}; };
    const auto blend = [](Rgb d, Rgb s, int a) {
        // The sum never falls below 255, so integer division rounds down as the formula asks.
        // Alpha 0 gives back d, for example (255 x 200 + 255) / 256 = 200, and alpha 255 gives s.
        const auto one = [a](int dv, int sv) { return ((sv - dv) * a + 255 * dv + 255) / 256; };
        return Rgb{one(d.r, s.r), one(d.g, s.g), one(d.b, s.b)};
    };
    RunWith([&] {
        const char* speakers[] = {"A", "W"};
        const char* texts[] = {"Hello", "World!"};
        const int breaks[] = {7, 0};
        for (int k = 0; k < 2; ++k) {
            page(Log()->HeadEntry(), speakers[k], texts[k], breaks[k]);
            Log()->Advance();
        }
        CDirectDrawSurface* scenePage = app->GetGameMain()->GetPageSurface(0);
        ASSERT_EQ(scenePage->Create(800, 600, DDSCAPS_SYSTEMMEMORY), 0);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const Rgb c = pagePixel(x, y);
                testsupport::SetRaw(*scenePage, x, y, static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b));
            }
        MoveTo(5, 5);
        OpenLog();
        Key(VK_UP);  // both pages
        Frame();
        ASSERT_EQ(Log()->GetShownCount(), 2);

        // The column as it should be: the dimmed page, then each character.
        std::vector<Rgb> want(800 * 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) want[y * 800 + x] = blend(pagePixel(x, y), BaseColour(x, y), BaseAlpha(x, y));
        struct Placed {
            char ch;
            int x, y;
        };
        std::vector<Placed> characters;
        const int top[] = {12, 12 + 232};  // seven breaks take 232 pixels
        for (int k = 0; k < 2; ++k) {
            // In the first entry H lands at x 255, y 42, with the next letter 30 further right,
            // and the speaker A at 137, 21. The second entry lies 232 lower, so its text is at y
            // 274 and its speaker at y 253.
            for (int i = 0; texts[k][i]; ++i) characters.push_back({texts[k][i], 127 + 128 + kApart * i, top[k] + 30});
            characters.push_back({speakers[k][0], 127 + 10, top[k] + 9});
        }
        int drawn = 0;
        for (const Placed& c : characters) {
            const char ch[2] = {c.ch, 0};
            CDirectDrawSurface layer;
            ASSERT_EQ(layer.Create(40, 30, DDSCAPS_SYSTEMMEMORY), 0);
            layer.FillRect(0, 0, 40, 30, 0, 0, 0);
            layer.GetAlphaPlane()->Fill(0);
            DrawTextStringSized(&layer, ch, 4, 4, 13, 13, 255, 255, 255, 0);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const int a = layer.GetAlphaPlane()->GetRow(y)[x];
                    if (a == 0) continue;
                    ++drawn;
                    const Rgb s = testsupport::RgbAt(layer, x, y);
                    // The character was drawn at (4, 4) in its layer, which leaves a margin for
                    // pixels outside its box. Taking the 4 off again puts each pixel at its true
                    // place on the screen, where it is blended over the dimmed page already in
                    // want.
                    Rgb& w = want[(c.y + y - 4) * 800 + (c.x + x - 4)];
                    w = blend(w, s, a);
                }
        }
        // Without this check, text drawing that put down no pixels at all would go unnoticed,
        // since the expected and the actual screen would then agree.
        EXPECT_GT(drawn, 100) << "the characters have pixels";
        // Every differing pixel is counted, but only the first five are printed. The comparison
        // stops before x 620, short of the buttons' column that begins at 626.
        int wrong = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 620; ++x)
                if (At(x, y) != want[y * 800 + x] && wrong++ < 5)
                    ADD_FAILURE() << x << ", " << y << ": " << At(x, y) << " want " << want[y * 800 + x];
        EXPECT_EQ(wrong, 0) << "pixels off the column as worked out";
    });
}

// Every look is read from its own place in the parts picture: the hovered
// button from x 0 of its row, pressed from x 160; the voice icon from
// (0, 203), lit while hovered from (40, 203).
TEST_F(BacklogTest, ButtonsAndTheVoiceIconTakeTheirLooksFromTheirRowsOfTheParts) {
    struct Case {
        const char* what;
        int y;        // of the button's picture
        int sourceY;  // in the parts picture
    } cases[] = {
        {"to oldest", 155, 0},   {"back 5", 187, 29},     {"back 1", 219, 58}, {"forward 1", 268, 87},
        {"forward 5", 300, 116}, {"to newest", 332, 145}, {"close", 381, 174},
    };
    RunWith([&] {
        Push(1, 0, "v_a.ogg");
        MoveTo(5, 5);
        OpenLog();
        const CHistory::EntryLayout& r = Log()->GetLayout(0);
        // Offsets inside a picture carry over from the screen to the parts: the icon's corner is
        // at (23, 30) in the entry, so the pixel 3 right and 4 down of it must come from (3, 207),
        // and from (43, 207) once hovered.
        EXPECT_EQ(LookAt(r.nX + 23 + 3, r.nY + 30 + 4), (Place{3, 203 + 4})) << "the icon, not hovered";
        MoveTo(r.nX + 23 + 3, r.nY + 30 + 4);
        Frame();
        EXPECT_EQ(LookAt(r.nX + 23 + 3, r.nY + 30 + 4), (Place{40 + 3, 203 + 4})) << "the icon, hovered";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            MoveTo(626 + 7, c.y + 11);
            Frame();
            EXPECT_EQ(LookAt(626 + 7, c.y + 11), (Place{7, c.sourceY + 11})) << "hovered";
            EXPECT_EQ(LookAt(626 + 159, c.y + 28), (Place{159, c.sourceY + 28})) << "its far corner";
            Send(WM_LBUTTONDOWN, 626 + 7, c.y + 11);
            Frame();
            EXPECT_EQ(LookAt(626 + 7, c.y + 11), (Place{160 + 7, c.sourceY + 11})) << "pressed";
            // Let go away from every button.
            MoveTo(5, 5);
            // A release over the button would complete a click and the button would do its work,
            // in the last row closing the log before the check below.
            Send(WM_LBUTTONUP, 5, 5);
            Frame();
            EXPECT_EQ(PlaceOf(At(626 + 7, c.y + 11)).x, -1) << "not hovered";
        }
    });
}

TEST(BacklogLayout, AnEntryTakes116PixelsPerSixLineBreaks) {
    struct Case {
        int breaks;
        // The height is 116 x (breaks / 6 + 1) in whole numbers: 5 breaks stay at 116, 6 and 11
        // both give 232, and 12 gives 348.
        int32_t height;
    } cases[] = {{0, 116}, {5, 116}, {6, 232}, {7, 232}, {11, 232}, {12, 348}};
    for (const Case& c : cases) {
        MessagePage page{};
        for (int i = 0; i < c.breaks; ++i) std::strcpy(page.cells[i].text, "\n");
        page.nCharCount = c.breaks;
        EXPECT_EQ(CHistory::EntryHeight(page), c.height) << c.breaks;
    }
    MessagePage hostile{};
    // The cells hold no break, so the height stays at one block of 116; walking as many cells as
    // the count claims would run far past the end of the array.
    hostile.nCharCount = 1 << 30;
    EXPECT_EQ(CHistory::EntryHeight(hostile), 116) << "a count past the cells reads only the cells";
}

TEST_F(BacklogTest, AnEmptyRingOpensNothing) {
    RunWith([&] {
        app->GetTaskList()->AddTask(&scene, kPriorityScene);
        // 0 tells that nothing was opened. The scene must then keep its place, since no close
        // would follow to put it back.
        EXPECT_EQ(Log()->Open(&scene, &scene), 0);
        EXPECT_TRUE(Listed(&scene));
        EXPECT_FALSE(Listed(Log()));
    });
}

}  // namespace
