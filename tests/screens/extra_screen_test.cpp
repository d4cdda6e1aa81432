// The extras list on the fake window: its rows' looks, what a click plays,
// and how it leaves the menu when it returns to the title.
#include "screens/extra_screen.h"

#include <gtest/gtest.h>

#include "effects/effects.h"
#include "host/text/sj_literal.h"
#include "screen_app.h"
#include "sound/sound_channel.h"

namespace {

using testsupport::Listed;
using testsupport::Rgb;

constexpr Rgb kBase{10, 20, 30};
constexpr Rgb kHover{0, 200, 0};
constexpr Rgb kPressed{200, 0, 0};
constexpr Rgb kPlaying{0, 0, 200};
constexpr Rgb kBack{200, 200, 0};
constexpr Rgb kBackPressed{0, 200, 200};

// The parts picture: the three looks of the four rows stacked, then the
// back button's two looks side by side.
std::vector<uint8_t> Parts() {
    testsupport::BmpPicture p;
    p.width = 432;
    p.height = 392;
    p.bgr.resize(static_cast<size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            Rgb c = y < 112 ? kHover : y < 224 ? kPressed : y < 336 ? kPlaying : (x < 120 ? kBack : kBackPressed);
            uint8_t* px = p.Pixel(x, y);
            px[0] = static_cast<uint8_t>(c.b), px[1] = static_cast<uint8_t>(c.g), px[2] = static_cast<uint8_t>(c.r);
        }
    return testsupport::WriteBmp24(p);
}

class ExtraScreenTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        pictures.Add("mode_extra_base.bmp", testsupport::SolidBmp(800, 600, kBase));
        pictures.Add("mode_extra_parts.bmp", Parts());
        scripts.Add("num.csv", "name,init,min,max\r\n");
        scripts.Add("extra_cg.csv", "count=0\r\n");
        scripts.Add("extra_bgm.csv", "count=0\r\n");
        scripts.Add("extra_ext.csv", "count=2\r\next0=orgel\r\next1=bell\r\n");
        scripts.Add("extra_mem.csv", "count=0\r\n");
        // Two seconds that rise steadily: how far a sound has played shows in its samples.
        std::vector<int16_t> ramp(2 * 22050);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(-11000 + static_cast<int>(i) / 2);
        bgm.Add("orgel.ogg", testsupport::PcmWave(ramp, 22050, 1));
        AddSounds(bgm, {"bell.ogg"});
    }
    CExtraScreen* Screen() { return app->GetExtraScreen(); }
    void OpenScreen() {
        Screen()->Open();
        Screen()->m_WaitLink.SetWaiter(&title);
        for (int i = 0; i < 100 && Screen()->m_WaitLink.IsBlocked(); ++i) Frame(20);
        ASSERT_FALSE(Screen()->m_WaitLink.IsBlocked());
    }
    static int RowY(int row) { return 232 + 28 * row + 14; }
    CSoundChannel* Bgm() { return app->GetGameSystem()->GetSoundChannel(0); }
    bool Grayed(UINT id) { return MenuItem(id)->grayed; }

    CTaskWaitLink title;
};

