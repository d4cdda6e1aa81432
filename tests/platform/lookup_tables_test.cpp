#include <gtest/gtest.h>

#include <cmath>

#include "platform/draw/lookup_tables.h"

namespace {

class LookupTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(s_tables.Build(800, 600), 0); }
    static int Polar(int x, int y) { return s_tables.m_pPolarAngle[y * 800 + x]; }
    static int Wave(int x, int y) { return s_tables.m_pRadialWave[y * 800 + x]; }
    static CLookupTables s_tables;
};
CLookupTables LookupTables::s_tables;

TEST_F(LookupTables, SineAndCosineUseTheFullPi) {
    struct Row {
        int j, sin, cos;
    };
    const Row rows[] = {{0, 0, 1024}, {1, 6, 1023}, {256, 1024, 0}, {512, 0, -1024}, {768, -1024, 0}, {1023, -6, 1023}};
    for (const Row& r : rows) {
        EXPECT_EQ(s_tables.m_pSinTable[r.j], r.sin) << r.j;
        EXPECT_EQ(s_tables.m_pCosTable[r.j], r.cos) << r.j;
    }
    for (int j = 0; j < 1024; ++j) {
        ASSERT_LE(std::abs(s_tables.m_pSinTable[j]), 1024);
        ASSERT_EQ(s_tables.m_pCosTable[j], s_tables.m_pSinTable[(j + 256) % 1024]) << j;
    }
}

TEST_F(LookupTables, FloatSineKeepsItsShortPi) {
    EXPECT_EQ(s_tables.m_pSinTableF[0], 0.0f);
    EXPECT_EQ(s_tables.m_pSinTableF[1024], 1.0f);
    // The sine of 3.141592 in double, rounded once to float.
    EXPECT_EQ(s_tables.m_pSinTableF[2048], static_cast<float>(std::sin(3.141592)));
    EXPECT_NEAR(s_tables.m_pSinTableF[2048], 6.5e-7f, 0.05e-7f);
    EXPECT_EQ(s_tables.m_pSinTableF[5119], static_cast<float>(std::sin(5119 * 3.141592 / 2048)));
}

TEST_F(LookupTables, MapsAroundTheScreenCentre) {
    EXPECT_EQ(Polar(401, 300), 0);
    EXPECT_EQ(Polar(400, 301), 490);
    EXPECT_EQ(Polar(399, 300), 861);
    EXPECT_EQ(Polar(400, 299), 533);
    EXPECT_EQ(Polar(0, 299), 162);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) ASSERT_TRUE(Polar(x, y) >= 0 && Polar(x, y) < 1024);
    EXPECT_EQ(Wave(400, 300), 861);
    EXPECT_EQ(Wave(0, 0), 20);
}

TEST_F(LookupTables, RampSteps) {
    const struct {
        int i, v;
    } rows[] = {{0, 0}, {524287, 0}, {524288, 0}, {526335, 0}, {526336, 1}, {1048575, 255}};
    for (const auto& r : rows) EXPECT_EQ(s_tables.m_pRampTable[r.i], r.v) << r.i;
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
