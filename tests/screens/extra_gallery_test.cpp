// The extras gallery on the fake window: which cells are open, locked or
// empty for a few states of the seen flags and unlock variables, how the
// page draws them, the viewer's fades and pan, a replay that hides the
// gallery and brings it back, the music room and leaving to the title.
#include "screens/extra_gallery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "effects/effects.h"
#include "game/scene/game_main.h"
#include "host/text/sj_literal.h"
#include "screen_app.h"
#include "screens/confirm_scene.h"
#include "game/data/game_names.h"
#include "screens/system_screen.h"
#include "screens/title_screen.h"
#include "sound/sound_channel.h"
#include "work_surfaces.h"

namespace {

using testsupport::Listed;
using testsupport::Rgb;

// Each mode's base picture has its own colour.
constexpr Rgb kBase{20, 20, 20};
constexpr Rgb kReplayBase{20, 40, 60};
constexpr Rgb kMusicBase{60, 40, 20};
constexpr Rgb kThumb{0, 180, 10};
constexpr Rgb kFrame{250, 250, 250};
constexpr Rgb kOther{90, 90, 90};
constexpr Rgb kEvent{200, 100, 0};
constexpr Rgb kPanStart{255, 0, 255};
constexpr Rgb kPanEnd{0, 255, 255};
// Its green lies above the pictures', so a fade from it shows which way it runs.
constexpr Rgb kTitle{1, 250, 3};
// The pictures of the second page's and the second tab's groups.
constexpr Rgb kSecondPage{30, 60, 220};
constexpr Rgb kSecondTab{220, 60, 30};

// The parts picture's looks that tell where they came from: tab looks by
// their 64-wide column, page buttons by button and source row.
Rgb TabLook(int column) { return {40 + 30 * column, 50, 150}; }
Rgb PageLook(int button, int row) { return {100 + 50 * button, row == 212 ? 40 : row == 242 ? 90 : 140, 30}; }
constexpr Rgb kPageBar{200, 60, 200};
// A thumbnail sheet's cells by their index, the first one kThumb.
Rgb ThumbLook(int cell) { return {12 * cell, 180, 10}; }
// The second tab's sheet of scenes.
Rgb SecondTabThumbLook(int cell) { return {12 * cell, 90, 200}; }
// The plates of locked cells, by their place in the parts picture (column,
// row of the plate); and the mode and leave buttons' looks, by column and
// row.
Rgb PlateLook(int x, int row) { return {x % 256, row, 140}; }
Rgb ButtonLook(int x, int y) { return {x / 2, y - 100, 60}; }
// The music parts: look 0 hover, 1 hover while held, 2 playing, by track and
// column within the look; TrackAt: what a track's row shows at screen x.
Rgb TrackLook(int look, int track, int column) { return {50 + 80 * look, 10 + 4 * track, column % 200}; }
Rgb TrackAt(int look, int track, int x) { return TrackLook(look, track, x - (124 + 294 * (track / 11))); }

constexpr int kCellX[4] = {20, 151, 282, 413};
constexpr int kCellY[4] = {67, 167, 267, 367};

testsupport::BmpPicture Picture(int w, int h, const std::function<Rgb(int, int)>& colour) {
    testsupport::BmpPicture p;
    p.width = w;
    p.height = h;
    p.bgr.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = colour(x, y);
            uint8_t* px = p.Pixel(x, y);
            px[0] = static_cast<uint8_t>(c.b), px[1] = static_cast<uint8_t>(c.g), px[2] = static_cast<uint8_t>(c.r);
        }
    return p;
}

class ExtraGalleryTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        using testsupport::SolidBmp;
        pictures.Add("mode_graph_base.bmp", SolidBmp(800, 600, kBase));
        pictures.Add("mode_rply_base.bmp", SolidBmp(800, 600, kReplayBase));
        pictures.Add("mode_music_base.bmp", SolidBmp(800, 600, kMusicBase));
        if (coordinateParts)
            pictures.Add("omake_parts.bmp", testsupport::Coordinates(600, 420));  // wider than any look reaches
        else
            pictures.Add("omake_parts.bmp", testsupport::WriteBmp24(Picture(512, 400, [](int x, int y) {
                         if (y >= 212 && y < 302 && x < 112) return PageLook(x / 56, 212 + 30 * ((y - 212) / 30));
                         if (y >= 272 && y < 302 && x >= 224 && x < 348) return kPageBar;
                         if (y < 100 && x < 384) return TabLook(x / 64);
                         if (y >= 302 && y < 396 && x >= 384) {
                             const bool edge = y < 304 || y >= 394 || x < 386 || x >= 510;
                             return edge ? kFrame : Rgb{0, 255, 0};
                         }
                         if (y < 90 && x >= 384) return PlateLook(x, y);
                         if (y >= 302 && y < 392 && x < 376) return PlateLook(x, y - 302);
                         if (y >= 100 && y < 212) return ButtonLook(x, y);
                         return kOther;
                     })));
        pictures.Add("mode_music_parts.bmp", testsupport::WriteBmp24(Picture(
                                                 792, 770, [](int x, int y) { return TrackLook(x / 264, y / 35, x % 264); })));
        const auto sheet = [] {
            return testsupport::WriteBmp24(
                Picture(480, 360, [](int x, int y) { return ThumbLook(y / 90 * 4 + x / 120); }));
        };
        pictures.Add("cg_sum1-1.bmp", sheet());
        pictures.Add("cg_sum1-2.bmp", sheet());
        pictures.Add("scene_sum1-1.bmp", sheet());
        pictures.Add("scene_sum2-1.bmp", testsupport::WriteBmp24(Picture(
                                             480, 360, [](int x, int y) { return SecondTabThumbLook(y / 90 * 4 + x / 120); })));
        pictures.Add("ev_a.bmp", SolidBmp(800, 600, kEvent));
        pictures.Add("ev_pan.bmp", testsupport::WriteBmp24(Picture(
                                       1600, 600, [](int x, int) { return x < 800 ? kPanStart : kPanEnd; })));
        pictures.Add("ev_unseen.bmp", SolidBmp(800, 600, kOther));
        pictures.Add("ev_neg.bmp", testsupport::WriteBmp24(Picture(
                                       1600, 600, [](int x, int) { return x < 800 ? kPanStart : kPanEnd; })));
        pictures.Add("ev_locked.bmp", SolidBmp(800, 600, kOther));
        pictures.Add("ev_p2.bmp", SolidBmp(800, 600, kSecondPage));
        pictures.Add("ev_t1.bmp", SolidBmp(800, 600, kSecondTab));
        scripts.Add("num.csv", "name,init,min,max\r\ng_rep_open,1,0,1\r\ng_rep_shut,0,0,1\r\ng_rep_two,0,0,1\r\n");
        // Rows 7 to 33 are empty cells ("x") but for the ninth (open), the
        // second page's second and the second tab's third, the table's last.
        std::string cg = "count=35\r\n"
                         "cg0=th,ev_a,ev_pan,ev_unseen\r\nev_pan=1,0,0,800,0,300\r\n"
                         "cg1=th,ev_locked\r\ncg2=th,x\r\ncg3=th\r\ncg4=th,ev_missing\r\ncg5=th,ev_far\r\n"
                         "cg6=th,ev_neg\r\nev_neg=1,0,0,800,0,-5\r\n";
        for (int i = 7; i < 34; ++i)
            cg += "cg" + std::to_string(i) + (i == 17 ? "=th,ev_p2\r\n" : i == 8 ? "=th\r\n" : "=th,x\r\n");
        cg += "cg34=th,ev_t1\r\n";
        scripts.Add("extra_cg.csv", cg);
        scripts.Add("extra_bgm.csv", "count=2\r\nbgm0=m01\r\nbgm1=m02\r\n");
        AddSounds(bgm, {"19.ogg", "m01.ogg", "m02.ogg"});
        scripts.Add("extra_ext.csv", "count=0\r\n");
        // The first tab's five scenes, then empty records up to the second
        // tab's: an empty one, an open one of its own and a locked one.
        std::string mem = "count=19\r\nmem0=rep01,g_rep_open\r\nmem1=□rep01,g_rep_shut\r\nmem2=x,1\r\n"
                          "mem3=○rep01,g_rep_shut\r\nmem4=×rep01,g_rep_shut\r\n";
        for (int i = 5; i < 17; ++i) mem += "mem" + std::to_string(i) + "=x,1\r\n";
        mem += "mem17=rep02,g_rep_open\r\nmem18=□rep01,g_rep_shut\r\n";
        scripts.Add("extra_mem.csv", testsupport::Sj(mem));
        scripts.Add("rep01.txt", "<Mov g_rep_shut,1>\r\n#\r\n");
        scripts.Add("rep02.txt", "<Mov g_rep_two,1>\r\n#\r\n");
    }
    CExtraGallery* Gallery() { return app->GetExtraGallery(); }
    void See(const char* picture) {
        const CArchiveEntry* e = app->GetPictureArchive()->Find(picture);
        ASSERT_NE(e, nullptr) << picture;
        app->GetGameSystem()->GetSystemData().SetSeenFlag(static_cast<int32_t>(e->dwIndex), 1);
    }
    // Opens from the title as its gallery item does, and waits out the fade.
    void OpenGallery() {
        Back()->FillRect(0, 0, 800, 600, kTitle.r, kTitle.g, kTitle.b);
        Gallery()->Open(Back(), 0);
        Gallery()->m_WaitLink.SetWaiter(&title);
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 200 && Gallery()->m_WaitLink.IsBlocked(); ++i) Frame(20);
        ASSERT_FALSE(Gallery()->m_WaitLink.IsBlocked());
        Frame();
    }
    static int CellCentreX(int k) { return kCellX[k % 4] + 60; }
    static int CellCentreY(int k) { return kCellY[k / 4] + 45; }
    void ClickCell(int k) { Click(CellCentreX(k), CellCentreY(k)); }
    CSoundChannel* Bgm() { return app->GetGameSystem()->GetSoundChannel(0); }

    // Where the pointer hits nothing.
    void MoveAway() {
        MoveTo(145, 100);
        Frame();
    }

    CTaskWaitLink title;
    // The parts picture of coordinates in place of the one of looks.
    bool coordinateParts = false;
};

// Every pixel of the parts names its place.
class ExtraGalleryPartsTest : public ExtraGalleryTest {
protected:
    void SetUp() override {
        coordinateParts = true;
        ExtraGalleryTest::SetUp();
    }
};

TEST_F(ExtraGalleryTest, HitTestKeepsTheLayoutsSharedEdges) {
    RunWith([&] {
        OpenGallery();
        CExtraGallery* g = Gallery();
        struct Case {
            int x, y, item;
        } cg[] = {
            {12, 500, 1}, {76, 600, 1}, {77, 550, 0}, {78, 550, 2}, {342, 520, 6}, {64, 480, 7}, {65, 480, 8},
            {120, 495, 8}, {121, 480, 0}, {572, 560, 11}, {452, 560, 13}, {692, 560, 11}, {693, 560, 14}, {796, 600, 14},
            {20, 67, 15}, {140, 157, 15}, {533, 457, 30}, {145, 100, 0}, {50, 30, 0}, {20, 66, 0}, {534, 300, 0},
            {30, 465, 7}, {30, 464, 0}, {30, 495, 7}, {30, 496, 0}, {90, 465, 8}, {90, 495, 8}, {8, 470, 7}, {7, 470, 0},
        };
        for (const Case& c : cg) EXPECT_EQ(g->HitTest(c.x, c.y), c.item) << "CG " << c.x << "," << c.y;
        g->OnClick(11);
        Settle();
        Case replay[] = {{342, 520, 0}, {64, 480, 0}, {452, 560, 12}, {572, 560, 13}, {692, 560, 13}, {20, 67, 15},
                         {50, 30, 0}, {533, 457, 30}};
        for (const Case& c : replay) EXPECT_EQ(g->HitTest(c.x, c.y), c.item) << "replay " << c.x << "," << c.y;
        g->OnClick(13);
        Settle();
        Case music[] = {
            {572, 560, 12}, {573, 560, 11}, {692, 560, 11}, {124, 101, 31}, {388, 136, 31}, {200, 137, 32},
            {418, 101, 42}, {682, 486, 52}, {200, 487, 0}, {20, 67, 0},
        };
        for (const Case& c : music) EXPECT_EQ(g->HitTest(c.x, c.y), c.item) << "music " << c.x << "," << c.y;
    });
}

