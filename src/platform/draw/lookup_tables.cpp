#include "platform/draw/lookup_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// The integer tables use the full π; only the float table keeps 3.141592.
constexpr double kPi = M_PI;
constexpr double kShortPi = 3.141592;

double Wrap(double v) { return v < 0 ? v + 1024.0 : std::fmod(v, 1024.0); }

// The maps' formulas, evaluated as they stand. The maps are filled from
// thresholds instead and fall back on these wherever a pixel lies too close
// to a threshold for the thresholds to decide.
int16_t PolarCode(int dx, int dy) {
    return static_cast<int16_t>(
        std::trunc(Wrap(std::sin(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) / kPi) * 1024.0)));
}

int16_t WaveCode(double r2) {
    const double r = std::sqrt(r2) * 2.0 / kPi;
    return static_cast<int16_t>(std::trunc(Wrap(std::sin(2.0 * kPi / std::max(r, 2.0 * kPi)) * 1024.0)));
}

// Both maps are step functions: the angle code grows with the pixel's angle
// and the wave code falls with its distance, one step each time the sine
// passes a whole multiple of 1/1024. The steps' angles and squared radii are
// computed once (a few hundred of each), and each pixel is then placed between
// two steps with a cross product or a comparison instead of atan2 or sqrt
// and sin. A pixel nearer to a step than the margin (a billionth, against
// rounding errors below 10^-14 in the formulas and the steps) takes the
// formula itself, so every entry is the formula's value.
constexpr double kMargin = 1e-9;

// The highest code of either map: trunc(sin(1) × 1024).
constexpr int kTopCode = 861;

struct Steps {
    static constexpr int top = kTopCode;
    double cosine[kTopCode + 1];   // of the angle at which the angle code becomes k
    double sine[kTopCode + 1];
    double radius2[kTopCode + 1];  // the squared distance at which the wave code falls below k
};

void MakeSteps(Steps& s) {
    s.radius2[0] = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= s.top; ++k) {
        const double a = std::asin(k / 1024.0);
        const double phi = kPi * a;
        s.cosine[k] = std::cos(phi);
        s.sine[k] = std::sin(phi);
        if (k > 0) {
            const double r = kPi * kPi / a;
            s.radius2[k] = r * r;
        }
    }
}

// The angle codes of the row dy (> 0) and of its mirror -dy, whose sine is
// the same value negated.
void PolarRows(const Steps& s, int width, int cx, int dy, int16_t* down, int16_t* up) {
    int k = s.top;
    const double y = dy;
    for (int x = 0; x < width; ++x) {
        const int dx = x - cx;
        const double fx = dx;
        // Positive when the pixel's angle lies beyond step j's; both angles
        // are in [0, π), so the sign of their difference's sine is its own.
        auto cross = [&](int j) { return y * s.cosine[j] - fx * s.sine[j]; };
        double above = k < s.top ? cross(k + 1) : -1.0;
        while (k < s.top && above > 0) {
            ++k;
            above = k < s.top ? cross(k + 1) : -1.0;
        }
        double below = cross(k);
        while (k > 0 && below <= 0) {
            above = below;
            --k;
            below = cross(k);
        }
        const double margin = kMargin * (std::abs(fx) + y);
        if (below > margin && (k == s.top || above < -margin)) {
            down[x] = static_cast<int16_t>(k);
            up[x] = static_cast<int16_t>(1023 - k);
        } else {
            down[x] = PolarCode(dx, dy);
            up[x] = PolarCode(dx, -dy);
        }
    }
}

// The wave codes of the distances (adx, ady) for adx = 0..count-1.
void WaveRow(const Steps& s, int ady, int count, int16_t* out) {
    int k = s.top;
    const double y2 = static_cast<double>(ady) * ady;
    for (int adx = 0; adx < count; ++adx) {
        const double r2 = static_cast<double>(adx) * adx + y2;
        // Near the centre the formula's flat top joins its slope.
        if (r2 < 256) {
            out[adx] = WaveCode(r2);
            continue;
        }
        while (k < s.top && r2 < s.radius2[k + 1]) ++k;
        while (k > 0 && r2 >= s.radius2[k]) --k;
        const bool sure = (k == 0 || s.radius2[k] - r2 > kMargin * s.radius2[k]) &&
                          (k == s.top || r2 - s.radius2[k + 1] > kMargin * s.radius2[k + 1]);
        out[adx] = sure ? static_cast<int16_t>(k) : WaveCode(r2);
    }
}

}  // namespace

CLookupTables::CLookupTables()
    : m_pPolarAngle(nullptr),
      m_pRadialWave(nullptr),
      m_pSinTable(nullptr),
      m_pCosTable(nullptr),
      m_pRampTable(nullptr),
      m_pSinTableF(nullptr),
      m_nWidth(0),
      m_nHeight(0) {}

CLookupTables::~CLookupTables() { Free(); }

void CLookupTables::Free() {
    delete[] m_pPolarAngle;
    delete[] m_pRadialWave;
    delete[] m_pSinTable;
    delete[] m_pCosTable;
    delete[] m_pRampTable;
    delete[] m_pSinTableF;
    m_pPolarAngle = m_pRadialWave = m_pSinTable = m_pCosTable = nullptr;
    m_pRampTable = nullptr;
    m_pSinTableF = nullptr;
    m_nWidth = m_nHeight = 0;
}

