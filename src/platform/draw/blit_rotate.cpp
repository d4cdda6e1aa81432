// The rotating and zooming blitters: whole-image rotate-and-zoom (surfaces,
// 24-bit images and alpha planes), the keyed sprite form with its mask, and
// the bilinear zoom blended by the source's alpha plane.
#include <emmintrin.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "host/system/system.h"
#include "platform/draw/blit_helpers.h"
#include "platform/draw/lookup_tables.h"

namespace {

using BlendTables::Complement;
using BlendTables::Product;

// ---- inverse mapping ----------------------------------------------------------

// A mapped point farther than this from the source origin (in source pixels)
// means the source shrinks below one destination pixel or lies wholly off the
// walk; it draws nothing and keeps every 16.16 sum within 64 bits.
constexpr double kFarPoint = 1073741824.0;  // 2^30

// The source position (16.16) of the first pixel walked and its steps.
struct Walk {
    int64_t x;
    int64_t y;
    int64_t colX;
    int64_t colY;
    int64_t rowX;
    int64_t rowY;
};

bool To16(double v, int64_t* out) {
    if (!std::isfinite(v) || std::fabs(v) >= kFarPoint) return false;
    *out = static_cast<int64_t>(v * 65536.0);  // truncates toward zero
    return true;
}

// The source point (cx, cy) lands on the destination point (px, py); the walk
// starts at destination pixel (x0, y0). False when nothing can be drawn.
bool MakeWalk(int angle, float zoom, double cx, double cy, double px, double py, int64_t x0, int64_t y0, Walk* walk) {
    if (!(zoom > 0.0f) || !std::isfinite(zoom)) return false;
    const CLookupTables& t = g_LookupTables;
    if (!t.m_pSinTable || !t.m_pCosTable) return false;
    const double s = t.m_pSinTable[angle & 1023];
    const double c = t.m_pCosTable[angle & 1023];
    const double k = 1024.0 / static_cast<double>(zoom);
    int64_t mx[3];
    int64_t my[3];
    const int64_t at[3][2] = {{x0, y0}, {x0 + 1, y0}, {x0, y0 + 1}};
    for (int i = 0; i < 3; ++i) {
        const double dx = static_cast<double>(at[i][0]) - px;
        const double dy = static_cast<double>(at[i][1]) - py;
        const double sx = cx + k * (dx * c + dy * s) / 1024.0;
        const double sy = cy + k * (dy * c - dx * s) / 1024.0;
        if (!To16(sx, &mx[i]) || !To16(sy, &my[i])) return false;
    }
    *walk = {mx[0], my[0], mx[1] - mx[0], my[1] - my[0], mx[2] - mx[0], my[2] - my[0]};
    return true;
}

// Exact floor and ceiling of n / d for d ≠ 0.
int64_t FloorDiv(int64_t n, int64_t d) {
    int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
    return q;
}
int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

// Narrows [*first, *last] to the columns i at which lo ≤ start + i × step < hi.
void NarrowSpan(int64_t start, int64_t step, int64_t lo, int64_t hi, int64_t* first, int64_t* last) {
    if (step == 0) {
        if (start < lo || start >= hi) *last = *first - 1;
        return;
    }
    int64_t a;
    int64_t b;
    if (step > 0) {
        a = CeilDiv(lo - start, step);
        b = FloorDiv(hi - 1 - start, step);
    } else {
        a = CeilDiv(hi - 1 - start, step);
        b = FloorDiv(lo - start, step);
    }
    *first = std::max(*first, a);
    *last = std::min(*last, b);
}

// What a rotating walk reads and how it writes.
struct RotateJob {
    const ImageView* dst;
    const ImageView* src;
    // The walked destination area, inclusive.
    int64_t x0, y0, x1, y1;
    // Source positions are drawn in [lo, hi) (16.16), relative to base.
    int64_t loX, hiX, loY, hiY;
    int64_t baseX, baseY;
    bool keyed;
    const CAlphaPlane* mask;  // a destination byte of 255 is left; null for none
};

template <int Bpp>
void WalkRows(const RotateJob& job, const Walk& w) {
    const ImageView& dst = *job.dst;
    const ImageView& src = *job.src;
    int64_t rowX = w.x;
    int64_t rowY = w.y;
    for (int64_t y = job.y0; y <= job.y1; ++y, rowX += w.rowX, rowY += w.rowY) {
        int64_t first = 0;
        int64_t last = job.x1 - job.x0;
        NarrowSpan(rowX, w.colX, job.loX, job.hiX, &first, &last);
        NarrowSpan(rowY, w.colY, job.loY, job.hiY, &first, &last);
        if (first > last) continue;
        int64_t px = rowX + first * w.colX;
        int64_t py = rowY + first * w.colY;
        uint8_t* d = dst.bits + y * dst.pitch + (job.x0 + first) * Bpp;
        const uint8_t* m = job.mask ? job.mask->GetRow(static_cast<int>(y)) + job.x0 : nullptr;
        for (int64_t i = first; i <= last; ++i, px += w.colX, py += w.colY, d += Bpp) {
            if (m && m[i] == 255) continue;
            const uint8_t* s = src.bits + (job.baseY + (py >> 16)) * src.pitch + (job.baseX + (px >> 16)) * Bpp;
            if (job.keyed && blit::IsKey(dst.format, s)) continue;
            std::memcpy(d, s, Bpp);
        }
    }
}

void RunWalk(const RotateJob& job, const Walk& w, int bpp) {
    switch (bpp) {
        case 1: WalkRows<1>(job, w); break;
        case 2: WalkRows<2>(job, w); break;
        case 3: WalkRows<3>(job, w); break;
        case 4: WalkRows<4>(job, w); break;
        default: break;
    }
}

// The whole source rotated about (cx, cy) and scaled into the whole of dst,
// (cx, cy) landing on (offsetX + cx, offsetY + cy). False when nothing was
// walked.
bool RotateWhole(const ImageView& dst, const ImageView& src, int bpp, int offsetX, int offsetY, int cx, int cy,
                 int angle, float zoom) {
    Walk w;
    const double px = static_cast<double>(offsetX) + cx;
    const double py = static_cast<double>(offsetY) + cy;
    if (!MakeWalk(angle, zoom, cx, cy, px, py, 0, 0, &w)) return false;
    RotateJob job{&dst,
                  &src,
                  0,
                  0,
                  dst.width - 1,
                  dst.height - 1,
                  0,
                  int64_t{src.width} << 16,
                  0,
                  int64_t{src.height} << 16,
                  0,
                  0,
                  false,
                  nullptr};
    RunWalk(job, w, bpp);
    return true;
}

// The keyed sprite form: 0 drawn, 1 zoom below 4, 2 the square misses dst.
int RotateSprite(const ImageView& dst, const ImageView& src, int dx, int dy, int sx, int sy, int w, int h, int angle,
                 float zoom, const CAlphaPlane* mask) {
    if (!(zoom >= 4.0f)) return 1;
    if (w <= 0 || h <= 0) return 2;
    const double hw = std::trunc(static_cast<double>(zoom) * w / 2048.0);
    const double hh = std::trunc(static_cast<double>(zoom) * h / 2048.0);
    const double half = std::max(hw, hh);
    // Past the largest image a wider square walks nothing more.
    const int64_t r = static_cast<int64_t>(std::min(std::trunc(std::sqrt(2.0 * half * half)), 1.0e12));
    const int64_t centreX = int64_t{dx} + w / 2;
    const int64_t centreY = int64_t{dy} + h / 2;
    const int64_t x0 = std::max<int64_t>(centreX - r, 0);
    const int64_t y0 = std::max<int64_t>(centreY - r, 0);
    const int64_t x1 = std::min<int64_t>(centreX + r, dst.width - 1);
    const int64_t y1 = std::min<int64_t>(centreY + r, dst.height - 1);
    if (x0 > x1 || y0 > y1) return 2;
    Walk walk;
    if (!MakeWalk(angle, zoom, w / 2, h / 2, static_cast<double>(centreX), static_cast<double>(centreY), x0, y0,
                  &walk)) {
        return 0;
    }
    // Inside the rectangle and inside the source image.
    const int64_t loX = std::max<int64_t>(0, -int64_t{sx});
    const int64_t hiX = std::min<int64_t>(w, int64_t{src.width} - sx);
    const int64_t loY = std::max<int64_t>(0, -int64_t{sy});
    const int64_t hiY = std::min<int64_t>(h, int64_t{src.height} - sy);
    if (loX >= hiX || loY >= hiY) return 0;
    RotateJob job{
        &dst,      &src,      x0,        y0, x1, y1,   loX << 16,
        hiX << 16, loY << 16, hiY << 16, sx, sy, true, fx::PlaneFits(mask, dst.width, dst.height) ? mask : nullptr};
    RunWalk(job, walk, BytesPerPixel(dst.format));
    return 0;
}

// ---- bilinear zoom --------------------------------------------------------------

inline int LerpRound(int p, int q, int f) { return (f * (q - p) + 255 * p + 255) >> 8; }

// The four samples of one position.
struct Quad {
    const uint8_t* p00;
    const uint8_t* p10;
    const uint8_t* p01;
    const uint8_t* p11;
};

// 555: every field on its own bits, masked only at the end.
uint16_t Zoom555(const Quad& q, uint16_t dest, int fx, int fy, int alpha) {
    const int v00 = blit::Load16(q.p00), v10 = blit::Load16(q.p10), v01 = blit::Load16(q.p01),
              v11 = blit::Load16(q.p11);
    int out = 0;
    for (const int mask : {0x7C00, 0x03E0, 0x001F}) {
        const int top = ((v00 & mask) * (255 - fx) + (v10 & mask) * fx) >> 8;
        const int bottom = ((v01 & mask) * (255 - fx) + (v11 & mask) * fx) >> 8;
        const int value = (top * (255 - fy) + bottom * fy) >> 8;
        out |= ((value * alpha + (dest & mask) * (255 - alpha)) >> 8) & mask;
    }
    return static_cast<uint16_t>(out);
}

// 565: the rounded lerp on every field's own bits, masked at the end.
uint16_t Zoom565(const Quad& q, uint16_t dest, int fx, int fy, int alpha) {
    const int v00 = blit::Load16(q.p00), v10 = blit::Load16(q.p10), v01 = blit::Load16(q.p01),
              v11 = blit::Load16(q.p11);
    int out = 0;
    for (const int mask : {0xF800, 0x07E0, 0x001F}) {
        const int value = LerpRound(LerpRound(v00 & mask, v10 & mask, fx), LerpRound(v01 & mask, v11 & mask, fx), fy);
        out |= LerpRound(dest & mask, value, alpha) & mask;
    }
    return static_cast<uint16_t>(out);
}

// What one destination row of the zoom reads: two source rows of pixels and
// of alpha, the row fraction, and the source column and column fraction of
// every drawn column (the same for all rows).
struct ZoomRow {
    const uint8_t* s0;
    const uint8_t* s1;
    const uint8_t* a0;
    const uint8_t* a1;
    int fy;
    const int32_t* cols;
    const uint8_t* fxs;
    // Reads of sixteen plane bytes and nine pixels from any drawn column of
    // either row stay inside the image's memory (past the row's end lie the
    // next row or the two spare rows, wide enough from 16 pixels on).
    bool window;
};

// Product[x][y] is floor(x · y / 255), and for every product of two bytes
// (v ≤ 65025) that equals (v × 0x8081) >> 23; Complement[v][a] is
// v − Product[v][a]. So the table forms are computed here exactly, four
// channels at a time (blue, green, red, and alpha in the fourth lane).
inline __m128i Div255(__m128i v) {
    return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<int16_t>(0x8081))), 7);
}
inline __m128i ProductLanes(__m128i x, __m128i y) { return Div255(_mm_mullo_epi16(x, y)); }