TEST_F(ExtraGalleryTest, CellsFollowTheSeenFlagsAndTheUnlockVariables) {
    // A picture whose archive entry lies past the 2048 seen flags.
    for (int i = 0; i < 2048; ++i) pictures.Add("pad" + std::to_string(i) + ".bmp", "x");
    pictures.Add("ev_far.bmp", testsupport::SolidBmp(8, 8, kOther));
    RunWith([&] {
        SystemSettings& s = app->GetGameSystem()->GetSystemData().GetSettings();
        s.nSystemVariables[0] = 1;  // what a read one past the flags would find
        OpenGallery();
        CExtraGallery* g = Gallery();
        const int E = CExtraGallery::kEmpty, L = CExtraGallery::kLocked, A = CExtraGallery::kAvailable;
        const int none[8] = {L, L, E, A, L, L, L, E};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(g->GetEntryState(k), none[k]) << "cell " << k;
        See("ev_a.bmp");
        EXPECT_EQ(g->GetEntryState(0), A);
        EXPECT_EQ(g->GetEntryState(1), L);
        See("ev_locked.bmp");
        EXPECT_EQ(g->GetEntryState(1), A);
        g->OnClick(11);
        Settle();
        const int replay[6] = {A, L, E, L, L, E};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(g->GetEntryState(k), replay[k]) << "replay cell " << k;
        app->GetGameSystem()->GetVariables().SetValue("g_rep_shut", 1);
        EXPECT_EQ(g->GetEntryState(1), A);
        std::string file;
        int type = -1;
        ASSERT_TRUE(g->GetEntryFile(1, &file, &type));
        EXPECT_EQ(file, "rep01.txt");
        EXPECT_EQ(type, 1);
    });
}

TEST_F(ExtraGalleryTest, ACellsEntryIsTheOneOfItsTabAndPage) {
    RunWith([&] {
        See("ev_p2.bmp");
        OpenGallery();
        CExtraGallery* g = Gallery();
        const auto entry = [&](int cell) {
            std::string file;
            int type = -1;
            if (!g->GetEntryFile(cell, &file, &type)) file = "none";
            EXPECT_EQ(type, 0);
            return file;
        };
        EXPECT_EQ(entry(0), "ev_a.bmp");
        EXPECT_EQ(entry(1), "ev_locked.bmp");
        EXPECT_EQ(entry(3), "none") << "no pictures";
        Click(90, 480);  // the second page
        Settle();
        ASSERT_EQ(g->GetPage(), 1);
        EXPECT_EQ(entry(0), "x.bmp");
        EXPECT_EQ(entry(1), "ev_p2.bmp");
        EXPECT_EQ(g->GetEntryState(1), CExtraGallery::kAvailable);
        MoveAway();
        EXPECT_EQ(At(CellCentreX(1), CellCentreY(1)), ThumbLook(1));
        Click(110, 550);  // the second tab
        Settle();
        ASSERT_EQ(g->GetTab(), 1);
        ASSERT_EQ(g->GetPage(), 0);
        EXPECT_EQ(entry(1), "x.bmp");
        EXPECT_EQ(entry(2), "ev_t1.bmp");
        EXPECT_EQ(entry(3), "none") << "past the table's last";
        EXPECT_EQ(g->GetEntryState(2), CExtraGallery::kLocked);
        EXPECT_EQ(g->GetEntryState(3), CExtraGallery::kEmpty);
    });
}

