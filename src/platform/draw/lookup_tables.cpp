#include "platform/draw/lookup_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The integer tables use the full π; only the float table keeps 3.141592.
constexpr double kPi = M_PI;
constexpr double kShortPi = 3.141592;

double Wrap(double v) { return v < 0 ? v + 1024.0 : std::fmod(v, 1024.0); }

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

int CLookupTables::Allocate(int width, int height) {
    Free();
    if (width <= 0 || height <= 0) return 1;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_pPolarAngle = new (std::nothrow) int16_t[pixels];
    m_pRadialWave = new (std::nothrow) int16_t[pixels];
    m_pSinTable = new (std::nothrow) int16_t[kSinCount];
    m_pCosTable = new (std::nothrow) int16_t[kSinCount];
    m_pRampTable = new (std::nothrow) uint8_t[kRampCount];
    m_pSinTableF = new (std::nothrow) float[kSinFCount];
    if (!m_pPolarAngle || !m_pRadialWave || !m_pSinTable || !m_pCosTable || !m_pRampTable || !m_pSinTableF) {
        Free();
        return 1;
    }
    m_nWidth = width;
    m_nHeight = height;
    return 0;
}

int CLookupTables::Build(int width, int height) {
    if (Allocate(width, height) != 0) return 1;
    for (int j = 0; j < kSinCount; ++j) {
        const double t = 2.0 * kPi * j / 1024.0;
        m_pSinTable[j] = static_cast<int16_t>(std::trunc(std::sin(t) * 1024.0));
        m_pCosTable[j] = static_cast<int16_t>(std::trunc(std::cos(t) * 1024.0));
    }
    for (int i = 0; i < kSinFCount; ++i) {
        m_pSinTableF[i] = static_cast<float>(std::sin(i * kShortPi / 2048.0));
    }
    std::memset(m_pRampTable, 0, kRampCount / 2);
    for (int i = 0; i < kRampCount / 2; i += 2048)
        std::memset(m_pRampTable + kRampCount / 2 + i, i / 2048, 2048);
    const int cx = width / 2;
    const int cy = height / 2;
    // The maps are computed once per value and mirrored: the angle's sine is
    // odd in dy (atan2 and sin are odd functions, exactly so in IEEE double),
    // and the distance depends on |dx| and |dy| alone (their squares are
    // exact). The mirrored entries are bit for bit what the formula gives.
    const int maxDx = std::max(cx, width - 1 - cx);
    const int maxDy = std::max(cy, height - 1 - cy);
    std::vector<int16_t> wave(static_cast<size_t>(maxDx + 1) * static_cast<size_t>(maxDy + 1));
    for (int ady = 0; ady <= maxDy; ++ady) {
        for (int adx = 0; adx <= maxDx; ++adx) {
            const double dx = adx, dy = ady;
            const double r = std::sqrt(dx * dx + dy * dy) * 2.0 / kPi;
            const double v = Wrap(std::sin(2.0 * kPi / std::max(r, 2.0 * kPi)) * 1024.0);
            wave[static_cast<size_t>(ady) * (maxDx + 1) + adx] = static_cast<int16_t>(std::trunc(v));
        }
    }
    std::vector<double> sines(static_cast<size_t>(width));
    for (int ady = 0; ady <= maxDy; ++ady) {
        const int rows[2] = {cy + ady, cy - ady};
        const bool have[2] = {rows[0] < height, ady != 0 && rows[1] >= 0};
        for (int x = 0; x < width; ++x) sines[x] = std::sin(std::atan2(static_cast<double>(ady), x - cx) / kPi);
        const int16_t* waves = &wave[static_cast<size_t>(ady) * (maxDx + 1)];
        for (int side = 0; side < 2; ++side) {
            if (!have[side]) continue;
            const double sign = side == 0 ? 1.0 : -1.0;
            const size_t row = static_cast<size_t>(rows[side]) * width;
            for (int x = 0; x < width; ++x) {
                m_pPolarAngle[row + x] = static_cast<int16_t>(std::trunc(Wrap(sign * sines[x] * 1024.0)));
                m_pRadialWave[row + x] = waves[std::abs(x - cx)];
            }
        }
    }
    return 0;
}
