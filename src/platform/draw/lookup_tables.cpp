#include "platform/draw/lookup_tables.h"

#include <algorithm>
#include <cmath>
#include <new>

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
    for (int i = 0; i < kRampCount; ++i) {
        m_pRampTable[i] = i < 524288 ? 0 : static_cast<uint8_t>((i - 524288) / 2048);
    }
    const int cx = width / 2;
    const int cy = height / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x - cx;
            const double dy = y - cy;
            const size_t k = static_cast<size_t>(y) * width + x;
            const double polar = Wrap(std::sin(std::atan2(dy, dx) / kPi) * 1024.0);
            m_pPolarAngle[k] = static_cast<int16_t>(std::trunc(polar));
            const double r = std::sqrt(dx * dx + dy * dy) * 2.0 / kPi;
            const double wave = Wrap(std::sin(2.0 * kPi / std::max(r, 2.0 * kPi)) * 1024.0);
            m_pRadialWave[k] = static_cast<int16_t>(std::trunc(wave));
        }
    }
    return 0;
}