TEST_F(ExtraGalleryTest, ThePageDrawsThumbnailsPlatesAndTheHoverFrame) {
    RunWith([&] {
        See("ev_a.bmp");
        OpenGallery();
        MoveTo(CellCentreX(0), CellCentreY(0));
        Frame();
        EXPECT_EQ(At(CellCentreX(0), CellCentreY(0)), kThumb);
        EXPECT_EQ(At(kCellX[0] + 119, CellCentreY(0)), kThumb);
        EXPECT_EQ(At(kCellX[0] + 120, CellCentreY(0)), At(kCellX[0] + 121, CellCentreY(0))) << "a thumbnail is 120 wide";
        EXPECT_EQ(At(kCellX[0] - 1, kCellY[0] - 1), kFrame);
        EXPECT_EQ(At(CellCentreX(1), CellCentreY(1)), PlateLook(384 + 60, 45));
        EXPECT_EQ(At(kCellX[1] - 1, kCellY[1] - 1), kBase);  // no frame on a locked cell
        EXPECT_EQ(At(CellCentreX(2), CellCentreY(2)), kBase);
        // The shadow: the base halfway to black below and right of the cell.
        const Rgb shadow = At(kCellX[1] + 121, kCellY[1] + 50);
        EXPECT_LT(shadow.r, kBase.r);
        EXPECT_GT(shadow.r, 0);
        EXPECT_EQ(At(kCellX[1] + 120, kCellY[1] + 50), shadow) << "it starts 2 pixels in";
        EXPECT_EQ(At(kCellX[1] + 122, kCellY[1] + 50), kBase) << "and is 120 wide";
        EXPECT_EQ(At(kCellX[1] + 50, kCellY[1] + 93), shadow) << "4 pixels down";
        EXPECT_EQ(At(kCellX[1] + 50, kCellY[1] + 94), kBase);
        // Leave is drawn alone under the pointer: no mode button with it.
        MoveTo(750, 570);
        Frame();
        EXPECT_EQ(At(460, 560), kBase);
        EXPECT_EQ(At(580, 560), kBase);
        // A mode button's look covers its area from y 544.
        MoveTo(632, 570);
        Frame();
        EXPECT_EQ(At(600, 544), ButtonLook(120 + 28, 100));
        EXPECT_EQ(At(600, 543), kBase);
        // Music's button on the left.
        MoveTo(500, 570);
        Frame();
        EXPECT_EQ(At(460, 560), ButtonLook(0 + 8, 116));
        // Leave's look under the pointer.
        MoveTo(750, 570);
        Frame();
        EXPECT_EQ(At(750, 560), ButtonLook(240 + 58, 116));
        // The sixth tab's look covers its whole area while hovered.
        MoveTo(370, 550);
        Frame();
        EXPECT_EQ(At(345, 500), TabLook(5));
        EXPECT_EQ(At(405, 599), TabLook(5));
        // Held, the button takes its pressed look.
        Send(WM_LBUTTONDOWN, 632, 570);
        Frame();
        EXPECT_EQ(At(600, 560), ButtonLook(120 + 28, 156 + 16));
        // Replay mode: a locked scene shows the plate of its mark.
        Send(WM_LBUTTONUP, 632, 570);
        Settle();
        ASSERT_EQ(Gallery()->GetMode(), CExtraGallery::kModeReplay);
        MoveAway();
        EXPECT_EQ(At(CellCentreX(1), CellCentreY(1)), PlateLook(256 + 60, 45)) << "a square";
        EXPECT_EQ(At(CellCentreX(3), CellCentreY(3)), PlateLook(128 + 60, 45)) << "a circle";
        EXPECT_EQ(At(CellCentreX(4), CellCentreY(4)), PlateLook(0 + 60, 45)) << "a cross";
        EXPECT_EQ(At(CellCentreX(0), CellCentreY(0)), kThumb);
    });
}

TEST_F(ExtraGalleryTest, EachModeLaysItsOwnBaseAndEachCellItsOwnThumbnail) {
    RunWith([&] {
        See("ev_a.bmp");
        See("ev_neg.bmp");
        OpenGallery();
        CExtraGallery* g = Gallery();
        MoveAway();
        EXPECT_EQ(At(700, 30), kBase);
        for (int k : {0, 3, 6, 8}) EXPECT_EQ(At(CellCentreX(k), CellCentreY(k)), ThumbLook(k)) << "cell " << k;
        // Cell 6's whole thumbnail comes from its own place in the sheet.
        EXPECT_EQ(At(kCellX[2], kCellY[1]), ThumbLook(6));
        EXPECT_EQ(At(kCellX[2] + 119, kCellY[1] + 89), ThumbLook(6));
        Click(632, 570);
        Settle();
        ASSERT_EQ(g->GetMode(), CExtraGallery::kModeReplay);
        MoveAway();
        EXPECT_EQ(At(700, 30), kReplayBase);
        EXPECT_EQ(At(CellCentreX(0), CellCentreY(0)), ThumbLook(0));
        Click(632, 570);
        Settle();
        ASSERT_EQ(g->GetMode(), CExtraGallery::kModeMusic);
        MoveAway();
        EXPECT_EQ(At(700, 30), kMusicBase);
    });
}

// The viewer fades from what the screen showed when it was asked: the page
// as it opens, the picture as it closes. The title under the gallery has a
// green above both, so a fade from it would run the other way.
TEST_F(ExtraGalleryTest, TheViewerFadesFromWhatTheScreenShows) {
    RunWith([&] {
        See("ev_a.bmp");
        OpenGallery();
        const auto fade = [&](const Rgb& from, const Rgb& to) {
            const int lo = std::min(from.g, to.g), hi = std::max(from.g, to.g);
            int between = 0;
            for (int i = 0; i < 200 && Gallery()->m_WaitLink.IsBlocked(); ++i) {
                Frame(20);
                const Rgb c = At(700, 30);
                EXPECT_GE(c.g, lo) << "frame " << i;
                EXPECT_LE(c.g, hi) << "frame " << i;
                if (c.g > lo && c.g < hi) ++between;
            }
            EXPECT_GT(between, 0) << "the fade shows frames between its ends";
            Frame();
            EXPECT_EQ(At(700, 30), to);
        };
        ClickCell(0);
        ASSERT_EQ(Gallery()->GetState(), CExtraGallery::kViewing);
        fade(kBase, kEvent);
        Click(400, 300);  // the other pictures are unseen: back to the page
        ASSERT_EQ(Gallery()->GetState(), CExtraGallery::kBrowsing);
        fade(kEvent, kBase);
    });
}