template <int Bpp>
inline uint32_t Colour24(const uint8_t* p) {
    if constexpr (Bpp == 4) return blit::Load32(p) & 0xFFFFFF;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// Two neighbouring pixels of a row as one 64-bit value, each with the alpha
// sample in its fourth byte. The 8-byte read stays inside the image's memory:
// below the last row lie the two spare rows.
template <int Bpp>
inline uint64_t Neighbours(const uint8_t* p, const uint8_t* alpha) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    uint64_t colours;
    if constexpr (Bpp == 4) {
        colours = x & 0x00FFFFFF00FFFFFFull;
    } else {
        colours = (x & 0xFFFFFFull) | ((x >> 24) & 0xFFFFFFull) << 32;
    }
    return colours | uint64_t{alpha[0]} << 24 | uint64_t{alpha[1]} << 56;
}

template <int Bpp>
void ZoomRow24(const ZoomRow& z, uint8_t* d, uint8_t* da, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wy0 = _mm_set1_epi16(static_cast<int16_t>(255 - z.fy));
    const __m128i wy1 = _mm_set1_epi16(static_cast<int16_t>(z.fy));
    for (int i = 0; i < n; ++i, d += Bpp) {
        const int col = z.cols[i];
        if (z.a0[col] == 0) continue;
        const int fx = z.fxs[i];
        // Weights 255 − fx for the left pixel's lanes, fx for the right's.
        const __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<int16_t>(255 - fx)),
                                             _mm_set1_epi16(static_cast<int16_t>(fx)));
        const __m128i top = ProductLanes(
            _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(Neighbours<Bpp>(z.s0 + col * Bpp, z.a0 + col))),
                              zero),
            w);
        const __m128i bottom = ProductLanes(
            _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(Neighbours<Bpp>(z.s1 + col * Bpp, z.a1 + col))),
                              zero),
            w);
        const __m128i v = _mm_add_epi16(ProductLanes(_mm_add_epi16(top, _mm_srli_si128(top, 8)), wy0),
                                        ProductLanes(_mm_add_epi16(bottom, _mm_srli_si128(bottom, 8)), wy1));
        const int alpha = _mm_extract_epi16(v, 3);
        const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha));
        const __m128i dest = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Colour24<Bpp>(d))), zero);
        const __m128i out = _mm_sub_epi16(_mm_add_epi16(ProductLanes(v, a), dest), ProductLanes(dest, a));
        const uint32_t px = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
        d[0] = static_cast<uint8_t>(px);
        d[1] = static_cast<uint8_t>(px >> 8);
        d[2] = static_cast<uint8_t>(px >> 16);
        da[i] = static_cast<uint8_t>(std::min(da[i] + alpha, 255));
    }
}

