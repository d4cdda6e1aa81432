/*
 * Exercises a table of reference-counted picture slots, each pairing a record (name, count, size,
 * colour) with a surface. A slot is filled from an archive picture or as a one-colour blank,
 * either at a given index or at the first free one, and AddRef and Release then move its count
 * until 0 frees it. Filling can succeed without giving pixels, so the tests check the record and
 * the surface separately. Records can be copied out and later restored, which builds the surfaces
 * anew from the names and colours.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "game/scene/picture_slot_table.h"
#include "game/script/script_text.h"
#include "scene_fixture.h"
#include "support/cp932.h"

namespace {

using testsupport::Sj;

// The table under test is the fixture's own and starts empty in each test, apart from the one
// inside the scene. That is why the first load or blank without an index lands in slot 0.
class PictureSlots : public ::testing::Test, public testsupport::SceneFixture {
protected:
    void SetUp() override { SetUpScene(kPixelFormatGdi); }
    void TearDown() override { TearDownScene(); }
    CPictureSlotTable table;
};

TEST_F(PictureSlots, EachLoadTakesTheFirstFreeSlot) {
    EXPECT_EQ(table.LoadPicture("red.bmp", &pictures), 0);
    // The same picture loaded twice takes two slots with a count of 1 each; sharing a slot happens
    // only through AddRef.
    EXPECT_EQ(table.LoadPicture("red.bmp", &pictures), 1);
    const PictureSlot* s = table.GetSlot(1);
    EXPECT_EQ(s->nRefCount, 1);
    EXPECT_EQ(FieldText(s->szName), "red.bmp");
    EXPECT_EQ(s->nWidth, 40);
    EXPECT_EQ(s->nHeight, 40);
    EXPECT_EQ(s->red + s->green + s->blue, 0);
    EXPECT_TRUE(table.GetSurface(1)->HasPixels());

    EXPECT_EQ(table.AddRef(0), 2);
    EXPECT_EQ(table.Release(0), 1);
    // The release that reaches 0 also drops the name and the pixels, which makes slot 0 the first
    // free one for the load at the end, although slot 1 is still taken.
    EXPECT_EQ(table.Release(0), 0);
    EXPECT_EQ(table.GetSlot(0)->szName[0], '\0');
    EXPECT_FALSE(table.GetSurface(0)->HasPixels());
    // A free slot released again stays free.
    EXPECT_EQ(table.Release(0), 0);
    EXPECT_EQ(table.GetSlot(0)->nRefCount, 0);
    EXPECT_EQ(table.LoadPicture("green.bmp", &pictures), 0);
}

TEST_F(PictureSlots, BlanksRecordTheirColourAndSize) {
    // The arguments are index, count, width, height and colour, so this blank starts with two
    // references. CreateBlank takes no index or count: it gives the first free slot, here 0, one
    // reference.
    EXPECT_EQ(table.SetBlank(3, 2, 800, 600, 0, 0, 0), 1);
    const PictureSlot* s = table.GetSlot(3);
    EXPECT_EQ(std::string(s->szName), Sj("指定無し"));
    EXPECT_EQ(s->nRefCount, 2);
    EXPECT_EQ(s->nWidth, 800);
    EXPECT_EQ(s->nHeight, 600);
    EXPECT_EQ(s->red + s->green + s->blue, 0);
    ASSERT_EQ(table.CreateBlank(2, 3, 7, 8, 9), 0);
    s = table.GetSlot(0);
    EXPECT_EQ(s->nRefCount, 1);
    EXPECT_EQ((testsupport::Rgb{s->red, s->green, s->blue}), (testsupport::Rgb{7, 8, 9}));
    EXPECT_EQ(At(*table.GetSurface(0), 1, 2), (testsupport::Rgb{7, 8, 9}));
}

TEST_F(PictureSlots, ABlackBlankReadsBlackWholeAndIsDirtyWhereAPictureWasBefore) {
    for (PixelFormat format : {kPixelFormat555, kPixelFormat565, kPixelFormat888, kPixelFormat8888}) {
        SCOPED_TRACE(static_cast<int>(format));
        // The format is set before any surface is made, and the pass ends with ClearAll, so no
        // surface of one format is left when the next is set.
        GetDirectDrawManager()->SetPixelFormat(format);
        // The memory of a white picture, freed, comes back for the black one.
        for (int i = 0; i < 4; ++i) ASSERT_EQ(table.SetBlank(i, 1, 300, 200, 255, 255, 255), 1);
        table.ClearAll();
        ASSERT_EQ(table.SetBlank(3, 1, 300, 200, 0, 0, 0), 1);
        CDirectDrawSurface& s = *table.GetSurface(3);
        ASSERT_TRUE(s.HasPixels());
        int nonZero = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) nonZero += testsupport::GetRaw(s, x, y) != 0;
        EXPECT_EQ(nonZero, 0);
        RECT dirty{};
        s.GetDirtyRect(&dirty);
        // The dirty rectangle must span the whole picture, from 0,0 to 300,200 with the right and
        // bottom edges exclusive, or the place of an earlier picture would not be drawn again in
        // full.
        EXPECT_EQ(dirty.left, 0);
        EXPECT_EQ(dirty.top, 0);
        EXPECT_EQ(dirty.right, 300);
        EXPECT_EQ(dirty.bottom, 200);
        table.ClearAll();
    }
}

TEST_F(PictureSlots, UnreadablePicturesAndRefusedBlanksKeepTheSlotWithoutPixels) {
    struct Row {
        int w, h;
    };
    // Sides below 1 and above 4096 are refused. SetBlank still gives 1, as the slot keeps its
    // count and name; a size of 0 x 0 and the lack of pixels are the only signs of the refusal.
    for (Row r : {Row{0, 5}, Row{5, -1}, Row{4097, 1}, Row{1, 4097}}) {
        SCOPED_TRACE(std::to_string(r.w) + " x " + std::to_string(r.h));
        ASSERT_EQ(table.SetBlank(5, 1, r.w, r.h, 1, 2, 3), 1);
        EXPECT_EQ(table.GetSlot(5)->nRefCount, 1);
        EXPECT_EQ(std::string(table.GetSlot(5)->szName), Sj("指定無し"));
        EXPECT_EQ(table.GetSlot(5)->nWidth, 0);
        EXPECT_EQ(table.GetSlot(5)->nHeight, 0);
        EXPECT_FALSE(table.GetSurface(5)->HasPixels());
    }
    ASSERT_EQ(table.SetPicture(6, 1, "red.bmp", &pictures), 1);
    // The slot held a readable picture a line earlier; its size and pixels must go when the new
    // name can't be loaded.
    ASSERT_EQ(table.SetPicture(6, 1, "missing.bmp", &pictures), 1);
    EXPECT_EQ(FieldText(table.GetSlot(6)->szName), "missing.bmp");
    EXPECT_EQ(table.GetSlot(6)->nWidth, 0);
    EXPECT_FALSE(table.GetSurface(6)->HasPixels());
}

TEST_F(PictureSlots, ACountOfZeroOrLessFreesTheSlot) {
    for (int32_t count : {0, -3}) {
        ASSERT_EQ(table.LoadPicture("red.bmp", &pictures), 0);
        table.SetPicture(0, count, "green.bmp", &pictures);
        EXPECT_EQ(table.GetSlot(0)->nRefCount, 0);
        EXPECT_EQ(table.GetSlot(0)->szName[0], '\0');
        EXPECT_FALSE(table.GetSurface(0)->HasPixels());
        // Getting slot 0 here proves that SetPicture with this count really freed it. The second
        // pass depends in the same way on SetBlank freeing it again.
        ASSERT_EQ(table.CreateBlank(4, 4, 1, 1, 1), 0);
        table.SetBlank(0, count, 4, 4, 1, 1, 1);
        EXPECT_EQ(table.GetSlot(0)->nRefCount, 0);
        EXPECT_FALSE(table.GetSurface(0)->HasPixels());
    }
}

// Counts that only a damaged record holds: a release never counts below a
// free slot (nor wraps round to a huge count), a reference never past the top.
TEST_F(PictureSlots, CountsStayBetweenAFreeSlotAndTheLargestCount) {
    for (int32_t count : {-1, INT_MIN}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(table.LoadPicture("red.bmp", &pictures), 0);
        // Written straight into the record. Counting INT_MIN down by one would overflow, so a
        // release has to test the count before it subtracts.
        table.GetSlot(0)->nRefCount = count;
        EXPECT_EQ(table.Release(0), 0);
        EXPECT_EQ(table.GetSlot(0)->nRefCount, 0);
        EXPECT_FALSE(table.GetSurface(0)->HasPixels());
        EXPECT_EQ(table.Release(0), 0);
        EXPECT_EQ(table.GetSlot(0)->nRefCount, 0);
    }
    ASSERT_EQ(table.LoadPicture("red.bmp", &pictures), 0);
    table.GetSlot(0)->nRefCount = INT_MAX - 1;
    EXPECT_EQ(table.AddRef(0), INT_MAX);
    // At INT_MAX the count stays put and further references are not recorded; the release after it
    // counts down from there as usual.
    EXPECT_EQ(table.AddRef(0), INT_MAX);
    EXPECT_EQ(table.Release(0), INT_MAX - 1);
    EXPECT_TRUE(table.GetSurface(0)->HasPixels());
}

TEST_F(PictureSlots, IndicesOutsideTheTableDoNothing) {
    for (int32_t i : {-1, 100, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.SetPicture(i, 1, "red.bmp", &pictures), 0);
        EXPECT_EQ(table.SetBlank(i, 1, 4, 4, 0, 0, 0), 0);
        EXPECT_EQ(table.AddRef(i), 0);
        // The 0 for a bad index is also what a release that frees its slot returns, so callers
        // can't tell the two apart by the result.
        EXPECT_EQ(table.Release(i), 0);
        EXPECT_EQ(table.Free(i), 0);
        EXPECT_EQ(table.GetSlot(i), nullptr);
        EXPECT_EQ(table.GetSurface(i), nullptr);
    }
    EXPECT_TRUE(logs.empty());
}

TEST_F(PictureSlots, NamesOfThirtyTwoBytesAreRefusedWithoutTakingASlot) {
    // With ".bmp" added, 27 letters make 31 bytes, which fit with an ending zero, and 28 make 32,
    // which don't.
    const std::string name31(27, 'n'), name32(28, 'n');
    ASSERT_EQ(table.SetPicture(2, 1, "red.bmp", &pictures), 1);
    // The name is checked before the slot is touched: the old picture stays and the count remains
    // 1, not the 4 asked for.
    EXPECT_EQ(table.SetPicture(2, 4, name32 + ".bmp", &pictures), 0);
    EXPECT_EQ(FieldText(table.GetSlot(2)->szName), "red.bmp");
    EXPECT_EQ(table.GetSlot(2)->nRefCount, 1);
    EXPECT_TRUE(table.GetSurface(2)->HasPixels());
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_EQ(table.LoadPicture(name32 + ".bmp", &pictures), -1);
    EXPECT_EQ(table.GetSlot(0)->nRefCount, 0);
    EXPECT_EQ(table.LoadPicture(name31 + ".bmp", &pictures), 0);
    EXPECT_EQ(FieldText(table.GetSlot(0)->szName).size(), 31u);
}

TEST_F(PictureSlots, AFullTableGivesMinusOne) {
    // Each blank must land at the next index, so the loop also shows that no free slot is skipped
    // before the table is full.
    for (int i = 0; i < kSlotCount; ++i) ASSERT_EQ(table.CreateBlank(1, 1, 0, 0, 0), i);
    EXPECT_EQ(table.LoadPicture("red.bmp", &pictures), -1);
    EXPECT_EQ(table.CreateBlank(1, 1, 0, 0, 0), -1);
    EXPECT_EQ(table.ClearAll(), 1);
    for (int i = 0; i < kSlotCount; ++i) ASSERT_EQ(table.GetSlot(i)->nRefCount, 0);
}

TEST_F(PictureSlots, SavedRecordsRebuildTheSameSlots) {
    table.SetPicture(4, 3, "red.bmp", &pictures);
    table.SetBlank(7, 1, 30, 20, 10, 20, 30);
    table.SetPicture(9, 1, "missing.bmp", &pictures);
    PictureSlot saved[kSlotCount];
    // The copies hold no pixels, so after ClearAll the surfaces can come only from the archive or
    // from the recorded colour and size.
    table.CopyRecords(saved);
    table.ClearAll();
    ASSERT_EQ(table.RestoreRecords(saved, &pictures), 1);
    for (int i = 0; i < kSlotCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.GetSlot(i)->nRefCount, saved[i].nRefCount);
        EXPECT_EQ(FieldText(table.GetSlot(i)->szName), FieldText(saved[i].szName));
        EXPECT_EQ(table.GetSlot(i)->nWidth, saved[i].nWidth);
    }
    EXPECT_EQ(At(*table.GetSurface(7), 29, 19), (testsupport::Rgb{10, 20, 30}));
    EXPECT_EQ(At(*table.GetSurface(4), 0, 0), (testsupport::Rgb{255, 0, 0}));

    // Saved sizes and counts are file data: a blank of any size and a
    // negative count give no surface.
    saved[7].nWidth = 1 << 20;
    // The table is still filled from the first restore, so slots 4 and 7 also have to lose the
    // pixels they have now. 1 << 20 is 1,048,576, far over the 4096 limit: slot 7 keeps its count
    // without pixels, while -2 frees slot 4.
    saved[4].nRefCount = -2;
    table.RestoreRecords(saved, &pictures);
    EXPECT_FALSE(table.GetSurface(7)->HasPixels());
    EXPECT_EQ(table.GetSlot(7)->nRefCount, 1);
    EXPECT_EQ(table.GetSlot(4)->nRefCount, 0);
    EXPECT_FALSE(table.GetSurface(4)->HasPixels());
}

}  // namespace
