// The settings screen on the fake window: each slider by click and by drag
// past both edges, what the screen stores back and how it reads stored
// values out of range, the samples, and its buttons.
#include "screens/system_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/data/system_data.h"
#include "game/scene/game_main.h"
#include "host/text/sj_literal.h"
#include "screen_app.h"
#include "screens/screens.h"
#include "sound/sound_channel.h"
#include "text/history.h"
#include "work_surfaces.h"

namespace {

using testsupport::Listed;
using testsupport::Rgb;
using testsupport::Place;
using testsupport::PlaceOf;

// Blue below 128: no place of the parts' coordinates.
constexpr Rgb kBase{220, 220, 40};

// The fixture supplies a base picture and a parts picture whose colours cannot be mistaken for
// each other, so that a test can read from one presented pixel whether a part was drawn there and
// which source pixel it came from.
class SystemScreenTest : public testsupport::ScreenAppTest {
protected:
    // The entries have to be added here or in the test before RunWith, because RunWith opens the
    // archives before it calls the body.
    void SetUp() override {
        ScreenAppTest::SetUp();
        pictures.Add("sys_base.bmp", testsupport::SolidBmp(800, 600, kBase));
        // The size follows the layout that the tests read: two looks of 160 pixels side by side,
        // fifteen rows of 19 lines ending at 285, and the knobs in the 23 lines from there to 308.
        pictures.Add("sys_parts.bmp", testsupport::Coordinates(320, 308));
        // Scene skip is a script variable and not a field of the settings record, so the table has
        // to declare it, with start value 0 and range 0 to 1, for
        // BackStoresTheValuesInTheSettingsRecord to read it back.
        scripts.Add("num.csv", std::string("name,init,min,max\r\n") + std::string(u8"g_シーンスキップ"_sj) + ",0,0,1\r\n");
    }
    CSystemScreen* Screen() { return app->GetSystemScreen(); }
    SystemSettings& Settings() { return app->GetGameSystem()->GetSystemData().GetSettings(); }
    // A test that wants particular stored settings writes them before this call, since the screen
    // takes its values from the record while it is being opened. Later changes are made through
    // the mouse.
    void OpenScreen() {
        testsupport::MakeWorkSurfaces(app);
        Screen()->Prepare();
        Screen()->Open();
        Screen()->m_WaitLink.SetWaiter(&waiter);
        Frame();
    }
    void Press(int x, int y) { Send(WM_LBUTTONDOWN, x, y); }
    void Release(int x, int y) { Send(WM_LBUTTONUP, x, y); }
    // Where in the parts picture the presented pixel came from.
    Place LookAt(int x, int y) {
        // Input shows only in the next presented frame, so one is run before the pixel is read.
        // Where nothing is drawn the base colour gives (-1, -1), which is why tests compare x with
        // -1.
        Frame();
        return PlaceOf(At(x, y));
    }
    // A member and not a local of OpenScreen, because the screen goes on using it after OpenScreen
    // returns: closing the screen signals it.
    CTaskWaitLink waiter;
};

// Knob rows: item, y inside the row, left end of the track.
struct Slider {
    const char* what;
    int index;  // into GetSliderValue
    int y;
    // The value is counted from 5 pixels right of this, half of the knob's 11 pixels rounded down,
    // and 120 pixels make the full 100: on a track at 576, x 581 is 0 and x 701 is 100.
    int left;
};
// The voice rows stand 25 pixels apart, so voice 3 is at 185 + 2 x 25 = 235 and voice 6 at 185 + 5
// x 25 = 310. The auto wait track lies in the left column, hence its other left end.
constexpr Slider kSliders[] = {
    {"music", 0, 100, 576},   {"effects", 1, 125, 576}, {"voice 1", 2, 185, 576}, {"voice 3", 4, 235, 576},
    {"voice 6", 7, 310, 576}, {"auto wait", 8, 126, 159},
};

TEST_F(SystemScreenTest, EachSliderFollowsAClickAndADragPastBothEdges) {
    RunWith([&] {
        OpenScreen();
        for (const Slider& s : kSliders) {
            SCOPED_TRACE(s.what);
            Press(s.left + 65, s.y);
            // 60 pixels along the track give 60 x 100 / 120 = 50. The press alone sets the value,
            // with no move needed.
            const int32_t middle = (s.left + 65 - (s.left + 5)) * 100 / 120;
            EXPECT_EQ(Screen()->GetSliderValue(s.index), middle);
            EXPECT_EQ(Screen()->GetPressedItem() != 0, true);
            // A captured drag past the left edge gives negative x.
            MoveTo(-40, s.y + 200);
            EXPECT_EQ(Screen()->GetSliderValue(s.index), 0);
            // This move and the one before also leave the row vertically, so the drag has to
            // follow the item that was pressed and not the row under the pointer.
            MoveTo(s.left + 600, s.y - 80);
            EXPECT_EQ(Screen()->GetSliderValue(s.index), 100);
            MoveTo(s.left + 30, s.y);
            // 25 x 100 / 120 is 20.83, and the integer division drops the fraction: 20. Coming
            // back onto the track after 100 also shows that the drag survived both edges.
            EXPECT_EQ(Screen()->GetSliderValue(s.index), (s.left + 30 - (s.left + 5)) * 100 / 120);
            Release(s.left + 30, s.y);
            EXPECT_EQ(Screen()->GetPressedItem(), 0);
            // Were the slider still held, this position left of the track would pull the value
            // from 20 to 0.
            MoveTo(s.left - 40, s.y);
            EXPECT_EQ(Screen()->GetSliderValue(s.index), (s.left + 30 - (s.left + 5)) * 100 / 120)
                << "moves after the release drag nothing";
        }
    });
}

// Every hit bound is exclusive: one pixel in is the item, the bound itself
// is not.
TEST(SystemScreenHitTest, EveryBoundIsExclusive) {
    // Item 0 is nothing; a slider's item is its GetSliderValue index plus one, and the options and
    // buttons follow from 10. The points come in pairs around a bound: 576 misses and 577 hits,
    // 705 hits and 706 misses. Rows that adjoin leave a gap, as y 208 and 209 belong to neither
    // item 10 nor item 11. HitTest is static, so no application is stood up.
    struct Case {
        int x, y, item;
    } cases[] = {
        {576, 100, 0},  {577, 100, 1},  {705, 100, 1},  {706, 100, 0},  {600, 91, 0},   {600, 92, 1},
        {600, 111, 1},  {600, 112, 0},  {600, 116, 0},  {600, 117, 2},  {600, 136, 2},  {600, 137, 0},
        {600, 176, 0},  {600, 177, 3},  {600, 196, 3},  {600, 197, 0},  {600, 302, 8},  {600, 321, 8},
        {159, 120, 0},  {160, 120, 9},  {288, 120, 9},  {289, 120, 0},  {200, 117, 0},  {200, 118, 9},
        {200, 137, 9},  {200, 138, 0},  {147, 200, 0},  {148, 200, 10}, {306, 200, 10}, {307, 200, 0},
        {200, 189, 0},  {200, 190, 10}, {200, 207, 10}, {200, 208, 0},  {200, 209, 0},  {200, 210, 11},
        {200, 227, 11}, {200, 228, 0},  {200, 285, 12}, {200, 342, 14}, {200, 343, 0},  {200, 437, 16},
        {200, 552, 19}, {488, 500, 0},  {489, 500, 22}, {647, 500, 22}, {648, 500, 0},  {500, 400, 20},
        {500, 437, 21}, {500, 515, 23}, {500, 552, 24}, {500, 553, 0},
    };
    for (const Case& c : cases) {
        int32_t value = -1;
        EXPECT_EQ(CSystemScreen::HitTest(c.x, c.y, &value), c.item) << c.x << ", " << c.y;
    }
    // The value under the pointer: (x - 581) x 100 / 120 on a volume track,
    // (x - 164) x 100 / 120 on the auto-mode one, within 0 to 100.
    const struct {
        // The hit area is wider than the 120 pixels of the scale, so the ends need the limits: x
        // 577 gives -4 x 100 / 120 = -3, held at 0, and x 703 gives 122 x 100 / 120 = 101, held at
        // 100.
        int x, y;
        int32_t value;
    } values[] = {{577, 100, 0}, {582, 100, 0}, {593, 100, 10}, {702, 100, 100}, {703, 100, 100}, {705, 100, 100},
                  {160, 120, 0}, {224, 120, 50}, {285, 120, 100}, {288, 120, 100}};
    for (const auto& v : values) {
        // -1 lies outside 0 to 100, so a value that HitTest failed to write cannot pass for a
        // result.
        int32_t value = -1;
        CSystemScreen::HitTest(v.x, v.y, &value);
        EXPECT_EQ(value, v.value) << v.x;
    }
}

TEST_F(SystemScreenTest, TheMusicSliderSetsTheMusicVolumeWhileDragged) {
    RunWith([&] {
        OpenScreen();
        Press(576 + 65, 100);
        MoveTo(-500, 100);
        // Read before the release, so the volume must follow the drag itself. The scale is 70
        // hundredths of a decibel for each step below 100: value 0 is 100 x -70 = -7000. Channels
        // 0 and 1 both have to take it.
        for (int c : {0, 1}) EXPECT_EQ(app->GetGameSystem()->GetSoundChannel(c)->GetBuffer()->GetVolume(), -7000);
        MoveTo(900, 100);
        for (int c : {0, 1}) EXPECT_EQ(app->GetGameSystem()->GetSoundChannel(c)->GetBuffer()->GetVolume(), 0);
        Release(900, 100);
    });
}

TEST_F(SystemScreenTest, EachKnobIsDrawnAtItsSlidersValue) {
    RunWith([&] {
        Settings().nBgmAttenuation = 50;  // music at 50
        OpenScreen();
        Frame();
        // The knob's left edge stands at the track's left plus value x 120 / 100, here 576 + 60,
        // and its top at 91. The pixel 5 right and 10 down from that corner therefore comes from
        // (5, 295) of the parts.
        EXPECT_EQ(PlaceOf(At(576 + 60 + 5, 101)), (Place{5, 285 + 10})) << "the knob at 50";
        EXPECT_EQ(At(576 + 5, 101), kBase) << "none at 0";
        // The pointer is at 60 pixels of the scale, which is 50 again, so the knob stays in place
        // and only its look changes: the pressed knob lies 11 pixels right of the plain one in the
        // parts.
        Press(576 + 5 + 60, 100);
        EXPECT_EQ(LookAt(576 + 60 + 5, 101), (Place{11 + 5, 285 + 10})) << "pressed";
        Release(576 + 5 + 60, 100);
        EXPECT_EQ(LookAt(576 + 60 + 5, 101), (Place{5, 285 + 10}));
        // The auto-mode knob stands on its own track.
        Press(159 + 5 + 30, 126);  // 25
        EXPECT_EQ(LookAt(159 + 30 + 2, 117 + 3), (Place{11 + 2, 285 + 3}));
        Release(159 + 5 + 30, 126);
    });
}

// Each option row's looks by the drawing rule: hovered and not selected the
// hover look from x 160 of its row, selected (hovered or not) from x 0; a
// button shows only while hovered, from x 0 while the button is held.
TEST_F(SystemScreenTest, OptionsAndButtonsTakeTheLooksOfTheirRows) {
    // Here left and top are the place on the screen and row is the source line in the parts, (item
    // - 10) x 19: item 14 reads from 76 and item 24 from 266. The item number itself only labels a
    // failure.
    struct Row {
        int item, left, top, row;
        int other;  // the top of another option of its group; 0 for a button
    } rows[] = {
        {10, 147, 189, 0, 209},   {11, 147, 209, 19, 189},  {12, 147, 284, 38, 304},  {13, 147, 304, 57, 324},
        {14, 147, 324, 76, 284},  {15, 147, 399, 95, 419},  {16, 147, 419, 114, 399}, {17, 147, 494, 133, 514},
        {18, 147, 514, 152, 534}, {19, 147, 534, 171, 494}, {20, 488, 399, 190, 419}, {21, 488, 419, 209, 399},
        {22, 488, 494, 228, 0},   {23, 488, 514, 247, 0},   {24, 488, 534, 266, 0},
    };
    RunWith([&] {
        OpenScreen();
        for (const Row& r : rows) {
            SCOPED_TRACE(r.item);
            const int x = r.left + 9, y = r.top + 7;
            const Place selected{9, r.row + 7}, hover{160 + 9, r.row + 7};
            if (r.other) {
                // The choices carry over from one row to the next, so another option is selected
                // first; otherwise this one might already be selected and the hover look would not
                // appear.
                Click(r.left + 80, r.other + 10);  // another option of the group
                MoveTo(x, y);
                EXPECT_EQ(LookAt(x, y), hover) << "hovered";
                // (400, 300) lies between the columns of items, so nothing is hovered there.
                MoveTo(400, 300);
                EXPECT_EQ(LookAt(x, y).x, -1) << "neither hovered nor selected";
                Press(x, y);
                EXPECT_EQ(LookAt(x, y), selected) << "pressed";
                Release(x, y);
                EXPECT_EQ(LookAt(x, y), selected) << "selected and hovered";
                // A look is 160 by 19 pixels, so this is its last pixel; a copy one column or line
                // too small would show the base here.
                EXPECT_EQ(LookAt(r.left + 159, r.top + 18), (Place{159, r.row + 18})) << "its far corner";
                MoveTo(400, 300);
                EXPECT_EQ(LookAt(x, y), selected) << "selected";
            } else {
                // The row before left the pointer at (400, 300), so the button starts out not
                // hovered.
                EXPECT_EQ(LookAt(x, y).x, -1) << "not hovered";
                MoveTo(x, y);
                EXPECT_EQ(LookAt(x, y), hover) << "hovered";
                Press(x, y);
                EXPECT_EQ(LookAt(x, y), selected) << "held";
                MoveTo(400, 300);  // let go away from every item: nothing happens
                Release(400, 300);
                EXPECT_EQ(LookAt(x, y).x, -1);
                EXPECT_EQ(Screen()->GetState(), CSystemScreen::kOpen);
            }
        }
    });
}

TEST_F(SystemScreenTest, TheDisplayOptionsSwitchTheDisplayAtOnce) {
    RunWith([&] {
        OpenScreen();
        ASSERT_EQ(app->GetDraw()->IsFullscreen(), 0);
        Press(500, 410);  // full screen
        EXPECT_EQ(app->GetDraw()->IsFullscreen(), 1) << "at the press, before any button";
        // The settings record changes together with the display at the press, without waiting for
        // the back button.
        EXPECT_EQ(Settings().nFullScreen, 1);
        Release(500, 410);
        Press(500, 430);  // window
        EXPECT_EQ(app->GetDraw()->IsFullscreen(), 0);
        EXPECT_EQ(Settings().nFullScreen, 0);
        Release(500, 430);
    });
}

TEST_F(SystemScreenTest, BackStoresTheValuesInTheSettingsRecord) {
    RunWith([&] {
        Settings().nTextSpeed = 3;
        // Both mute switches start at 1, a value the screen does not offer to change, so that
        // storing the volumes beside them would be seen to overwrite them.
        Settings().nSeMuted = 1;
        Settings().nBgmMuted = 1;
        OpenScreen();
        Press(576 + 5 + 60, 125);  // effects 50
        Release(576 + 5 + 60, 125);
        Press(159 + 5 + 68, 126);  // auto wait 56
        Release(159 + 5 + 68, 126);
        Press(200, 320);  // fast text
        Release(200, 320);
        Press(200, 200);  // scene skip on
        Release(200, 200);
        Press(200, 430);  // skip unread on
        Release(200, 430);
        Press(200, 545);  // effects off
        Release(200, 545);
        Press(550, 505);  // back
        Release(550, 505);
        Frames(3);
        EXPECT_FALSE(Listed(Screen()));
        EXPECT_TRUE(waiter.IsSignaled());
        EXPECT_EQ(Settings().nSeAttenuation, 50);
        // The record holds tenths of the slider: 68 x 100 / 120 = 56 is stored as 56 / 10 = 5, and
        // Prepare later turns it back into 50. The one slider also writes nAutoWaitVoice.
        EXPECT_EQ(Settings().nAutoWait, 5) << "multiples of 10 only";
        EXPECT_EQ(Settings().nAutoWaitVoice, 5);
        EXPECT_EQ(Settings().nTextSpeed, 1);
        EXPECT_EQ(Settings().nRunOnUnread, 1);
        EXPECT_EQ(Settings().nEffects, 0);
        EXPECT_EQ(Settings().nSeMuted, 1) << "the mute switches beside the volumes stay";
        EXPECT_EQ(Settings().nBgmMuted, 1);
        EXPECT_EQ(Variable(std::string(u8"g_シーンスキップ"_sj).c_str()), 1);
        Screen()->Prepare();
        EXPECT_EQ(Screen()->GetSliderValue(8), 50) << "reopens as 50";
    });
}

TEST_F(SystemScreenTest, StoredValuesOutOfRangeAreClampedWhereTheScreenReadsThem) {
    RunWith([&] {
        SystemSettings& s = Settings();
        s.nBgmAttenuation = 250;
        s.nSeAttenuation = -5;
        s.nVoiceAttenuation[0] = 0x7FFFFFFF;
        // The volumes are stored as attenuation, the slider value being 100 minus it. The extreme
        // numbers matter because 100 - INT32_MIN does not fit in 32 bits unless the stored value
        // is limited first. Entry 5 of this array is slider 7, as the voices begin at slider 2.
        s.nVoiceAttenuation[5] = INT32_MIN;
        s.nAutoWait = 99;
        s.nTextSpeed = 7;
        OpenScreen();
        EXPECT_EQ(Screen()->GetSliderValue(0), 0);
        EXPECT_EQ(Screen()->GetSliderValue(1), 100);
        EXPECT_EQ(Screen()->GetSliderValue(2), 0);
        EXPECT_EQ(Screen()->GetSliderValue(7), 100);
        EXPECT_EQ(Screen()->GetSliderValue(8), 100);
        EXPECT_EQ(Screen()->GetTextSpeedChoice(), 1) << "another speed keeps normal";
        // Storing writes the limited values over the bad ones: slider 0 becomes attenuation 100,
        // slider 100 becomes 0, and auto wait 100 becomes 10. The reference s is the live record,
        // so the checks below see it.
        Screen()->ApplySettings();
        EXPECT_EQ(s.nBgmAttenuation, 100);
        EXPECT_EQ(s.nSeAttenuation, 0);
        EXPECT_EQ(s.nAutoWait, 10);
        EXPECT_EQ(s.nTextSpeed, 3);
    });
}

// Heard at the mixer: half a second of tone under each sample's name, and only
// under that name, so a sample played from the wrong archive or under another
// name stays silent.
TEST_F(SystemScreenTest, AReleaseOnAVoiceSliderPlaysItsSampleOnTheBacklogsFirstChannel) {
    const std::vector<uint8_t> sample = testsupport::PcmWave(testsupport::Tone(22050 / 2, 1, 22050, 441), 22050, 1);
    se.Add("sesample.ogg", sample);
    voices.Add("shiori0001.ogg", sample);
    // The loudest sample of the next ms of output.
    auto peak = [&](int ms) {
        int p = 0;
        // ms x 441 / 10 is the count for 44100 a second: 250 ms ask for 11025. Each call moves the
        // output on, so successive calls hear successive stretches of time.
        for (int16_t s : audio.Render(ms * 441 / 10)) p = std::max(p, std::abs(int{s}));
        return p;
    };
    const struct {
        const char* what;
        int x, y;
        int32_t volume;  // hundredths of a decibel
    } cases[] = {
        {"voice 3 at 25", 576 + 5 + 30, 235, (100 - 25) * -70},
        {"effects at 100", 576 + 5 + 120, 125, 0},
    };
    RunWith([&] {
        OpenScreen();
        CHistory* history = app->GetGameSystem()->GetHistory();
        ASSERT_NE(history, nullptr);
        CSoundChannel* channel = history->GetVoiceChannel(0);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Press(c.x, c.y);
            Release(c.x, c.y);
            EXPECT_EQ(channel->GetBuffer()->GetKind(), 1) << "a static buffer";
            EXPECT_EQ(channel->GetBuffer()->GetVolume(), c.volume);
            // 2000 hundredths of a decibel are a factor of ten in amplitude. At slider 25 the
            // volume is 75 x -70 = -5250, giving a peak of about 28; the fixed 2 in the tolerance
            // below leaves room for rounding at such low levels.
            const double level = 11976 * std::pow(10.0, c.volume / 2000.0);
            EXPECT_NEAR(peak(250), level, level * 0.02 + 2) << "heard at the slider's volume";
            // 250 and 260 ms together pass the sample's 500 ms, so a sound in the next stretch
            // could only be a repeat.
            peak(260);  // its second half
            EXPECT_EQ(peak(300), 0) << "played once";
            EXPECT_EQ(channel->GetBuffer()->IsPlaying(), 0);
        }
        for (int i = 0; i < 11; ++i)
            EXPECT_FALSE(app->GetGameSystem()->GetSoundChannel(i)->GetBuffer()->HasBuffer()) << "the game's channels stay";
    });
}