// One source row's horizontal lerps for a run of eight columns: the two
// halves' 16-bit sums (colours and alpha, as the vertical step reads them)
// and the lanes whose left alpha sample is 0. A zoom that enlarges reads each
// source row for more than one destination row and so keeps them.
struct alignas(32) ZoomBlock {
    uint8_t sums[2][32];
    uint8_t skip[32];
};

// The blocks of the two source rows a destination row reads; done[k] says
// whether block k is filled for that row.
struct ZoomRows {
    ZoomBlock* top;
    uint8_t* topDone;
    ZoomBlock* bottom;
    uint8_t* bottomDone;
};

#if defined(__x86_64__) && defined(__GNUC__)
// Raw samples of one source row: colours in the low three bytes, and the
// plane's byte at the column (low byte) and right of it (second byte).
// The plane bytes at p + at and p + at + 1 of each lane (at <= 7).
__attribute__((target("avx2"), always_inline)) inline __m256i PlanePairs(const uint8_t* p, __m256i at) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm256_permutevar8x32_epi32(_mm256_cvtepu16_epi32(_mm_unpacklo_epi8(b, _mm_srli_si128(b, 1))), at);
}

template <int Bpp>
__attribute__((target("avx2"), always_inline)) inline void ZoomSamples(const uint8_t* s, const uint8_t* a,
                                                                       const int32_t* cols, bool window, __m256i* alpha,
                                                                       __m256i* left, __m256i* right) {
    const __m256i col = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols));
    const int first = cols[0];
    if (Bpp == 4 && window && cols[7] - first < 8) {
        // The eight columns lie within eight pixels of the first: loads
        // from the first column spread by a permute instead of gathers.
        // They read pixels first to first + 8 and plane bytes first to
        // first + 15 of the row.
        const __m256i at = _mm256_sub_epi32(col, _mm256_set1_epi32(first));
        const int* p = reinterpret_cast<const int*>(s) + first;
        *alpha = PlanePairs(a + first, at);
        *left = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), at);
        *right = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), at);
    } else if (Bpp == 3 && window && cols[7] - first < 8) {
        // The same window on a 24-bit row: each lane's four bytes taken
        // by byte shuffles from the 28 bytes at the first column, the
        // bytes the gathers would read.
        const __m256i at = _mm256_sub_epi32(col, _mm256_set1_epi32(first));
        // Bytes 3 at to 3 at + 3 of each lane (at <= 7: no carries).
        const __m256i idx =
            _mm256_add_epi32(_mm256_mullo_epi32(at, _mm256_set1_epi32(0x03030303)), _mm256_set1_epi32(0x03020100));
        const uint8_t* r = s + static_cast<size_t>(first) * 3;
        const __m256i lo = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
        const __m256i hi = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 12)));
        const auto pixels = [lo, hi](__m256i k) __attribute__((target("avx2"))) {
            return _mm256_blendv_epi8(_mm256_shuffle_epi8(lo, k),
                                      _mm256_shuffle_epi8(hi, _mm256_sub_epi8(k, _mm256_set1_epi8(12))),
                                      _mm256_cmpgt_epi8(k, _mm256_set1_epi8(15)));
        };
        *alpha = PlanePairs(a + first, at);
        *left = pixels(idx);
        *right = pixels(_mm256_add_epi8(idx, _mm256_set1_epi8(3)));
    } else {
        *alpha = _mm256_i32gather_epi32(reinterpret_cast<const int*>(a), col, 1);
        const __m256i at = Bpp == 4 ? col : _mm256_add_epi32(col, _mm256_add_epi32(col, col));
        *left = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s), at, Bpp == 4 ? 4 : 1);
        *right = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s + Bpp), at, Bpp == 4 ? 4 : 1);
    }
}

