// The typing of a page as the text-area picture receives it: each character
// copied from the scene's text layer in its own frame after the one that
// shows it, a continued page starting at its first new character, the last
// one ending the typing at once, and the fading modes lowering the shift by
// half a step a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game/scene_fixture.h"
#include "host/timer/clock.h"
#include "text/text_layer.h"

namespace {

using testsupport::GetRaw;
using testsupport::SetRaw;

constexpr int kW = 200;
constexpr int kH = 60;
constexpr uint32_t kTargetPixel = 0x00101010;
constexpr uint8_t kTargetAlpha = 5;

// Where each character's cell stands; every cell is 16 x 12 and the reveal
// copies 2 rows more below it.
struct Cell {
    int x, y;
};
constexpr Cell kCells[5] = {{3, 4}, {25, 6}, {47, 4}, {69, 8}, {91, 5}};

class TextReveal : public ::testing::Test, public testsupport::SceneFixture {
protected:
    void SetUp() override {
        SetUpScene(kPixelFormat8888);
        target = MakePage(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) SetRaw(*target, x, y, kTargetPixel);
        target->GetAlphaPlane()->Fill(kTargetAlpha);
        CLayerSurface& layer = scene->GetTextLayer().GetLayer();
        ASSERT_EQ(scene->GetTextLayer().SetTarget(target.get()), 1);
        // Each layer pixel tells its place; its alpha is 128 + (x + y) % 128.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                SetRaw(layer, x, y, LayerPixel(x, y));
                layer.GetAlphaPlane()->GetRow(y)[x] = LayerAlpha(x, y);
            }
        page = MessagePage{};
        for (int i = 0; i < 5; ++i) {
            MessageChar& c = page.cells[i];
            c.text[0] = static_cast<char>('a' + i);
            c.nX = kCells[i].x;
            c.nY = kCells[i].y;
            c.nWidth = 16;
            c.nHeight = 12;
        }
        page.nCharCount = 5;
    }
    void TearDown() override {
        scene->GetTextLayer().SetTarget(nullptr);
        TearDownScene();
    }
    static uint32_t LayerPixel(int x, int y) { return 0x00800000u | static_cast<uint32_t>(x << 8 | y); }
    static uint8_t LayerAlpha(int x, int y) { return static_cast<uint8_t>(128 + (x + y) % 128); }

    // Whether character i's rectangle (16 x 14) holds the layer's pixels
    // with the layer's alpha shifted down by shift, or (-1) the target's own.
    void ExpectCell(int i, int shift) {
        const Cell c = kCells[i];
        int wrong = 0;
        for (int y = c.y; y < c.y + 14; ++y)
            for (int x = c.x; x < c.x + 16; ++x) {
                const uint32_t pixel = GetRaw(*target, x, y) & 0xFFFFFF;
                const uint8_t alpha = target->GetAlphaPlane()->GetRow(y)[x];
                const bool ok = shift < 0 ? pixel == kTargetPixel && alpha == kTargetAlpha
                                          : pixel == LayerPixel(x, y) && alpha == (LayerAlpha(x, y) >> shift);
                wrong += !ok;
            }
        EXPECT_EQ(wrong, 0) << "character " << i << (shift < 0 ? " untouched" : " copied");
        // The row below the copied ones stays.
        EXPECT_EQ(GetRaw(*target, c.x + 3, c.y + 14) & 0xFFFFFF, kTargetPixel) << "character " << i;
    }
    void ExpectCells(const std::vector<int>& shifts) {
        for (int i = 0; i < 5; ++i) ExpectCell(i, shifts[i]);
    }
    int Shown() const {
        int n = 0;
        for (int i = 0; i < block->nCount; ++i) n += block->entries[i].bShown;
        return n;
    }

    host::FakeClock clock{100000};
    std::unique_ptr<CDirectDrawSurface> target;
    MessagePage page{};
    std::unique_ptr<::TextReveal> block = std::make_unique<::TextReveal>();
};