// Each tab's look is its own column of the parts picture, and a tab whose
// heroine has a picture shows it over the right of the base.
TEST_F(ExtraGalleryTest, EachTabShowsItsOwnLookAndItsHeroineOverTheBase) {
    constexpr Rgb kLeft{150, 20, 90}, kRight{30, 150, 90}, kReplayHeroine{90, 30, 150};
    // Taller than the 544 rows laid: the rows below must not show.
    pictures.Add("chara_change_graph_min.bmp", testsupport::WriteBmp24(Picture(424, 560, [&](int x, int y) {
                     return y >= 544 ? kOther : x < 212 ? kLeft : kRight;
                 })));
    pictures.Add("chara_change_rply_akr.bmp", testsupport::SolidBmp(424, 544, kReplayHeroine));
    RunWith([&] {
        OpenGallery();
        CExtraGallery* g = Gallery();
        MoveAway();
        EXPECT_EQ(At(600, 30), kBase) << "the first tab's heroine has no picture";
        static constexpr int kColumn[5] = {0, 2, 1, 3, 4};
        for (int t = 0; t < 5; ++t) {
            MoveTo(44 + 66 * t, 550);
            Frame();
            EXPECT_EQ(At(12 + 66 * t, 500), TabLook(kColumn[t])) << "tab " << t;
            EXPECT_EQ(At(12 + 66 * t + 63, 599), TabLook(kColumn[t])) << "tab " << t;
        }
        Click(110, 550);
        Settle();
        ASSERT_EQ(g->GetTab(), 1);
        MoveAway();
        EXPECT_EQ(At(110, 550), TabLook(2)) << "the current tab keeps its look";
        EXPECT_EQ(At(44, 550), kBase);
        EXPECT_EQ(At(375, 30), kBase);
        EXPECT_EQ(At(376, 0), kLeft);
        EXPECT_EQ(At(587, 300), kLeft);
        EXPECT_EQ(At(588, 300), kRight);
        EXPECT_EQ(At(799, 543), kRight);
        EXPECT_EQ(At(700, 544), kBase) << "544 rows high";
        Click(632, 570);
        Settle();
        ASSERT_EQ(g->GetMode(), CExtraGallery::kModeReplay);
        MoveAway();
        EXPECT_EQ(At(600, 30), kReplayBase) << "the second tab's heroine has no replay picture";
        Click(44, 550);
        Settle();
        MoveAway();
        EXPECT_EQ(At(600, 30), kReplayHeroine);
        EXPECT_EQ(At(375, 30), kReplayBase);
    });
}

// The second page and a later tab are groups and scenes of their own: a
// cell's viewer shows its own group's picture, and a replay tab after the
// first shows and starts its own scenes.
TEST_F(ExtraGalleryTest, TheSecondPageAndALaterTabOpenTheirOwnEntries) {
    RunWith([&] {
        See("ev_p2.bmp");
        See("ev_t1.bmp");
        OpenGallery();
        CExtraGallery* g = Gallery();
        Click(90, 480);  // the second page
        Settle();
        ASSERT_EQ(g->GetPage(), 1);
        ClickCell(1);
        ASSERT_EQ(g->GetState(), CExtraGallery::kViewing);
        Settle();
        EXPECT_EQ(At(400, 300), kSecondPage) << "group 17";
        Click(400, 300);
        Settle();
        Click(110, 550);  // the second tab
        Settle();
        ASSERT_EQ(g->GetTab(), 1);
        ClickCell(2);
        ASSERT_EQ(g->GetState(), CExtraGallery::kViewing);
        Settle();
        EXPECT_EQ(At(400, 300), kSecondTab) << "group 34";
        Click(400, 300);
        Settle();
        // Replay mode on the second tab: records 16 to 31.
        Click(632, 570);
        Settle();
        ASSERT_EQ(g->GetMode(), CExtraGallery::kModeReplay);
        ASSERT_EQ(g->GetTab(), 1);
        MoveAway();
        EXPECT_EQ(At(CellCentreX(0), CellCentreY(0)), kReplayBase) << "record 16 is empty";
        EXPECT_EQ(At(CellCentreX(1), CellCentreY(1)), SecondTabThumbLook(1)) << "record 17 is open";
        EXPECT_EQ(At(CellCentreX(2), CellCentreY(2)), PlateLook(256 + 60, 45)) << "record 18 is locked, a square";
        EXPECT_EQ(At(CellCentreX(3), CellCentreY(3)), kReplayBase) << "past the table";
        EXPECT_EQ(g->GetEntryState(1), CExtraGallery::kAvailable);
        EXPECT_EQ(g->GetEntryState(2), CExtraGallery::kLocked);
        ClickCell(1);
        ASSERT_FALSE(Listed(g));
        EXPECT_STREQ(app->GetGameSystem()->GetSystemData().GetState()->szScript, "rep02.txt");
        for (int i = 0; i < 300 && !Listed(g); ++i) Frame(20);
        ASSERT_TRUE(Listed(g));
        EXPECT_EQ(Variable("g_rep_two"), 1);
        EXPECT_EQ(Variable("g_rep_shut"), 0);
    });
}

TEST_F(ExtraGalleryTest, TheViewerFadesPansAndSkipsUnseenPictures) {
    RunWith([&] {
        See("ev_a.bmp");
        See("ev_pan.bmp");
        OpenGallery();
        CExtraGallery* g = Gallery();
        ClickCell(0);
        EXPECT_EQ(g->GetState(), CExtraGallery::kViewing);
        Settle();
        EXPECT_EQ(At(400, 300), kEvent);
        // The type-1 picture fades in at its start point, then pans by itself.
        Click(400, 300);
        for (int i = 0; i < 200 && !Listed(app->GetScrollEffect()); ++i) Frame(20);
        ASSERT_TRUE(Listed(app->GetScrollEffect()));
        EXPECT_EQ(At(400, 300), kPanStart);
        EXPECT_EQ(g->GetVariant(), 2);
        // While the gallery waits for its pan the return question declines.
        EXPECT_EQ(g->ConfirmReturnToTitle(), 0);
        EXPECT_TRUE(boxes.empty());
        Settle();
        EXPECT_FALSE(Listed(app->GetScrollEffect()));
        EXPECT_EQ(At(400, 300), kPanEnd);
        // The unseen third picture is skipped: back to the page.
        Click(400, 300);
        EXPECT_EQ(g->GetState(), CExtraGallery::kBrowsing);
        Settle();
        EXPECT_EQ(g->GetVariant(), 0);
        EXPECT_EQ(At(CellCentreX(0), CellCentreY(0)), kThumb);
        // The right button in the viewer returns to the page as well.
        ClickCell(0);
        Settle();
        EXPECT_EQ(Send(WM_RBUTTONUP, 400, 300), 1);
        EXPECT_EQ(g->GetState(), CExtraGallery::kBrowsing);
        Settle();
        EXPECT_TRUE(Listed(g));
    });
}