TEST_F(SystemScreenTest, PressingOneButtonAndReleasingOnAnotherStoresButStays) {
    RunWith([&] {
        OpenScreen();
        Press(550, 505);    // back
        // A button acts only when pressed and released on the same item. Had the title button
        // acted on the release alone, its question would have been recorded in boxes.
        Release(550, 525);  // title
        Frames(3);
        EXPECT_TRUE(Listed(Screen()));
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Screen()->GetState(), CSystemScreen::kOpen);
        // A release in another state leaves no slider pressed.
        Press(576 + 65, 100);
        Send(WM_RBUTTONUP, 400, 300);
        Release(576 + 65, 100);
        EXPECT_EQ(Screen()->GetPressedItem(), 0);
    });
}

TEST_F(SystemScreenTest, TitleAndExitAskFirstAndNoKeepsTheScreen) {
    struct Case {
        const char* what;
        int y;
        int answer;
        std::string question;
        bool listed;
    } cases[] = {
        {"title, no", 525, IDCANCEL, std::string(u8"タイトルに戻ります、宜しいですか？"_sj), true},
        {"exit, no", 545, IDCANCEL, std::string(u8"ゲームを終了します、宜しいですか？"_sj), true},
        {"title, yes", 525, IDOK, std::string(u8"タイトルに戻ります、宜しいですか？"_sj), false},
        {"exit, yes", 545, IDOK, std::string(u8"ゲームを終了します、宜しいですか？"_sj), false},
    };
    RunWith([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Emptied for each case, so that the count of one below means this case's question
            // alone. The answer has to be set before the release, which raises the question.
            boxes.clear();
            answer = c.answer;
            OpenScreen();
            Press(550, c.y);
            Release(550, c.y);
            Frames(3);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.question);
            EXPECT_EQ(Listed(Screen()), c.listed);
            // After a no the screen is still open and has to be closed by hand before the next
            // case opens it again; after a yes it has already gone.
            if (c.listed) {
                Screen()->Close();
                Frame();
            }
        }
        EXPECT_TRUE(Listed(app->GetTitleScreen()));
    });
}

}  // namespace