// Product, sixteen lanes at a time (as Div255 above).
inline __attribute__((target("avx2"), always_inline)) __m256i Product16(__m256i x, __m256i y) {
    const __m256i magic = _mm256_set1_epi16(static_cast<int16_t>(0x8081));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(x, y), magic), 7);
}

// For a weight w below 255, floor(x · w / 255) = (x · HighWeight(w)) >> 16
// for every x from 0 to 255 (the lerps' sums never pass 255): with the
// multiplier ceil(w · 65536 / 255), x · HighWeight(w) / 65536 passes
// x · w / 255 by less than 255 / 65536, short of the 1/255 that a multiple
// of 1/255 lies below the next whole number. At 255 the multiplier would be
// 65536, so the callers take x itself there.
constexpr uint32_t HighWeight(int w) { return w >= 255 ? 0 : (static_cast<uint32_t>(w) * 65536 + 254) / 255; }

// Fills one block of a source row (pixels s, plane bytes a) for the eight
// columns at cols with their fractions at fxs.
template <int Bpp>
__attribute__((target("avx2"), always_inline)) inline void ZoomHorizontal(const uint8_t* s, const uint8_t* a,
                                                                          const int32_t* cols, const uint8_t* fxs,
                                                                          bool window, ZoomBlock* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low24 = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i high8 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,  //
                                            4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    __m256i alpha, left, right;
    ZoomSamples<Bpp>(s, a, cols, window, &alpha, &left, &right);
    // Each pixel with its alpha sample in the fourth byte.
    const __m256i p0 = _mm256_or_si256(_mm256_and_si256(left, low24), _mm256_slli_epi32(alpha, 24));
    const __m256i p1 =
        _mm256_or_si256(_mm256_and_si256(right, low24), _mm256_and_si256(_mm256_slli_epi32(alpha, 16), high8));
    uint64_t f8;
    std::memcpy(&f8, fxs, 8);
    const __m256i wx = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(f8)), spread);
    const __m256i w1lo = _mm256_unpacklo_epi8(wx, zero), w1hi = _mm256_unpackhi_epi8(wx, zero);
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i lo = _mm256_add_epi16(Product16(_mm256_unpacklo_epi8(p0, zero), _mm256_sub_epi16(c255, w1lo)),
                                        Product16(_mm256_unpacklo_epi8(p1, zero), w1lo));
    const __m256i hi = _mm256_add_epi16(Product16(_mm256_unpackhi_epi8(p0, zero), _mm256_sub_epi16(c255, w1hi)),
                                        Product16(_mm256_unpackhi_epi8(p1, zero), w1hi));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out->sums[0]), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out->sums[1]), hi);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out->skip),
                       _mm256_cmpeq_epi32(_mm256_and_si256(alpha, _mm256_set1_epi32(0xFF)), zero));
}

