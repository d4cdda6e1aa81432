// A CG picture whose type is neither a fade nor a pan: the viewer shows
// nothing of it, and a log line names the row and the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "screen_app.h"
#include "screens/extra_gallery.h"

namespace {

using testsupport::Rgb;

// Opens a CG gallery of two cells on solid-colour pictures and clicks each in turn, one with a
// picture of type 2 and one with a picture the viewer can show. The archives are filled in SetUp,
// both pictures are marked as seen before the gallery opens, and each step waits for the gallery's
// wait link to come free. One pixel of the screen and the captured log lines then give the
// verdict, so the base, thumbnail and event colours have to differ.
constexpr Rgb kBase{20, 20, 20};
constexpr Rgb kThumb{0, 180, 0};
constexpr Rgb kEvent{200, 100, 0};

class ExtraPictureTypeTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        using testsupport::SolidBmp;
        for (const char* base : {"mode_graph_base.bmp", "mode_rply_base.bmp", "mode_music_base.bmp"})
            pictures.Add(base, SolidBmp(800, 600, kBase));
        pictures.Add("omake_parts.bmp", SolidBmp(512, 400, Rgb{90, 90, 90}));
        pictures.Add("mode_music_parts.bmp", SolidBmp(792, 770, Rgb{90, 90, 90}));
        pictures.Add("cg_sum1-1.bmp", SolidBmp(480, 360, kThumb));
        pictures.Add("ev_odd.bmp", SolidBmp(800, 600, kEvent));
        pictures.Add("ev_a.bmp", SolidBmp(800, 600, kEvent));
        scripts.Add("num.csv", "name,init,min,max\r\n");
        // The first field of a picture's own row is its type, 2 here. ev_a has no such row and
        // still has to show.
        scripts.Add("extra_cg.csv", "count=2\r\ncg0=th,ev_a\r\ncg1=th,ev_odd\r\nev_odd=2,0,0,0,0,100\r\n");
        scripts.Add("extra_bgm.csv", "count=0\r\n");
        scripts.Add("extra_ext.csv", "count=0\r\n");
        scripts.Add("extra_mem.csv", "count=0\r\n");
        AddSounds(bgm, {"19.ogg"});
    }
    CExtraGallery* Gallery() { return app->GetExtraGallery(); }
    void See(const char* picture) {
        const CArchiveEntry* e = app->GetPictureArchive()->Find(picture);
        ASSERT_NE(e, nullptr) << picture;
        // The seen flag is indexed by the picture's place in the archive, so the picture must be
        // added before this lookup.
        app->GetGameSystem()->GetSystemData().SetSeenFlag(static_cast<int32_t>(e->dwIndex), 1);
    }
    void Settle() {
        // Gives the gallery up to 200 frames to unblock, and the extra frame after that draws the
        // settled state before a pixel is read.
        for (int i = 0; i < 200 && Gallery()->m_WaitLink.IsBlocked(); ++i) Frame(20);
        ASSERT_FALSE(Gallery()->m_WaitLink.IsBlocked());
        Frame();
    }
    size_t LinesNaming(const std::string& what) const {
        return static_cast<size_t>(
            std::count_if(logs.begin(), logs.end(), [&](const std::string& l) { return l.find(what) != l.npos; }));
    }
};

TEST_F(ExtraPictureTypeTest, AnOddTypeShowsNothingAndNamesItsRow) {
    RunWith([&] {
        See("ev_a.bmp");
        See("ev_odd.bmp");
        Gallery()->Open(Back(), 0);
        Settle();
        // Cell 1, the second of the first row of thumbnails.
        const int x = 151 + 60, y = 67 + 45;
        ASSERT_EQ(At(x, y), kThumb);
        // Cleared just before the click, so the count of exactly one covers this click alone.
        logs.clear();
        Click(x, y);
        Settle();
        EXPECT_EQ(LinesNaming("extra_cg.csv: cg1, picture 0 (ev_odd): type 2"), 1u);
        EXPECT_NE(At(400, 300), kEvent) << "nothing of the picture is shown";
        // A type the viewer knows logs nothing.
        Send(WM_RBUTTONUP, 400, 300);
        Settle();
        logs.clear();
        Click(20 + 60, 67 + 45);
        Settle();
        EXPECT_EQ(At(400, 300), kEvent);
        EXPECT_EQ(LinesNaming("type"), 0u);
    });
}

}  // namespace
