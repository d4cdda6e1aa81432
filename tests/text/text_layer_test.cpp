/*
 * Checks how a layer surface takes its size from its target and how BlitWithEffect carries a
 * rectangle of the layer's pixels and alpha onto that target. The fixture ties one layer to a 32 ×
 * 12 target and gives both known values, so a written byte can be told from an untouched one.
 * SetTarget has to come before the layer is filled, since it creates the layer's planes. The blit
 * tests then compare the target with the values worked out from the source formula.
 */
#include "text/text_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/system/system.h"
#include "scene_text_fixture.h"
#include "text/message_page.h"

namespace rendertest {
namespace {

constexpr int kW = 32;
constexpr int kH = 12;

class TextLayerTest : public SceneTextTest {
protected:
    void SetUp() override {
        SceneTextTest::SetUp();
        Use(kPixelFormat8888);
        target = Surface(kW, kH);
        FillRaw(*target, 0x111111);
        // 7 marks an untouched byte. The rectangle blitted below spans source bytes 34 (x 4, y 2)
        // to 110 (x 13, y 6), so a plain copy can't produce it.
        target->GetAlphaPlane()->Fill(7);
        ASSERT_EQ(layer.SetTarget(target.get()), 1);
        // The layer's alpha: byte x + 16 × y, its pixels 0x00ABCDEF.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // The sum is cut to 8 bits: (31, 11) gives 259 and is stored as 3. Src has to keep
                // the same formula, as the expected bytes come from it.
                Alpha(layer, x, y) = static_cast<uint8_t>(x * 8 + y);
                SetRaw(layer, x, y, 0xABCDEF);
            }
    }
    uint8_t Src(int x, int y) { return static_cast<uint8_t>(x * 8 + y); }

    // Declared before the layer, so it is destroyed after the layer that refers to it.
    std::unique_ptr<CDirectDrawSurface> target;
    CLayerSurface layer;
};

TEST_F(TextLayerTest, FollowsItsTarget) {
    EXPECT_EQ(layer.GetWidth(), kW);
    EXPECT_EQ(layer.GetHeight(), kH);
    EXPECT_EQ(layer.GetTarget(), target.get());
    // The same target at the same size keeps the layer as it is.
    layer.SetTarget(target.get());
    EXPECT_EQ(Raw(layer, 3, 3), 0xABCDEFu);
    // A target whose height changed re-creates the layer, cleared.
    target->Free();
    ASSERT_EQ(target->Create(kW, kH + 5, DDSCAPS_SYSTEMMEMORY), 0);
    layer.SetTarget(target.get());
    EXPECT_EQ(layer.GetHeight(), kH + 5);
    EXPECT_EQ(Raw(layer, 3, 3), 0u);
    EXPECT_EQ(Alpha(layer, 3, 3), 0);

    CTextLayer text;
    EXPECT_EQ(text.SetTarget(nullptr), 0);
    // The target has 17 rows by now, which is why row 15 can be used below.
    EXPECT_EQ(text.SetTarget(target.get()), 1);
    EXPECT_EQ(text.GetLayer().GetWidth(), kW);
    // Drawing a page clears what the layer held first.
    Alpha(text.GetLayer(), 20, 15) = 99;
    MessagePage page;
    ClearMessagePage(page);
    EXPECT_EQ(text.DrawPage(page, 0, 0, 1), 1);
    EXPECT_EQ(Alpha(text.GetLayer(), 20, 15), 0);
}

TEST_F(TextLayerTest, RevealTypesWriteTheRectanglesAlpha) {
    struct Case {
        const char* what;
        int type;
        int32_t shift;
        int (*expect)(uint8_t source);  // -1: the old value stays
    };
    // A shift of 33 counts as 33 & 31 = 1, so 34 becomes 17, the same as at shift 1. Type 5 still
    // returns 1 but leaves both alpha and pixels as they were.
    const std::vector<Case> cases = {
        {"type 0 copies", 0, 5, [](uint8_t a) { return int{a}; }},
        {"type 0 without shift clears", 0, 0, [](uint8_t) { return 0; }},
        {"type 1 halves at shift 1", 1, 1, [](uint8_t a) { return a >> 1; }},
        {"type 1 uses the shift's low five bits", 1, 33, [](uint8_t a) { return a >> 1; }},
        {"type 1 at shift 8 is 0", 1, 8, [](uint8_t) { return 0; }},
        {"type 4: rows almost never move", 4, 2, [](uint8_t a) { return a >> 2; }},
        {"type 5 copies nothing", 5, 1, [](uint8_t) { return -1; }},
    };
    constexpr int rx = 4, ry = 2, rw = 10, rh = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillRaw(*target, 0x111111);
        target->GetAlphaPlane()->Fill(7);
        EXPECT_EQ(layer.BlitWithEffect(c.type, c.shift, rx, ry, rw, rh), 1);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inside = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
                const int want = inside ? c.expect(Src(x, y)) : -1;
                ASSERT_EQ(Alpha(*target, x, y), want < 0 ? 7 : want) << x << "," << y;
                ASSERT_EQ(Raw(*target, x, y), inside && c.type <= 4 ? 0xABCDEFu : 0x111111u) << x << "," << y;
            }
    }
}