// Which source rows a destination row's vertical step reads.
enum class Rows { kBoth, kTopOnly, kBottomOnly };

// ZoomRow24 for 8888 and 24-bit rows, eight pixels at a time with the same
// products lane for lane. A pixel whose top-left alpha sample is 0 gets alpha
// 0, which leaves its bytes and its plane byte as they were. The 4-byte alpha
// reads reach two bytes past the right-hand sample: inside the plane's spare
// rows when the plane is at least 3 wide. 24-bit rows (Bpp 3) gather their
// pixels by byte offsets, reading no more than ZoomRow24's 8-byte reads, and
// write the 24 bytes of their eight pixels only. A source row's block is
// filled the first time a drawn run needs it. Returns the pixels done.
template <int Bpp, Rows Which>
__attribute__((target("avx2"))) int ZoomRowAvx2Of(const ZoomRow& z, const ZoomRows& rows, uint8_t* d, uint8_t* da,
                                                  int n) {
    const __m256i zero = _mm256_setzero_si256();
    // The vertical weights as multipliers of the high half: the row's fy
    // is 0 (the top row alone), 255 (the bottom row alone) or between.
    const __m256i wy0 = _mm256_set1_epi16(static_cast<int16_t>(HighWeight(255 - z.fy)));
    const __m256i wy1 = _mm256_set1_epi16(static_cast<int16_t>(HighWeight(z.fy)));
    constexpr bool topOnly = Which == Rows::kTopOnly, bottomOnly = Which == Rows::kBottomOnly;
    const __m256i low24 = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i high8 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i firstBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                                0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    // A 24-bit row's eight pixels as eight 32-bit lanes, and back.
    const __m256i toLanes = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                             4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i fromLanes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                               0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    for (int k = 0; i + 8 <= n; i += 8, ++k) {
        ZoomBlock& top = rows.top[k];
        if (!rows.topDone[k]) {
            ZoomHorizontal<Bpp>(z.s0, z.a0, z.cols + i, z.fxs + i, z.window, &top);
            rows.topDone[k] = 1;
        }
        const __m256i skip = _mm256_load_si256(reinterpret_cast<const __m256i*>(top.skip));
        // A run whose left alpha samples are all 0 draws nothing.
        if (_mm256_movemask_epi8(skip) == -1) continue;
        ZoomBlock& bottom = rows.bottom[k];
        if (!topOnly && !rows.bottomDone[k]) {
            ZoomHorizontal<Bpp>(z.s1, z.a1, z.cols + i, z.fxs + i, z.window, &bottom);
            rows.bottomDone[k] = 1;
        }
        uint8_t* dp = d + static_cast<size_t>(i) * Bpp;
        __m256i dv;
        if constexpr (Bpp == 4) {
            dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
        } else {
            dv = _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(dp + 8),
                                                         reinterpret_cast<const __m128i*>(dp)),
                                     toLanes);
        }
        __m256i out[2], alphas[2];
        for (int h = 0; h < 2; ++h) {
            __m256i v;
            if constexpr (topOnly) {
                v = _mm256_load_si256(reinterpret_cast<const __m256i*>(top.sums[h]));
            } else if constexpr (bottomOnly) {
                v = _mm256_load_si256(reinterpret_cast<const __m256i*>(bottom.sums[h]));
            } else {
                const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(top.sums[h]));
                const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(bottom.sums[h]));
                v = _mm256_add_epi16(_mm256_mulhi_epu16(t, wy0), _mm256_mulhi_epu16(b, wy1));
            }
            const __m256i skipped = h == 0 ? _mm256_unpacklo_epi32(skip, skip) : _mm256_unpackhi_epi32(skip, skip);
            const __m256i a = _mm256_andnot_si256(skipped, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF));
            const __m256i dest = h == 0 ? _mm256_unpacklo_epi8(dv, zero) : _mm256_unpackhi_epi8(dv, zero);
            out[h] = _mm256_sub_epi16(_mm256_add_epi16(Product16(v, a), dest), Product16(dest, a));
            alphas[h] = a;
        }
        const __m256i r = _mm256_packus_epi16(out[0], out[1]);
        if constexpr (Bpp == 4) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp),
                                _mm256_or_si256(_mm256_and_si256(r, low24), _mm256_and_si256(dv, high8)));
        } else {
            // The 24 bytes made contiguous in registers: stored through a
            // buffer, the overlapping halves stall the reload.
            const __m256i bytes =
                _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(r, fromLanes), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), _mm256_castsi256_si128(bytes));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dp + 16), _mm256_extracti128_si256(bytes, 1));
        }
        const __m256i a8 = _mm256_shuffle_epi8(_mm256_packus_epi16(alphas[0], alphas[1]), firstBytes);
        const __m128i a8x = _mm_unpacklo_epi32(_mm256_castsi256_si128(a8), _mm256_extracti128_si256(a8, 1));
        const __m128i planeBytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(da + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(da + i), _mm_adds_epu8(planeBytes, a8x));
    }
    return i;
}