int CLookupTables::AllocateSines() {
    m_pSinTable = new (std::nothrow) int16_t[kSinCount];
    m_pCosTable = new (std::nothrow) int16_t[kSinCount];
    m_pSinTableF = new (std::nothrow) float[kSinFCount];
    return m_pSinTable && m_pCosTable && m_pSinTableF ? 0 : 1;
}

int CLookupTables::Allocate(int width, int height) {
    Free();
    if (width <= 0 || height <= 0) return 1;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_pPolarAngle = new (std::nothrow) int16_t[pixels];
    m_pRadialWave = new (std::nothrow) int16_t[pixels];
    m_pRampTable = new (std::nothrow) uint8_t[kRampCount];
    if (AllocateSines() != 0 || !m_pPolarAngle || !m_pRadialWave || !m_pRampTable) {
        Free();
        return 1;
    }
    m_nWidth = width;
    m_nHeight = height;
    return 0;
}

int CLookupTables::Build(int width, int height) {
    if (BuildDeferred(width, height) != 0) return 1;
    if (!EnsureCircleMaps()) {
        Free();
        return 1;
    }
    return 0;
}

int CLookupTables::BuildDeferred(int width, int height) {
    Free();
    if (width <= 0 || height <= 0) return 1;
    if (AllocateSines() != 0) {
        Free();
        return 1;
    }
    m_nWidth = width;
    m_nHeight = height;
    for (int j = 0; j < kSinCount; ++j) {
        const double t = 2.0 * kPi * j / 1024.0;
        m_pSinTable[j] = static_cast<int16_t>(std::trunc(std::sin(t) * 1024.0));
        m_pCosTable[j] = static_cast<int16_t>(std::trunc(std::cos(t) * 1024.0));
    }
    for (int i = 0; i < kSinFCount; ++i) {
        m_pSinTableF[i] = static_cast<float>(std::sin(i * kShortPi / 2048.0));
    }
    return 0;
}

bool CLookupTables::EnsureCircleMaps() {
    if (m_pPolarAngle && m_pRadialWave && m_pRampTable) return true;
    if (m_nWidth <= 0 || m_nHeight <= 0) return false;
    const size_t pixels = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight);
    int16_t* polar = new (std::nothrow) int16_t[pixels];
    int16_t* wave = new (std::nothrow) int16_t[pixels];
    uint8_t* ramp = new (std::nothrow) uint8_t[kRampCount];
    if (!polar || !wave || !ramp) {
        delete[] polar;
        delete[] wave;
        delete[] ramp;
        return false;
    }
    m_pPolarAngle = polar;
    m_pRadialWave = wave;
    m_pRampTable = ramp;
    if (!FillCircleMaps()) {
        delete[] m_pPolarAngle;
        delete[] m_pRadialWave;
        delete[] m_pRampTable;
        m_pPolarAngle = m_pRadialWave = nullptr;
        m_pRampTable = nullptr;
        return false;
    }
    return true;
}

bool CLookupTables::FillCircleMaps() {
    const int width = m_nWidth, height = m_nHeight;
    std::memset(m_pRampTable, 0, kRampCount / 2);
    for (int i = 0; i < kRampCount / 2; i += 2048)
        std::memset(m_pRampTable + kRampCount / 2 + i, i / 2048, 2048);
    const int cx = width / 2;
    const int cy = height / 2;
    // The distance depends on |dx| and |dy| alone (their squares are exact),
    // and the angle's sine is odd in dy (atan2 and sin are odd functions,
    // exactly so in IEEE double): each row of distances serves two rows, and
    // each row of angles below the centre gives the one above.
    const int maxDx = std::max(cx, width - 1 - cx);
    const int maxDy = std::max(cy, height - 1 - cy);
    // A row of distances, and a row of angles for each side that lies
    // outside the picture.
    std::unique_ptr<int16_t[]> waves(new (std::nothrow) int16_t[static_cast<size_t>(maxDx) + 1]);
    std::unique_ptr<int16_t[]> spare(new (std::nothrow) int16_t[static_cast<size_t>(width) * 2]);
    std::unique_ptr<Steps> steps(new (std::nothrow) Steps);
    if (!waves || !spare || !steps) return false;
    MakeSteps(*steps);
    for (int ady = 0; ady <= maxDy; ++ady) {
        WaveRow(*steps, ady, maxDx + 1, waves.get());
        const int rows[2] = {cy + ady, cy - ady};
        const bool have[2] = {rows[0] < height, ady != 0 && rows[1] >= 0};
        int16_t* polar[2];
        for (int side = 0; side < 2; ++side)
            polar[side] = have[side] ? m_pPolarAngle + static_cast<size_t>(rows[side]) * width
                                     : spare.get() + static_cast<size_t>(side) * width;
        if (ady == 0) {
            for (int x = 0; x < width; ++x) polar[0][x] = PolarCode(x - cx, 0);
        } else {
            PolarRows(*steps, width, cx, ady, polar[0], polar[1]);
        }
        for (int side = 0; side < 2; ++side) {
            if (!have[side]) continue;
            int16_t* row = m_pRadialWave + static_cast<size_t>(rows[side]) * width;
            for (int x = 0; x < width; ++x) row[x] = waves[static_cast<size_t>(std::abs(x - cx))];
        }
    }
    return true;
}
