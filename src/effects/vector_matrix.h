// The single-precision 3D vector and 4 x 4 matrix the weather effects place
// and project their particles with: row vectors on the left of the matrix,
// translation in the fourth row, angles in radians read from the shared float
// sine table (4096 steps a turn).
#pragma once

class CMatrix4;

class CVector3 {
public:
    CVector3() : x(0.0f), y(0.0f), z(0.0f) {}
    CVector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
    CVector3(const CVector3&) = default;
    CVector3& operator=(const CVector3&) = default;
    virtual ~CVector3() = default;

    CVector3& Assign(const CVector3& v);
    CVector3 Negate() const;
    void SetZero();
    // v × M with the fourth row as translation and no division by w; the
    // vector called on is neither read nor changed.
    CVector3 Transform(const CVector3& v, const CMatrix4& m) const;

    float x;
    float y;
    float z;
};

class CMatrix4 {
public:
    CMatrix4();
    CMatrix4(const CMatrix4&) = default;
    CMatrix4& operator=(const CMatrix4&) = default;
    virtual ~CMatrix4() = default;

    // The sixteen values in row order.
    static CMatrix4 CMatrix4FromValues(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                                       float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                                       float m32, float m33);
    void SetIdentity();
    // A × B, each element rounded once to single precision.
    static CMatrix4 Product(const CMatrix4& a, const CMatrix4& b);
    CMatrix4& Multiply(const CMatrix4& b);
    CMatrix4& TranslateXYZ(float x, float y, float z);
    CMatrix4& Translate(const CVector3& v);
    // this × Rz(az) × Rx(ax) × Ry(ay).
    CMatrix4& RotateZXYAngles(float ax, float ay, float az);
    // this × Ry(ay) × Rx(ax) × Rz(az).
    CMatrix4& RotateYXZAngles(float ax, float ay, float az);
    CMatrix4& RotateZXY(const CVector3& v);
    CMatrix4& RotateYXZ(const CVector3& v);

    static CMatrix4 RotationX(float a);
    static CMatrix4 RotationY(float a);
    static CMatrix4 RotationZ(float a);
    // The table index of an angle: trunc(a × 4096 / 2π), low 12 bits.
    static int AngleIndex(float a);
    static float Sin(float a);
    static float Cos(float a);

    float m[4][4];
};