template <int Bpp>
__attribute__((target("avx2"))) int ZoomRowAvx2(const ZoomRow& z, const ZoomRows& rows, uint8_t* d, uint8_t* da,
                                                int n) {
    if (z.fy == 0) return ZoomRowAvx2Of<Bpp, Rows::kTopOnly>(z, rows, d, da, n);
    if (z.fy == 255) return ZoomRowAvx2Of<Bpp, Rows::kBottomOnly>(z, rows, d, da, n);
    return ZoomRowAvx2Of<Bpp, Rows::kBoth>(z, rows, d, da, n);
}
#else
template <int Bpp>
int ZoomRowAvx2(const ZoomRow&, const ZoomRows&, uint8_t*, uint8_t*, int) { return 0; }
#endif

template <bool Is565>
void ZoomRow16(const ZoomRow& z, uint8_t* d, uint8_t* da, int n) {
    const uint8_t* q0 = Product[255 - z.fy];
    const uint8_t* q1 = Product[z.fy];
    for (int i = 0; i < n; ++i, d += 2) {
        const int col = z.cols[i];
        const int fx = z.fxs[i];
        const int a00 = z.a0[col], a10 = z.a0[col + 1], a01 = z.a1[col], a11 = z.a1[col + 1];
        const Quad q{z.s0 + 2 * col, z.s0 + 2 * col + 2, z.s1 + 2 * col, z.s1 + 2 * col + 2};
        int alpha;
        if constexpr (Is565) {
            if ((a00 | a10 | a01 | a11) == 0) continue;
            alpha = LerpRound(LerpRound(a00, a10, fx), LerpRound(a01, a11, fx), z.fy);
            blit::Store16(d, Zoom565(q, blit::Load16(d), fx, z.fy, alpha));
        } else {
            if (a00 == 0) continue;
            alpha = q0[Product[255 - fx][a00] + Product[fx][a10]] + q1[Product[255 - fx][a01] + Product[fx][a11]];
            blit::Store16(d, Zoom555(q, blit::Load16(d), fx, z.fy, alpha));
        }
        da[i] = static_cast<uint8_t>(std::min(da[i] + alpha, 255));
    }
}