// A page that goes on from its third character, 50 ms a character: nothing
// is copied in the frame that shows a character, it is copied whole in the
// next, and the last one ends the typing the frame after it is shown.
TEST_F(TextReveal, AContinuedPageTypesFromItsFirstNewCharacterToItsLast) {
    CGameMain::InitTextReveal(*block, page, 2, 5, 50);
    EXPECT_EQ(Shown(), 2) << "the two already on the page, and no more";
    EXPECT_EQ(block->nNext, 2);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(block->entries[i].nX, kCells[i].x);
        EXPECT_EQ(block->entries[i].nY, kCells[i].y);
        EXPECT_EQ(block->entries[i].nWidth, 16);
        EXPECT_EQ(block->entries[i].nHeight, 14);
    }
    const std::vector<int> none = {-1, -1, -1, -1, -1};
    EXPECT_EQ(scene->UpdateTextReveal(*block, 0), 0);
    EXPECT_EQ(Shown(), 3) << "the first new character shows";
    ExpectCells(none);
    clock.Advance(10);
    EXPECT_EQ(scene->UpdateTextReveal(*block, 0), 0);
    ExpectCells({-1, -1, 0, -1, -1});  // level 8 taken down to 1: pixels and alpha copied
    EXPECT_EQ(Shown(), 3) << "not before 50 ms have passed";
    clock.Advance(40);
    EXPECT_EQ(scene->UpdateTextReveal(*block, 0), 0);
    EXPECT_EQ(Shown(), 3) << "50 ms are not more than 50";
    clock.Advance(1);
    EXPECT_EQ(scene->UpdateTextReveal(*block, 0), 0);
    EXPECT_EQ(Shown(), 4);
    clock.Advance(1);
    EXPECT_EQ(scene->UpdateTextReveal(*block, 0), 0);
    ExpectCells({-1, -1, 0, 0, -1});
    clock.Advance(51);
    EXPECT_EQ(scene->UpdateTextReveal(*block, 0), 0);
    EXPECT_EQ(Shown(), 5);
    clock.Advance(1);
    EXPECT_EQ(scene->UpdateTextReveal(*block, 0), 1) << "the last character done ends the typing";
    ExpectCells({-1, -1, 0, 0, -1});  // the page is then drawn whole
    EXPECT_EQ(block->entries[4].bDone, 1);
}

// The fading modes take half a step off the level a frame, and type 1
// shifts the layer's alpha down by the level's whole part. With no interval
// the second character shows one frame after the first.
TEST_F(TextReveal, AFadingModeLowersTheShiftHalfAStepAFrame) {
    CGameMain::InitTextReveal(*block, page, 0, 2, 0);
    clock.Advance(1);
    EXPECT_EQ(scene->UpdateTextReveal(*block, 1), 0);  // character 0 shows
    EXPECT_EQ(Shown(), 1);
    const std::vector<int> shifts = {7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0};  // levels 7.5, 7.0, ... 0.5
    for (size_t n = 0; n < shifts.size(); ++n) {
        SCOPED_TRACE(n);
        clock.Advance(1);
        EXPECT_EQ(scene->UpdateTextReveal(*block, 1), 0);
        ExpectCell(0, shifts[n]);
        ExpectCell(1, n == 0 ? -1 : shifts[n - 1]);  // shown one frame later
        EXPECT_EQ(block->entries[0].bDone, 0);
        EXPECT_EQ(Shown(), 2);
    }
    clock.Advance(1);
    EXPECT_EQ(scene->UpdateTextReveal(*block, 1), 0);
    ExpectCell(0, 0);  // level 0: done, and copied once more
    EXPECT_EQ(block->entries[0].bDone, 1);
    ExpectCell(1, 0);  // level 0.5
    // The frame that takes the last character to 0 ends the typing.
    clock.Advance(1);
    EXPECT_EQ(scene->UpdateTextReveal(*block, 1), 1);
    EXPECT_EQ(block->entries[1].bDone, 1);
    EXPECT_EQ(block->nNext, 2) << "nothing is shown past the count";
    EXPECT_EQ(block->entries[2].bShown, 0);

    CGameMain::InitTextReveal(*block, page, 0, 0, 0);
    EXPECT_EQ(scene->UpdateTextReveal(*block, 1), 1) << "nothing to type";
}

}  // namespace