TEST_F(ExtraScreenTest, HitTestGivesSharedEdgesToTheUpperRow) {
    struct Case {
        int x, y, item;
    } cases[] = {
        {15, 232, 1}, {447, 260, 1}, {200, 261, 2}, {200, 288, 2}, {200, 316, 3}, {200, 344, 4},
        {200, 345, 0}, {14, 240, 0}, {448, 240, 0}, {15, 544, 5}, {135, 600, 5}, {136, 560, 0}, {60, 543, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CExtraScreen::HitTest(c.x, c.y), c.item) << c.x << "," << c.y;
}

TEST_F(ExtraScreenTest, RowsShowHoverPressedAndPlayingLooks) {
    RunWith([&] {
        OpenScreen();
        EXPECT_TRUE(Grayed(IDM_SAVE));
        EXPECT_FALSE(Grayed(IDM_RETURN_TO_TITLE));
        MoveTo(100, RowY(0));
        Frame();
        EXPECT_EQ(At(100, RowY(0)), kHover);
        EXPECT_EQ(At(100, RowY(1)), kBase);
        Send(WM_LBUTTONDOWN, 100, RowY(0));
        Frame();
        EXPECT_EQ(At(100, RowY(0)), kPressed);
        EXPECT_EQ(Send(WM_LBUTTONUP, 100, RowY(0)), 1);
        EXPECT_EQ(Bgm()->GetFileName(), "orgel.ogg");
        EXPECT_EQ(Bgm()->GetLoop(), 0);
        ASSERT_TRUE(app->IsBgmPlaying());
        // The playing row keeps its look, hovered or not.
        MoveTo(100, RowY(3));
        Frame();
        EXPECT_EQ(At(100, RowY(0)), kPlaying);
        EXPECT_EQ(At(100, RowY(3)), kHover);
        // Another row stops the first and plays its own.
        Click(100, RowY(1));
        Frame();
        EXPECT_EQ(Bgm()->GetFileName(), "bell.ogg");
        EXPECT_EQ(At(100, RowY(0)), kBase);
        EXPECT_EQ(At(100, RowY(1)), kPlaying);
        // Once it has stopped, the row loses its look even under the pointer.
        Bgm()->Stop();
        Frame();
        EXPECT_EQ(At(100, RowY(1)), kBase);
        // A row without a record plays nothing.
        Click(100, RowY(3));
        EXPECT_EQ(Screen()->GetPlayingRow(), 3);
        EXPECT_FALSE(app->IsBgmPlaying());
        MoveTo(60, 570);
        Frame();
        EXPECT_EQ(At(60, 570), kBack);
    });
}

// The mean of the left channel over the next frames of the output.
double Level(host::NullAudio& audio, int frames) {
    const std::vector<int16_t> out = audio.Render(frames);
    double sum = 0;
    for (size_t i = 0; i < out.size(); i += 2) sum += out[i];
    return sum / frames;
}

TEST_F(ExtraScreenTest, ClickingThePlayingRowAgainPlaysItFromItsStart) {
    RunWith([&] {
        OpenScreen();
        Click(100, RowY(0));
        const double start = Level(audio, 441);
        EXPECT_LT(start, -9000);
        // Half a second on, the rise has come well up.
        audio.Render(22050);
        const double later = Level(audio, 441);
        EXPECT_GT(later, start + 4000);
        Click(100, RowY(0));
        EXPECT_EQ(Screen()->GetPlayingRow(), 0);
        ASSERT_TRUE(app->IsBgmPlaying());
        EXPECT_LT(Level(audio, 441), start + 1000);
        Frame();
        EXPECT_EQ(At(100, RowY(0)), kPlaying);
    });
}

TEST_F(ExtraScreenTest, BackLeavesAtOnceAndGraysTheReturnItem) {
    RunWith([&] {
        for (const UINT button : {WM_LBUTTONUP, WM_RBUTTONUP}) {
            SCOPED_TRACE(button);
            OpenScreen();
            Click(100, RowY(0));
            if (button == WM_LBUTTONUP) {
                Click(60, 570);
            } else {
                EXPECT_EQ(Send(WM_RBUTTONUP, 300, 100), 1);
            }
            Frame();
            EXPECT_FALSE(Listed(Screen()));
            EXPECT_EQ(title.IsSignaled(), 1);
            EXPECT_FALSE(app->IsBgmPlaying());
            EXPECT_TRUE(Grayed(IDM_RETURN_TO_TITLE));
            EXPECT_TRUE(Grayed(IDM_SAVE));
            EXPECT_FALSE(Grayed(IDM_SYSTEM));
        }
    });
}

TEST_F(ExtraScreenTest, TheReturnQuestionAsksOnlyWhileOpen) {
    RunWith([&] {
        EXPECT_EQ(Screen()->ConfirmReturnToTitle(), 0);
        EXPECT_TRUE(boxes.empty());
        OpenScreen();
        answer = IDCANCEL;
        EXPECT_EQ(Screen()->ConfirmReturnToTitle(), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, std::string(u8"タイトルに戻ります、宜しいですか？"_sj));
        Frame();
        EXPECT_TRUE(Listed(Screen()));
        answer = IDOK;
        EXPECT_EQ(Screen()->ConfirmReturnToTitle(), 1);
        Frame();
        EXPECT_FALSE(Listed(Screen()));
    });
}

}  // namespace