// 0 drawn, 1 scaled width 0 or no plane here, 2 scaled height 0 or no plane in
// the source, 3 clipped away or too large.
int ZoomAlpha(const ImageView& dst, CAlphaPlane* dstPlane, const ImageView& src, const CAlphaPlane* srcPlane, int dx,
              int dy, int scale) {
    const int64_t W = int64_t{src.width} * scale / 1024;
    const int64_t H = int64_t{src.height} * scale / 1024;
    if (W <= 0) return 1;
    if (H <= 0) return 2;
    if (W > std::numeric_limits<int32_t>::max() || H > std::numeric_limits<int32_t>::max()) return 3;
    if (!fx::PlaneFits(srcPlane, src.width, src.height)) return 2;
    if (!fx::PlaneFits(dstPlane, dst.width, dst.height)) return 1;
    const int64_t stepX = int64_t{src.width} * 65536 / W;
    const int64_t stepY = int64_t{src.height} * 65536 / H;
    BltRect r = BltRect::ForFill(dx, dy, static_cast<int>(W), static_cast<int>(H), dst.width, dst.height);
    if (!BltRect::ClipBlt(r)) return 3;

    // The columns are the same on every row.
    const int n = r.clipWidth;
    std::unique_ptr<int32_t[]> cols(new (std::nothrow) int32_t[static_cast<size_t>(n)]);
    std::unique_ptr<uint8_t[]> fxs(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
    if (!cols || !fxs) return 3;
    int64_t x = r.clipSx * stepX;
    for (int i = 0; i < n; ++i, x += stepX) {
        cols[i] = static_cast<int32_t>(x >> 16);
        fxs[i] = static_cast<uint8_t>((x >> 8) & 0xFF);
    }
    const uint8_t* plane = srcPlane->GetBuffer();
    const int64_t pw = src.width;
    const bool wide = pw >= 3 && host::HasAvx2() && (dst.format == kPixelFormat8888 || dst.format == kPixelFormatGdi ||
                                                dst.format == kPixelFormat888);
    // Two source rows' blocks, each slot kept for the source row it holds:
    // the next destination row often reads one or both of them again.
    const size_t blocks = static_cast<size_t>(n / 8);
    std::unique_ptr<ZoomBlock[]> kept;
    std::unique_ptr<uint8_t[]> keptDone;
    int64_t keptRow[2] = {-1, -1};
    if (wide && blocks > 0) {
        kept.reset(new (std::nothrow) ZoomBlock[2 * blocks]);
        keptDone.reset(new (std::nothrow) uint8_t[2 * blocks]);
        if (!kept || !keptDone) return 3;
    }
    const auto slotFor = [&](int64_t row, int other) {
        for (int k = 0; k < 2; ++k) {
            if (keptRow[k] == row) return k;
        }
        const int k = other == 0 ? 1 : 0;
        keptRow[k] = row;
        std::memset(keptDone.get() + k * blocks, 0, blocks);
        return k;
    };
    int64_t y = r.clipSy * stepY;
    for (int j = 0; j < r.clipHeight; ++j, y += stepY) {
        const int64_t row = y >> 16;
        ZoomRows rows{};
        if (kept) {
            // The bottom row's slot is found first so that a fresh top row
            // never takes it.
            const int bottom = slotFor(row + 1, keptRow[0] == row ? 0 : keptRow[1] == row ? 1 : -1);
            const int top = slotFor(row, bottom);
            rows = {kept.get() + top * blocks, keptDone.get() + top * blocks, kept.get() + bottom * blocks,
                    keptDone.get() + bottom * blocks};
        }
        const ZoomRow z{src.Row(static_cast<int>(row)),
                        src.Row(static_cast<int>(row)) + src.pitch,
                        plane + row * pw,
                        plane + (row + 1) * pw,
                        static_cast<int>((y >> 8) & 0xFF),
                        cols.get(),
                        fxs.get(),
                        pw >= 16};
        uint8_t* d = dst.At(r.clipDx, r.clipDy + j);
        uint8_t* da = dstPlane->GetRow(r.clipDy + j) + r.clipDx;
        switch (dst.format) {
            case kPixelFormat555: ZoomRow16<false>(z, d, da, n); break;
            case kPixelFormat565: ZoomRow16<true>(z, d, da, n); break;
            case kPixelFormat8888: {
                const int done = kept ? ZoomRowAvx2<4>(z, rows, d, da, n) : 0;
                ZoomRow z2 = z;
                z2.cols += done;
                z2.fxs += done;
                ZoomRow24<4>(z2, d + static_cast<size_t>(done) * 4, da + done, n - done);
                break;
            }
            default: {
                const int done = kept ? ZoomRowAvx2<3>(z, rows, d, da, n) : 0;
                ZoomRow z2 = z;
                z2.cols += done;
                z2.fxs += done;
                ZoomRow24<3>(z2, d + static_cast<size_t>(done) * 3, da + done, n - done);
                break;
            }
        }
    }
    return 0;
}

}  // namespace

// ---- CDIB (GDI mode) ---------------------------------------------------------------

void CDIB::Bilinear(uint8_t* output, int fx, int fy, int a, int b, int c, int d, const uint8_t (*table)[256]) {
    if (!output || !table) return;
    fx &= 0xFF;
    fy &= 0xFF;
    const auto lerp = [table](int p, int q, int f) { return table[p & 0xFF][255 - f] + table[q & 0xFF][f]; };
    *output = static_cast<uint8_t>(lerp(lerp(a, b, fx), lerp(c, d, fx), fy));
}