TEST_F(ExtraGalleryTest, ANegativePanDurationEndsTheNextFrames) {
    RunWith([&] {
        See("ev_neg.bmp");
        OpenGallery();
        ClickCell(6);
        Settle();  // the first fade, then the pan: a few frames, not weeks
        EXPECT_FALSE(Listed(app->GetScrollEffect()));
        EXPECT_EQ(At(400, 300), kPanEnd);
    });
}

TEST_F(ExtraGalleryTest, AReplayHidesTheGalleryAndItsEndBringsItBack) {
    RunWith([&] {
        OpenGallery();
        CExtraGallery* g = Gallery();
        g->OnClick(11);
        Settle();
        ClickCell(1);  // locked: nothing starts
        EXPECT_TRUE(Listed(g));
        EXPECT_FALSE(app->GetGameMain()->IsActive());
        ClickCell(0);
        EXPECT_FALSE(Listed(g));
        EXPECT_EQ(app->GetMenuMode(), 1);
        // A replay can neither be saved nor left for a loaded game.
        EXPECT_TRUE(MenuItem(IDM_SAVE)->grayed);
        EXPECT_TRUE(MenuItem(IDM_LOAD)->grayed);
        EXPECT_FALSE(MenuItem(IDM_SYSTEM)->grayed);
        EXPECT_FALSE(MenuItem(IDM_RETURN_TO_TITLE)->grayed);
        EXPECT_EQ(title.IsSignaled(), 0);
        EXPECT_EQ(MenuItem(IDM_RETURN_TO_TITLE)->text, std::string(u8"メニューに戻る(&T)"_sj));
        for (int i = 0; i < 300 && !Listed(g); ++i) Frame(20);
        ASSERT_TRUE(Listed(g));
        EXPECT_EQ(Variable("g_rep_shut"), 1);
        EXPECT_EQ(app->GetMenuMode(), 0);
        EXPECT_EQ(g->GetMode(), CExtraGallery::kModeReplay);
        Settle();
        // The scene it played unlocked the second scene.
        EXPECT_EQ(g->GetEntryState(1), CExtraGallery::kAvailable);
    });
}

TEST_F(ExtraGalleryTest, TheMusicRoomPlaysATrackOnceAndModesRestartTheGalleryMusic) {
    RunWith([&] {
        OpenGallery();
        EXPECT_EQ(Bgm()->GetFileName(), "19.ogg");
        EXPECT_EQ(Bgm()->GetLoop(), 1);
        CExtraGallery* g = Gallery();
        Click(500, 570);  // to music
        Settle();
        ASSERT_EQ(g->GetMode(), CExtraGallery::kModeMusic);
        EXPECT_EQ(g->GetEntry(), -1);
        Click(200, 101 + 35 + 10);  // track 1
        EXPECT_EQ(g->GetEntry(), 1);
        EXPECT_EQ(Bgm()->GetFileName(), "m02.ogg");
        EXPECT_EQ(Bgm()->GetLoop(), 0);
        Settle();
        Click(200, 101 + 35 * 5 + 10);  // track 5: beyond the table, silence
        EXPECT_FALSE(app->IsBgmPlaying());
        Settle();
        Click(500, 570);  // to CG
        EXPECT_EQ(Bgm()->GetFileName(), "19.ogg");
        Settle();
        EXPECT_EQ(g->GetMode(), CExtraGallery::kModeCg);
    });
}

TEST_F(ExtraGalleryTest, LeavingFadesToThePictureUnderItAndWakesTheTitle) {
    RunWith([&] {
        // Not open, the gallery asks nothing on the way back to the title.
        EXPECT_EQ(Gallery()->ConfirmReturnToTitle(), 0);
        OpenGallery();
        CExtraGallery* g = Gallery();
        // A click on nothing draws the page again with a fade.
        Click(145, 100);
        EXPECT_TRUE(g->m_WaitLink.IsBlocked());
        EXPECT_TRUE(Listed(app->GetExtraCrossEffect()));
        Settle();
        EXPECT_EQ(g->GetState(), CExtraGallery::kBrowsing);
        // Over the gallery the menu offers the return to the title only.
        EXPECT_FALSE(MenuItem(IDM_RETURN_TO_TITLE)->grayed);
        EXPECT_TRUE(MenuItem(IDM_SAVE)->grayed);
        EXPECT_TRUE(MenuItem(IDM_LOAD)->grayed);
        EXPECT_TRUE(MenuItem(IDM_SYSTEM)->grayed);
        EXPECT_EQ(Send(WM_RBUTTONUP, 300, 300), 1);
        EXPECT_EQ(g->GetState(), CExtraGallery::kLeaving);
        for (int i = 0; i < 200 && Listed(g); ++i) Frame(20);
        EXPECT_FALSE(Listed(g));
        EXPECT_EQ(title.IsSignaled(), 1);
        EXPECT_TRUE(g->IsRemoved()) << "its clicks end with it";
        EXPECT_EQ(At(400, 300), kTitle);
        EXPECT_TRUE(MenuItem(IDM_RETURN_TO_TITLE)->grayed);
        EXPECT_TRUE(MenuItem(IDM_SAVE)->grayed);
        EXPECT_FALSE(MenuItem(IDM_LOAD)->grayed);
        EXPECT_FALSE(MenuItem(IDM_SYSTEM)->grayed);
        EXPECT_FALSE(app->IsBgmPlaying());
        // Closed, it asks nothing either.
        EXPECT_EQ(g->ConfirmReturnToTitle(), 0);
        EXPECT_TRUE(boxes.empty());
    });
}

