/*
 * Checks the drawing tables: integer and float sines, two maps with one entry per pixel around the
 * screen centre, and a ramp. Most cases share one 800 by 600 build, made once for the suite, and
 * must not change it. Others build their own tables to compare every entry with its formula at
 * several sizes, and to follow the life of the blocks through deferred building, Ensure and Free.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/draw/lookup_tables.h"

namespace {

class LookupTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(s_tables.Build(800, 600), 0); }
    // Rows lie one after another without padding, so an entry's index is y times the width plus x.
    static int Polar(int x, int y) { return s_tables.m_pPolarAngle[y * 800 + x]; }
    static int Wave(int x, int y) { return s_tables.m_pRadialWave[y * 800 + x]; }
    static CLookupTables s_tables;
};
CLookupTables LookupTables::s_tables;

TEST_F(LookupTables, SineAndCosineUseTheFullPi) {
    struct Row {
        int j, sin, cos;
    };
    // A full turn has 1024 steps and values are cut toward zero: step 1 gives 6.28, stored as 6,
    // step 1023 gives -6, and the cosine 1023.98 becomes 1023.
    const Row rows[] = {{0, 0, 1024}, {1, 6, 1023}, {256, 1024, 0}, {512, 0, -1024}, {768, -1024, 0}, {1023, -6, 1023}};
    for (const Row& r : rows) {
        EXPECT_EQ(s_tables.m_pSinTable[r.j], r.sin) << r.j;
        EXPECT_EQ(s_tables.m_pCosTable[r.j], r.cos) << r.j;
    }
    for (int j = 0; j < 1024; ++j) {
        ASSERT_LE(std::abs(s_tables.m_pSinTable[j]), 1024);
        // The cosine is the sine a quarter turn, or 256 steps, further on, and the index wraps at
        // 1024.
        ASSERT_EQ(s_tables.m_pCosTable[j], s_tables.m_pSinTable[(j + 256) % 1024]) << j;
    }
}

TEST_F(LookupTables, FloatSineKeepsItsShortPi) {
    EXPECT_EQ(s_tables.m_pSinTableF[0], 0.0f);
    EXPECT_EQ(s_tables.m_pSinTableF[1024], 1.0f);
    // The sine of 3.141592 in double, rounded once to float.
    EXPECT_EQ(s_tables.m_pSinTableF[2048], static_cast<float>(std::sin(3.141592)));
    // With the full pi this entry would be near 1e-16; the shortened constant leaves about 6.5e-7,
    // so swapping constants changes the table.
    EXPECT_NEAR(s_tables.m_pSinTableF[2048], 6.5e-7f, 0.05e-7f);
    EXPECT_EQ(s_tables.m_pSinTableF[5119], static_cast<float>(std::sin(5119 * 3.141592 / 2048)));
}

TEST_F(LookupTables, MapsAroundTheScreenCentre) {
    // The angle over pi goes through a sine and is scaled by 1024; negative results get 1024
    // added. Straight down is sin(0.5), 490.9, stored as 490; straight up is -490.9 + 1024, stored
    // as 533. Left of the centre the angle jumps from pi to -pi, hence 861 on the centre row and
    // 162 just above it.
    EXPECT_EQ(Polar(401, 300), 0);
    EXPECT_EQ(Polar(400, 301), 490);
    EXPECT_EQ(Polar(399, 300), 861);
    EXPECT_EQ(Polar(400, 299), 533);
    EXPECT_EQ(Polar(0, 299), 162);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) ASSERT_TRUE(Polar(x, y) >= 0 && Polar(x, y) < 1024);
    // At the centre the radius is clamped, which gives sin(1) * 1024 = 861. The corner is 500
    // pixels away, so its scaled radius is 318.3 and the sine of 2 pi over that gives 20.
    EXPECT_EQ(Wave(400, 300), 861);
    EXPECT_EQ(Wave(0, 0), 20);
}

// Both maps straight from their formulas, for every pixel: the tables are
// built by symmetry and must not differ from them by a single code.
TEST(LookupTablesMaps, EveryEntryIsTheFormulasValue) {
    // The sine's argument stays within -1 and 1, so no value falls below -862 and adding 1024 once
    // is enough.
    auto wrap = [](double v) { return v < 0 ? v + 1024.0 : std::fmod(v, 1024.0); };
    // With an even size the side left of or above the centre has one pixel more than the other,
    // while an odd size is balanced; the tiny sizes leave some sides empty. A build by symmetry
    // has to handle each of these.
    const struct {
        int w, h;
    } sizes[] = {{800, 600}, {7, 5}, {1, 1}, {2, 3}, {801, 601}, {3, 700}, {1920, 1080}};
    for (const auto& size : sizes) {
        CLookupTables t;
        ASSERT_EQ(t.Build(size.w, size.h), 0);
        const int cx = size.w / 2, cy = size.h / 2;
        for (int y = 0; y < size.h; ++y) {
            for (int x = 0; x < size.w; ++x) {
                const double dx = x - cx, dy = y - cy;
                const int polar = static_cast<int>(std::trunc(wrap(std::sin(std::atan2(dy, dx) / M_PI) * 1024.0)));
                const double r = std::sqrt(dx * dx + dy * dy) * 2.0 / M_PI;
                const int wave =
                    static_cast<int>(std::trunc(wrap(std::sin(2.0 * M_PI / std::max(r, 2.0 * M_PI)) * 1024.0)));
                const size_t k = static_cast<size_t>(y) * size.w + x;
                ASSERT_EQ(t.m_pPolarAngle[k], polar) << size.w << "x" << size.h << " at " << x << "," << y;
                ASSERT_EQ(t.m_pRadialWave[k], wave) << size.w << "x" << size.h << " at " << x << "," << y;
            }
        }
        for (int i = 0; i < CLookupTables::kRampCount; ++i)
            ASSERT_EQ(t.m_pRampTable[i], i < 524288 ? 0 : (i - 524288) / 2048) << i;
    }
}

TEST_F(LookupTables, RampSteps) {
    const struct {
        int i, v;
    } rows[] = {{0, 0}, {524287, 0}, {524288, 0}, {526335, 0}, {526336, 1}, {1048575, 255}};
    // The first half is flat, then every 2048 entries add one: 526335 is 2047 past the middle and
    // still 0, and the last entry reaches 255, which fits a byte.
    for (const auto& r : rows) EXPECT_EQ(s_tables.m_pRampTable[r.i], r.v) << r.i;
}

// The start-up form: the sine tables at once, the circle's blocks when first
// asked for, and then the very values of a whole build.
TEST(LookupTablesLife, DeferredMapsAreMadeOnceOnDemandWithTheWholeBuildsValues) {
    CLookupTables whole, deferred;
    ASSERT_EQ(whole.Build(800, 600), 0);
    ASSERT_EQ(deferred.BuildDeferred(800, 600), 0);
    EXPECT_EQ(deferred.m_nWidth, 800);
    EXPECT_EQ(deferred.m_nHeight, 600);
    EXPECT_EQ(deferred.m_pPolarAngle, nullptr);
    EXPECT_EQ(deferred.m_pRadialWave, nullptr);
    EXPECT_EQ(deferred.m_pRampTable, nullptr);
    EXPECT_EQ(std::memcmp(deferred.m_pSinTable, whole.m_pSinTable, 2 * CLookupTables::kSinCount), 0);
    EXPECT_EQ(std::memcmp(deferred.m_pCosTable, whole.m_pCosTable, 2 * CLookupTables::kSinCount), 0);
    EXPECT_EQ(std::memcmp(deferred.m_pSinTableF, whole.m_pSinTableF, 4 * CLookupTables::kSinFCount), 0);

    ASSERT_TRUE(deferred.EnsureCircleMaps());
    const int16_t* polar = deferred.m_pPolarAngle;
    EXPECT_EQ(std::memcmp(polar, whole.m_pPolarAngle, 2 * 800 * 600), 0);
    EXPECT_EQ(std::memcmp(deferred.m_pRadialWave, whole.m_pRadialWave, 2 * 800 * 600), 0);
    EXPECT_EQ(std::memcmp(deferred.m_pRampTable, whole.m_pRampTable, CLookupTables::kRampCount), 0);
    ASSERT_TRUE(deferred.EnsureCircleMaps());
    // The same pointer shows that the second call neither freed nor rebuilt the maps, so pointers
    // taken earlier stay usable.
    EXPECT_EQ(deferred.m_pPolarAngle, polar) << "made once";

    deferred.Free();
    EXPECT_FALSE(deferred.EnsureCircleMaps()) << "no size, no maps";
    EXPECT_EQ(deferred.m_pPolarAngle, nullptr);
    // A refused size returns 1 and leaves no sine tables either, so the later request for maps has
    // no size to work with.
    EXPECT_EQ(deferred.BuildDeferred(800, 0), 1);
    EXPECT_EQ(deferred.m_pSinTable, nullptr);
    EXPECT_FALSE(deferred.EnsureCircleMaps());
}

TEST(LookupTablesLife, FreeEmptiesAndBadSizesHoldNothing) {
    CLookupTables t;
    EXPECT_EQ(t.Build(0, 600), 1);
    EXPECT_EQ(t.m_pSinTable, nullptr);
    ASSERT_EQ(t.Build(4, 2), 0);
    t.Free();
    EXPECT_EQ(t.m_pPolarAngle, nullptr);
    EXPECT_EQ(t.m_pSinTableF, nullptr);
}

}  // namespace
