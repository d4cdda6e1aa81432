/*
 * Builds and applies the transforms that take a particle from its own space into the camera's. The
 * chaining methods append their transform on the right of the current matrix and return it, so
 * with row vectors the calls take effect in the order written. Sums are formed in double and
 * rounded once per element, and all angles go through AngleIndex to one sine table.
 */
#include "effects/vector_matrix.h"

#include <cmath>
#include <cstdint>

#include "platform/draw/lookup_tables.h"

CVector3& CVector3::Assign(const CVector3& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    return *this;
}

CVector3 CVector3::Negate() const { return CVector3(-x, -y, -z); }

void CVector3::SetZero() { x = y = z = 0.0f; }

CVector3 CVector3::Transform(const CVector3& v, const CMatrix4& mat) const {
    // Each component is one double sum rounded once: the products of two
    // floats are exact in double, so contraction cannot change the result.
    const auto& m = mat.m;
    const double x = v.x, y = v.y, z = v.z;
    return CVector3(static_cast<float>(x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0]),
                    static_cast<float>(x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1]),
                    static_cast<float>(x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]));
}

CMatrix4::CMatrix4() { SetIdentity(); }

CMatrix4 CMatrix4::CMatrix4FromValues(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                                      float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                                      float m32, float m33) {
    CMatrix4 r;
    const float v[16] = {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33};
    // Row is i / 4 and column i % 4, so entry 13 (m31) lands in m[3][1].
    for (int i = 0; i < 16; ++i) r.m[i / 4][i % 4] = v[i];
    return r;
}

void CMatrix4::SetIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

CMatrix4 CMatrix4::Product(const CMatrix4& a, const CMatrix4& b) {
    CMatrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const double sum = static_cast<double>(a.m[i][0]) * b.m[0][j] + static_cast<double>(a.m[i][1]) * b.m[1][j] +
                               static_cast<double>(a.m[i][2]) * b.m[2][j] + static_cast<double>(a.m[i][3]) * b.m[3][j];
            r.m[i][j] = static_cast<float>(sum);
        }
    }
    return r;
}

// Product builds a separate result before the assignment, so b may be this same matrix.
CMatrix4& CMatrix4::Multiply(const CMatrix4& b) {
    *this = Product(*this, b);
    return *this;
}

CMatrix4& CMatrix4::TranslateXYZ(float x, float y, float z) {
    CMatrix4 t;
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    return Multiply(t);
}

CMatrix4& CMatrix4::Translate(const CVector3& v) { return TranslateXYZ(v.x, v.y, v.z); }

// The arguments come in x, y, z order although the turns apply as Z, X, Y. The three are combined
// before multiplying this matrix; regrouping them could change the rounding.
CMatrix4& CMatrix4::RotateZXYAngles(float ax, float ay, float az) {
    return Multiply(Product(Product(RotationZ(az), RotationX(ax)), RotationY(ay)));
}

// Applies the turns in the reverse order of RotateZXYAngles, so with all angles negated it undoes
// that rotation, up to rounding. WeatherView relies on this form for the camera.
CMatrix4& CMatrix4::RotateYXZAngles(float ax, float ay, float az) {
    return Multiply(Product(Product(RotationY(ay), RotationX(ax)), RotationZ(az)));
}

CMatrix4& CMatrix4::RotateZXY(const CVector3& v) { return RotateZXYAngles(v.x, v.y, v.z); }

CMatrix4& CMatrix4::RotateYXZ(const CVector3& v) { return RotateYXZAngles(v.x, v.y, v.z); }

// A positive quarter turn takes +y to +z; RotationY likewise takes +z to +x, and RotationZ takes
// +x to +y.
CMatrix4 CMatrix4::RotationX(float a) {
    const float s = Sin(a), c = Cos(a);
    return CMatrix4FromValues(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

CMatrix4 CMatrix4::RotationY(float a) {
    const float s = Sin(a), c = Cos(a);
    return CMatrix4FromValues(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

CMatrix4 CMatrix4::RotationZ(float a) {
    const float s = Sin(a), c = Cos(a);
    return CMatrix4FromValues(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

int CMatrix4::AngleIndex(float a) {
    // In 64 bits: the directions a script gives reach beyond the int32 range
    // once multiplied. What no integer holds (not finite, beyond 2^63) is
    // taken as angle 0 rather than converted undefined.
    const double t = static_cast<double>(a) * 651.898782528094;
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // returns 0.
    if (!(std::fabs(t) < 9.2e18)) return 0;
    // The mask wraps negative angles as well: a quarter turn gives 1024, and minus a quarter turn
    // gives -1024, which becomes 3072.
    return static_cast<int>(static_cast<int64_t>(t) & 0xFFF);
}

namespace {

// The index is not wrapped here. Cos passes up to 4095 + 1024 = 5119, so the table must hold at
// least 5120 entries.
float TableSin(int index) {
    if (const float* table = g_LookupTables.m_pSinTableF) return table[index];
    // Without the tables (nothing built yet) the same values, computed.
    return static_cast<float>(std::sin(index * 3.141592 / 2048.0));
}

}  // namespace

float CMatrix4::Sin(float a) { return TableSin(AngleIndex(a)); }

// Cosine is sine a quarter turn ahead, which is 1024 of the 4096 steps.
float CMatrix4::Cos(float a) { return TableSin(AngleIndex(a) + 1024); }