TEST_F(ExtraGalleryTest, ThePageButtonsShowTheCurrentPageAndTheHoveredOne) {
    RunWith([&] {
        OpenGallery();
        CExtraGallery* g = Gallery();
        MoveAway();
        // The bar under both buttons, the current page's button on it.
        EXPECT_EQ(At(4, 480), kPageBar);
        EXPECT_EQ(At(4, 494), kPageBar);
        EXPECT_EQ(At(4, 495), kBase) << "the bar is 30 high";
        EXPECT_EQ(At(30, 480), PageLook(0, 242));
        EXPECT_EQ(At(90, 480), kPageBar);
        EXPECT_EQ(At(121, 480), kPageBar);
        EXPECT_EQ(At(125, 480), kBase);
        MoveTo(90, 480);
        Frame();
        EXPECT_EQ(At(90, 480), PageLook(1, 272));
        EXPECT_EQ(At(30, 480), PageLook(0, 242));
        Send(WM_LBUTTONDOWN, 90, 480);
        Frame();
        EXPECT_EQ(At(90, 480), PageLook(1, 212));
        EXPECT_EQ(At(30, 480), PageLook(0, 242));
        Send(WM_LBUTTONUP, 90, 480);
        Settle();
        EXPECT_EQ(g->GetPage(), 1);
        MoveAway();
        EXPECT_EQ(At(CellCentreX(0), CellCentreY(0)), kBase) << "the second page's cells are its own: none";
        EXPECT_EQ(At(90, 480), PageLook(1, 242));
        EXPECT_EQ(At(30, 480), kPageBar);
        MoveTo(30, 480);
        Frame();
        EXPECT_EQ(At(30, 480), PageLook(0, 272));
        EXPECT_EQ(At(90, 480), PageLook(1, 242));
        // Hovered, the current page's button keeps its look until held.
        MoveTo(90, 480);
        Frame();
        EXPECT_EQ(At(90, 480), PageLook(1, 242));
        // Replay mode has one page and no page buttons.
        Click(632, 570);
        Settle();
        ASSERT_EQ(g->GetMode(), CExtraGallery::kModeReplay);
        MoveAway();
        EXPECT_EQ(At(4, 480), kReplayBase);
        EXPECT_EQ(At(30, 480), kReplayBase);
        EXPECT_EQ(At(90, 480), kReplayBase);
    });
}

TEST_F(ExtraGalleryTest, TheSixthTabLeftForReplayModeShowsTheFirstTab) {
    constexpr Rgb kOthers{150, 150, 30};
    pictures.Add("chara_change_graph_etc.bmp", testsupport::SolidBmp(424, 544, kOthers));
    RunWith([&] {
        OpenGallery();
        CExtraGallery* g = Gallery();
        Click(374, 550);
        Settle();
        ASSERT_EQ(g->GetTab(), 5);
        MoveAway();
        EXPECT_EQ(At(374, 550), TabLook(5));
        EXPECT_EQ(At(44, 550), kBase);
        EXPECT_EQ(At(600, 30), kOthers) << "the sixth tab's own picture";
        Click(632, 570);
        Settle();
        ASSERT_EQ(g->GetMode(), CExtraGallery::kModeReplay);
        EXPECT_EQ(g->GetTab(), 0);
        MoveAway();
        EXPECT_EQ(At(44, 550), TabLook(0));
        EXPECT_EQ(At(374, 550), kReplayBase);
        // The first tab's scenes, the first of them open.
        EXPECT_EQ(At(CellCentreX(0), CellCentreY(0)), kThumb);
        EXPECT_EQ(At(CellCentreX(1), CellCentreY(1)), PlateLook(256 + 60, 45));
    });
}

TEST_F(ExtraGalleryTest, ThePlayingTrackKeepsItsLookOnlyWhileItPlays) {
    RunWith([&] {
        OpenGallery();
        CExtraGallery* g = Gallery();
        Click(500, 570);
        Settle();
        ASSERT_EQ(g->GetMode(), CExtraGallery::kModeMusic);
        const int x1 = 200, y1 = 101 + 35 + 10;  // track 1
        const int x0 = 200, y0 = 101 + 10;       // track 0
        const int x12 = 500, y12 = 101 + 35 + 10;  // track 12, the second column
        MoveAway();
        EXPECT_EQ(At(x1, y1), kMusicBase);
        MoveTo(x1, y1);
        Frame();
        EXPECT_EQ(At(x1, y1), TrackAt(0, 1, x1));
        EXPECT_EQ(At(124 + 263, y1), TrackAt(0, 1, 124 + 263));
        EXPECT_EQ(At(124 + 264, y1), kMusicBase) << "a track's look is 264 wide";
        EXPECT_EQ(At(x0, y0), kMusicBase);
        Send(WM_LBUTTONDOWN, x1, y1);
        Frame();
        EXPECT_EQ(At(x1, y1), TrackAt(1, 1, x1));
        Send(WM_LBUTTONUP, x1, y1);
        Settle();
        ASSERT_TRUE(app->IsBgmPlaying());
        // Playing: its look whether hovered or not, beside a hovered track.
        EXPECT_EQ(At(x1, y1), TrackAt(2, 1, x1));
        MoveTo(x12, y12);
        Frame();
        EXPECT_EQ(At(x1, y1), TrackAt(2, 1, x1));
        EXPECT_EQ(At(x12, y12), TrackAt(0, 12, x12));
        EXPECT_EQ(At(x0, y0), kMusicBase);
        // Once the music no longer plays the row shows the base again, and
        // under the pointer its hover look.
        Bgm()->Stop();
        MoveTo(x1, y1);
        Frame();
        EXPECT_EQ(At(x1, y1), TrackAt(0, 1, x1));
        MoveAway();
        EXPECT_EQ(At(x1, y1), kMusicBase);
    });
}

