/*
 * Checks the vector and matrix maths against values worked out by hand: angle-to-index conversion,
 * products, point transforms, translations, rounding and rotation order. Each test runs on a
 * fixture that first builds the shared lookup tables, which must succeed before the body starts.
 * The expectations fix a row-vector convention: a point multiplies the matrix from the left,
 * translation sits in the last row, and in a chain the leftmost matrix acts first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/vector_matrix.h"
#include "platform/draw/lookup_tables.h"

namespace {

constexpr float kHalfPi = 1.57079637f;  // pi / 2 as a float

class VectorMatrix : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs on tables that were not
    // built.
    void SetUp() override { ASSERT_EQ(g_LookupTables.Build(8, 8), 0); }
};

void ExpectVector(const CVector3& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST_F(VectorMatrix, AnglesGiveTheTableIndexOfTheirLowTwelveBits) {
    struct Case {
        float angle;
        int index;
    } cases[] = {
        {0.0f, 0},
        {kHalfPi, 1024},
        {-kHalfPi, 3072},        // -1024 wraps
        {2 * 3.14159274f, 0},    // 4096: a whole turn
        {3 * kHalfPi * 2, 2048}, // 3 pi: past a turn
        {33554432.0f, 3385},     // 2.19e10: beyond any int32
        {-33554432.0f, 711},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    // Negative angles wrap as in two's complement: the index for -33554432 is 4096 - 3385 = 711.
    // NaN and infinity must give 0.
    for (const Case& c : cases) EXPECT_EQ(CMatrix4::AngleIndex(c.angle), c.index) << c.angle;
    EXPECT_FLOAT_EQ(CMatrix4::Sin(-kHalfPi), -1.0f);
    EXPECT_FLOAT_EQ(CMatrix4::Cos(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(CMatrix4::Sin(kHalfPi), 1.0f);
}

TEST_F(VectorMatrix, ProductsAndTransformsMatchHandComputedValues) {
    const CMatrix4 a = CMatrix4::CMatrix4FromValues(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const CMatrix4 b = CMatrix4::CMatrix4FromValues(2, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1);
    // Row i of a × b: (2 a0 + a3, a2 + a3, a1 + a3, a3).
    const float expected[4][4] = {{6, 7, 6, 4}, {18, 15, 14, 8}, {30, 23, 22, 12}, {42, 31, 30, 16}};
    const CMatrix4 p = CMatrix4::Product(a, b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(p.m[i][j], expected[i][j]) << i << "," << j;
    // Multiply works in place with its argument on the right, so a copy is used and a stays intact
    // for the transforms below.
    CMatrix4 m = a;
    m.Multiply(b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], expected[i][j]);

    // (1, 2, 3) × a: x' = 1 + 10 + 27 + 13.
    const CVector3 untouched(9, 9, 9);
    // The fourth column takes no part: w would be 4 + 16 + 36 + 16 = 72, yet x stays 51 with no
    // divide.
    ExpectVector(untouched.Transform(CVector3(1, 2, 3), a), 51, 58, 65);
    ExpectVector(untouched.Transform(CVector3(), a), 13, 14, 15);
    ExpectVector(untouched, 9, 9, 9, 0);

    CMatrix4 t;
    // The calls must chain on the same matrix and accumulate: 0.5 + 1 + 10 = 11.5.
    t.TranslateXYZ(1, 2, 3).Translate(CVector3(10, 20, 30));
    ExpectVector(untouched.Transform(CVector3(0.5f, 0, 0), t), 11.5f, 22, 33);
}

TEST_F(VectorMatrix, EachElementIsRoundedToFloatOnce) {
    // 1 + 2^-24 + 2^-24: rounding after each term gives 1, once gives 1 + 2^-23.
    const float e = std::ldexp(1.0f, -24);
    const CMatrix4 a = CMatrix4::CMatrix4FromValues(1, e, e, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const CMatrix4 b = CMatrix4::CMatrix4FromValues(1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1);
    // Compared exactly, because the difference of 2^-23 would vanish within the 1e-5 tolerance of
    // ExpectVector.
    EXPECT_EQ(CMatrix4::Product(a, b).m[0][0], 1.0f + 2 * e);
    EXPECT_EQ(CVector3().Transform(CVector3(1, e, e), b).x, 1.0f + 2 * e);
}

TEST_F(VectorMatrix, RotationsApplyInTheirNamedOrder) {
    const CVector3 x(1, 0, 0);
    struct Case {
        const char* what;
        CMatrix4 m;
        float ex, ey, ez;
    };
    // Angles are passed in x, y, z order whichever order the method name gives for applying them.
    CMatrix4 rz, zxy, yxz, zxyVector;
    rz.RotateZXYAngles(0, 0, kHalfPi);
    // x × Rz(90) = y; then × Rx(90) = z. The other order would give y.
    zxy.RotateZXYAngles(kHalfPi, 0, kHalfPi);
    // x × Ry(90) = -z; then × Rx(90) = y. The other order would give -z.
    yxz.RotateYXZAngles(kHalfPi, kHalfPi, 0);
    zxyVector.RotateZXY(CVector3(kHalfPi, 0, kHalfPi));
    const Case cases[] = {
        {"Rz", rz, 0, 1, 0}, {"ZXY", zxy, 0, 0, 1}, {"YXZ", yxz, 0, 1, 0}, {"ZXY of a vector", zxyVector, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectVector(x.Transform(x, c.m), c.ex, c.ey, c.ez);
    }
}

}  // namespace