void CDIB::RotateZoomBlt(int offsetX, int offsetY, int centreX, int centreY, CDIB* source, int angle, float zoom) {
    ImageView d{}, s{};
    if (!source || !DibView(d) || !source->DibView(s)) return;
    RotateWhole(d, s, 3, offsetX, offsetY, centreX, centreY, angle, zoom);
}

int CDIB::RotateZoomKeyBlt(int dx, int dy, CDIB* source, int sx, int sy, int w, int h, int angle, float zoom) {
    return RotateZoomKeyBltMasked(dx, dy, source, sx, sy, w, h, angle, zoom, nullptr);
}

int CDIB::RotateZoomKeyBltMasked(int dx, int dy, CDIB* source, int sx, int sy, int w, int h, int angle, float zoom,
                                 CAlphaPlane* mask) {
    ImageView d{}, s{};
    if (!source || !DibView(d) || !source->DibView(s)) return 3;
    return RotateSprite(d, s, dx, dy, sx, sy, w, h, angle, zoom, mask);
}

int CDIB::ZoomAlphaBlt(int dx, int dy, CDIB* source, int scale) {
    ImageView d{}, s{};
    if (!DibView(d)) return 1;
    if (!source || !source->DibView(s)) return 2;
    return ZoomAlpha(d, &m_Alpha, s, &source->m_Alpha, dx, dy, scale);
}

// ---- alpha planes -----------------------------------------------------------------------

int CAlphaPlane::RotateZoomBlt(int offsetX, int offsetY, int centreX, int centreY, CAlphaPlane* source, int angle,
                               float zoom) {
    if (!source || !m_pBuf || !source->m_pBuf) return 0;
    m_bZero = false;
    // A plane walks as an image of one byte a pixel, rows width bytes apart;
    // the format field is not read on this path.
    const ImageView d{m_pBuf, m_nWidth, m_nWidth, m_nHeight, kPixelFormatGdi};
    const ImageView s{source->m_pBuf, source->m_nWidth, source->m_nWidth, source->m_nHeight, kPixelFormatGdi};
    RotateWhole(d, s, 1, offsetX, offsetY, centreX, centreY, angle, zoom);
    return 0;
}

// ---- surfaces ----------------------------------------------------------------------------

void CDirectDrawSurface::RotateZoomBlt(int offsetX, int offsetY, int centreX, int centreY, CDirectDrawSurface* source,
                                       int angle, float zoom) {
    if (!source || !SameFormat(source)) return;
    ImageView d{}, s{};
    fx::Unlocker held;
    if (!held.Add(this, LockView(d)) || !held.Add(source, source->LockView(s))) return;
    // Format 0 views are the DIB's own: this is then the DIB twin's work.
    if (RotateWhole(d, s, BytesPerPixel(d.format), offsetX, offsetY, centreX, centreY, angle, zoom)) {
        AddDirtyRect(0, 0, d.width, d.height);
    }
}

int CDirectDrawSurface::RotateZoomKeyBlt(int dx, int dy, CDirectDrawSurface* source, int sx, int sy, int w, int h,
                                         int angle, float zoom) {
    return RotateZoomKeyBltMasked(dx, dy, source, sx, sy, w, h, angle, zoom, nullptr);
}

int CDirectDrawSurface::RotateZoomKeyBltMasked(int dx, int dy, CDirectDrawSurface* source, int sx, int sy, int w, int h,
                                               int angle, float zoom, CAlphaPlane* mask) {
    if (!source || !SameFormat(source)) return 3;
    if (m_nPixelFormat == kPixelFormatGdi) {
        return CDIB::RotateZoomKeyBltMasked(dx, dy, source, sx, sy, w, h, angle, zoom, mask);
    }
    ImageView d{}, s{};
    fx::Unlocker held;
    if (!held.Add(this, LockView(d)) || !held.Add(source, source->LockView(s))) return 3;
    return RotateSprite(d, s, dx, dy, sx, sy, w, h, angle, zoom, mask);
}

int CDirectDrawSurface::ZoomAlphaBlt(int dx, int dy, CDirectDrawSurface* source, int scale) {
    if (m_nPixelFormat == kPixelFormatGdi) {
        if (source && !SameFormat(source)) return 2;
        return CDIB::ZoomAlphaBlt(dx, dy, source, scale);
    }
    ImageView d{}, s{};
    fx::Unlocker held;
    if (!held.Add(this, LockView(d))) return 1;
    // The samples right of and below the last pixel need the spare rows that
    // a movie frame buffer does not have.
    if (!source || !SameFormat(source) || source->m_bAttached || !held.Add(source, source->LockView(s))) return 2;
    return ZoomAlpha(d, &m_Alpha, s, &source->m_Alpha, dx, dy, scale);
}