// A scene replayed from the gallery: its settings screen's title button asks
// to return to the menu, and yes brings the gallery back where it was.
TEST_F(ExtraGalleryTest, TheSettingsScreenOfAReplayAsksForTheMenuAndReturnsToTheGallery) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        OpenGallery();
        CExtraGallery* g = Gallery();
        Click(632, 570);
        Settle();
        ASSERT_EQ(g->GetMode(), CExtraGallery::kModeReplay);
        CSystemScreen* settings = app->GetSystemScreen();
        const std::string menu(u8"メニューに戻ります、宜しいですか？"_sj);
        for (int answerWith : {IDCANCEL, IDOK}) {
            SCOPED_TRACE(answerWith);
            if (!app->GetGameMain()->IsActive()) ClickCell(0);
            ASSERT_FALSE(Listed(g));
            ASSERT_EQ(app->GetMenuMode(), 1);
            // Opened before the scene's first frame: the scene waits behind it.
            settings->Prepare();
            settings->Open();
            Frame();
            boxes.clear();
            answer = answerWith;
            Click(550, 525);
            Frames(3);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, menu);
            if (answerWith == IDCANCEL) {
                EXPECT_TRUE(Listed(settings));
                EXPECT_EQ(app->GetMenuMode(), 1);
                // The menu item asks the same.
                boxes.clear();
                EXPECT_EQ(settings->ConfirmReturnToTitle(), 1);
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text, menu);
                Frames(2);
                EXPECT_TRUE(Listed(settings));
                continue;
            }
            EXPECT_FALSE(Listed(settings));
            EXPECT_FALSE(app->GetGameMain()->IsActive());
            EXPECT_EQ(app->GetMenuMode(), 0);
            EXPECT_EQ(MenuItem(IDM_RETURN_TO_TITLE)->text, std::string(u8"タイトル画面に戻る(&T)"_sj));
            ASSERT_TRUE(Listed(g));
            Settle();
            EXPECT_EQ(g->GetMode(), CExtraGallery::kModeReplay);
            EXPECT_FALSE(Listed(app->GetTitleScreen()));
            EXPECT_EQ(title.IsSignaled(), 0);
            MoveAway();
            EXPECT_EQ(At(CellCentreX(0), CellCentreY(0)), kThumb);
        }
    });
}

// Each look comes from its own place in the parts and covers its rectangle,
// no further: the page bar and buttons, the hover frame, the leave and mode
// buttons, the tabs and the locked plates.
TEST_F(ExtraGalleryPartsTest, EachLookComesFromItsPlaceOverItsRectangle) {
    using testsupport::Place;
    using testsupport::PlaceOf;
    struct Look {
        const char* what;
        int x, y, w, h;  // on the screen
        int sx, sy;      // in the parts
    };
    // The look's corners and middle from their places; right of it and below
    // it, whatever is there is not the look's next column or row.
    const auto check = [&](const Look& l) {
        SCOPED_TRACE(l.what);
        for (auto [dx, dy] : {std::pair{0, 0}, {l.w - 1, 0}, {0, l.h - 1}, {l.w - 1, l.h - 1}, {l.w / 2, l.h / 2}})
            EXPECT_EQ(PlaceOf(At(l.x + dx, l.y + dy)), (Place{l.sx + dx, l.sy + dy})) << dx << "," << dy;
        if (l.x + l.w < 800) {
            EXPECT_NE(PlaceOf(At(l.x + l.w, l.y + l.h / 2)), (Place{l.sx + l.w, l.sy + l.h / 2})) << "right of it";
        }
        if (l.y + l.h < 600) {
            EXPECT_NE(PlaceOf(At(l.x + l.w / 2, l.y + l.h)), (Place{l.sx + l.w / 2, l.sy + l.h})) << "below it";
        }
    };
    RunWith([&] {
        See("ev_a.bmp");
        OpenGallery();
        CExtraGallery* g = Gallery();
        MoveAway();
        // The first page current: the bar for two buttons, the first button on it.
        check({"page bar, left of the buttons", 0, 465, 8, 30, 224, 272});
        check({"page bar, right of the first button", 64, 465, 60, 30, 224 + 64, 272});
        check({"the current page's button", 8, 465, 56, 30, 0, 242});
        check({"the current tab", 12, 500, 64, 100, 0, 0});
        check({"a locked cell's plate", kCellX[1], kCellY[0], 120, 90, 384, 0});
        MoveTo(90, 480);
        Frame();
        check({"the other page's button hovered", 64, 465, 56, 30, 56, 272});
        Send(WM_LBUTTONDOWN, 90, 480);
        Frame();
        check({"the other page's button held", 64, 465, 56, 30, 56, 212});
        Send(WM_LBUTTONUP, 145, 100);  // let go over nothing: the page is drawn again
        Settle();
        MoveTo(CellCentreX(0), CellCentreY(0));
        Frame();
        check({"the hover frame", kCellX[0] - 2, kCellY[0] - 2, 128, 94, 384, 302});
        MoveTo(110, 550);
        Frame();
        check({"the second tab hovered", 78, 500, 64, 100, 128, 0});
        MoveTo(370, 550);
        Frame();
        check({"the sixth tab hovered", 342, 500, 64, 100, 320, 0});
        MoveTo(750, 570);
        Frame();
        check({"leave hovered", 692, 544, 104, 56, 240, 100});
        Send(WM_LBUTTONDOWN, 750, 570);
        Frame();
        check({"leave held", 692, 544, 104, 56, 240, 156});
        MoveTo(632, 570);
        Frame();
        check({"to replay, held", 572, 544, 120, 56, 120, 156});
        Send(WM_LBUTTONUP, 632, 570);
        Settle();
        ASSERT_EQ(g->GetMode(), CExtraGallery::kModeReplay);
        MoveTo(500, 570);
        Frame();
        check({"to CG, hovered", 452, 544, 120, 56, 344, 100});
        MoveAway();
        check({"a square's plate", kCellX[1], kCellY[0], 120, 90, 256, 302});
        check({"a circle's plate", kCellX[3], kCellY[0], 120, 90, 128, 302});
        check({"a cross's plate", kCellX[0], kCellY[1], 120, 90, 0, 302});
        MoveTo(632, 570);
        Frame();
        check({"to music, hovered", 572, 544, 120, 56, 0, 100});
    });
}

}  // namespace