TEST_F(TextLayerTest, RandomRevealsStayWithinTheirRule) {
    constexpr int rx = 4, ry = 2, rw = 10, rh = 5;
    // A fixed seed makes the random shifts repeatable, so the final check on moved can't fail by
    // chance.
    host::Srand(12345);
    // Type 2: each byte shifted down by s, then up by 0..s, kept to 8 bits.
    layer.BlitWithEffect(2, 3, rx, ry, rw, rh);
    for (int y = ry; y < ry + rh; ++y)
        for (int x = rx; x < rx + rw; ++x) {
            bool ok = false;
            for (int k = 0; k <= 3; ++k) ok |= Alpha(*target, x, y) == static_cast<uint8_t>((Src(x, y) >> 3) << k);
            EXPECT_TRUE(ok) << x << "," << y;
        }
    // Type 3: each row moved right by an even 0..2s; what it pushes out is
    // dropped, what it uncovers keeps its old byte.
    int moved = 0;
    for (int round = 0; round < 4; ++round) {
        target->GetAlphaPlane()->Fill(7);
        layer.BlitWithEffect(3, 2, rx, ry, rw, rh);
        for (int y = ry; y < ry + rh; ++y) {
            // The smallest source byte, 34, becomes 8 after the shift by 2, so a 7 at the row's
            // start can only be uncovered ground. If the whole start were untouched, m would stop
            // at 5 and fail the next check.
            int m = 0;
            while (m <= 4 && Alpha(*target, rx + m, y) == 7) ++m;
            ASSERT_TRUE(m % 2 == 0 && m <= 4) << y;
            moved += m;
            for (int x = rx + m; x < rx + rw; ++x) EXPECT_EQ(Alpha(*target, x, y), Src(x - m, y) >> 2);
            EXPECT_EQ(Alpha(*target, rx + rw, y), 7);
        }
    }
    EXPECT_GT(moved, 0);
}

TEST_F(TextLayerTest, RectanglesOutsideTheTargetAreRefused) {
    struct Case {
        int x, y, w, h;
        int result;
    };
    // The full 32 × 12 rectangle is accepted, and one step right or down is refused. With x at
    // INT32_MAX, adding the width would overflow an int, so the bounds check has to survive that.
    // An empty rectangle counts as a success.
    for (const Case& c : {Case{0, 0, kW, kH, 1}, {1, 0, kW, kH, 0}, {0, 1, kW, kH, 0}, {-1, 0, 4, 4, 0},
                          {0, -1, 4, 4, 0}, {0, 0, -4, 4, 0}, {0, 0, 4, -4, 0}, {INT32_MAX, 0, 4, 4, 0},
                          {0, 0, 0, 0, 1}}) {
        target->GetAlphaPlane()->Fill(7);
        EXPECT_EQ(layer.BlitWithEffect(1, 0, c.x, c.y, c.w, c.h), c.result) << c.x << "," << c.y << "," << c.w;
        if (c.result == 0) {
            EXPECT_EQ(Alpha(*target, 0, 0), 7);
        }
    }
    CLayerSurface lone;
    EXPECT_EQ(lone.BlitWithEffect(0, 1, 0, 0, 1, 1), 0);
    // A layer smaller than its target (the target grew since) reads only
    // what it has.
    CDirectDrawSurface big;
    ASSERT_EQ(big.Create(kW, kH, DDSCAPS_SYSTEMMEMORY), 0);
    CLayerSurface small;
    small.SetTarget(&big);
    // The target is re-created at 64 × 24 without another SetTarget, so the layer keeps its 32 ×
    // 12. The blit is accepted because it fits the target, yet the byte at column 33, row 13 has
    // no source and must stay 7.
    big.Free();
    ASSERT_EQ(big.Create(kW * 2, kH * 2, DDSCAPS_SYSTEMMEMORY), 0);
    big.GetAlphaPlane()->Fill(7);
    for (int type = 0; type <= 4; ++type) EXPECT_EQ(small.BlitWithEffect(type, 1, 0, 0, kW * 2, kH * 2), 1);
    EXPECT_EQ(big.GetAlphaPlane()->GetRow(kH + 1)[kW + 1], 7);
}

}  // namespace
}  // namespace rendertest
