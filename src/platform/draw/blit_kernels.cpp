/*
 * Copies, alpha-blends, fills, inverts, brightens and adds noise to rows of pixels, choosing the
 * loop by the image's format. Each public function works on views and rectangles that the caller
 * has already clipped, and reads both images in the destination's layout. The SIMD helpers handle
 * whole blocks and return how much they did, so the scalar loop after them finishes the row; where
 * the instruction set is not compiled in, stubs return 0 and the scalar loop does everything.
 * Alpha blending has several roundings, chosen by format and by the mmx flag, and the SIMD and
 * scalar forms of each must stay in step.
 */
#include "platform/draw/blit_kernels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "host/system/system.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace blit {

using BlendTables::Complement;
using BlendTables::Product;

// The two 24-bit layouts share the default case. The pointer must have a full pixel behind it,
// since the 8888 case loads four bytes.
bool IsKey(PixelFormat format, const uint8_t* p) {
    switch (format) {
        case kPixelFormat555: return ColorKey::Is555(Load16(p));
        case kPixelFormat565: return ColorKey::Is565(Load16(p));
        case kPixelFormat8888: return ColorKey::Is8888(Load32(p));
        default: return ColorKey::Is24(p);
    }
}

namespace {

// The test comes in as a lambda type, so it can be inlined and the format is decided once per row
// instead of once per pixel.
template <int Bpp, typename KeyTest>
void KeyRow(uint8_t* d, const uint8_t* s, int n, KeyTest isKey) {
    for (int i = 0; i < n; ++i, d += Bpp, s += Bpp) {
        if (!isKey(s)) std::memcpy(d, s, Bpp);
    }
}

// 24-bit pixels tested as one word; the last pixel of a row is read by bytes
// so that nothing past it is touched.
void KeyRow24(uint8_t* d, const uint8_t* s, int n) {
    // Shared by the vector and scalar loops, so the second resumes where the first stopped.
    int i = 0;
#ifdef __SSE2__
    // Sixteen pixels (48 bytes) at a time: wholly key, wholly not, or mixed
    // (then pixel by pixel below).
    const __m128i p0 = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    // Since 16 is not a multiple of 3, the pattern shifts in each register. The key's 255 sits at
    // block offsets that leave remainder 1 when divided by 3: offset 16 is the first byte here,
    // and offset 34 the third byte of p2.
    const __m128i p1 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i p2 = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    for (; i + 16 <= n; i += 16, d += 48, s += 48) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        const int m0 = _mm_movemask_epi8(_mm_cmpeq_epi8(v0, p0));
        const int m1 = _mm_movemask_epi8(_mm_cmpeq_epi8(v1, p1));
        const int m2 = _mm_movemask_epi8(_mm_cmpeq_epi8(v2, p2));
        // All sixteen pixels are the key, so the destination block is left alone.
        if ((m0 & m1 & m2) == 0xFFFF) continue;
        // Bit 3k of keys is set when all three bytes of pixel k match.
        const uint64_t bits =
            static_cast<uint64_t>(m0) | static_cast<uint64_t>(m1) << 16 | static_cast<uint64_t>(m2) << 32;
        // A pixel needs all three of its bits. If pixel 2 is the key, bits 6, 7 and 8 are set and
        // bit 6 survives; if its bytes are 0, 255, 7, bit 8 is missing and the pixel is copied.
        // The constant keeps bits 0, 3, 6 and so on to 45, discarding matches that straddle two
        // pixels.
        const uint64_t keys = bits & (bits >> 1) & (bits >> 2) & 0x249249249249ull;
        if (keys == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), v1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), v2);
            continue;
        }
        // Copies pixel by pixel so that the destination under a key pixel is not written at all.
        for (int k = 0; k < 16; ++k) {
            if (!((keys >> (3 * k)) & 1)) std::memcpy(d + 3 * k, s + 3 * k, 3);
        }
    }
#endif
    // The four-byte load takes in the first byte of the next pixel, so the loop runs only while
    // there is a next one.
    for (; i + 1 < n; ++i, d += 3, s += 3) {
        uint32_t v;
        std::memcpy(&v, s, 4);
        if ((v & 0xFFFFFF) == 0x00FF00) continue;
        // Stored as three single bytes, because a four-byte store would overwrite the start of the
        // next destination pixel, which may have to stay as it is.
        d[0] = static_cast<uint8_t>(v);
        d[1] = static_cast<uint8_t>(v >> 8);
        d[2] = static_cast<uint8_t>(v >> 16);
    }
    // Handles the last pixel when the blocks of sixteen did not use up the row; after an exact
    // multiple of 16, or for an empty row, i equals n and nothing happens.
    if (i < n && !ColorKey::Is24(s)) std::memcpy(d, s, 3);
}

#ifdef __SSE2__
// Writes the 16 source bytes v over d except where the mask m marks the key.
inline void KeyStore(uint8_t* d, __m128i v, __m128i m) {
    // The mask must be all ones or all zeros across each pixel. The destination is read just for
    // mixed blocks: an all-key block returns at once and a block without key pixels is stored
    // directly.
    const int bits = _mm_movemask_epi8(m);
    if (bits == 0xFFFF) return;
    if (bits != 0) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        v = _mm_or_si128(_mm_and_si128(m, dv), _mm_andnot_si128(m, v));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
}

// Keyed copies of four 32-bit or eight 16-bit pixels at a time; each returns
// the pixels done.
int KeyRow8888Simd(uint8_t* d, const uint8_t* s, int n) {
    const __m128i low24 = _mm_set1_epi32(0x00FFFFFF);
    const __m128i key = _mm_set1_epi32(0x0000FF00);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        // The comparison ignores the top byte, but a pixel that is copied takes its top byte
        // along.
        KeyStore(d + 4 * i, v, _mm_cmpeq_epi32(_mm_and_si128(v, low24), key));
    }
    return i;
}

int KeyRow16Simd(uint8_t* d, const uint8_t* s, int n, uint16_t keyValue) {
    const __m128i key = _mm_set1_epi16(static_cast<short>(keyValue));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
        // All 16 bits of the word are compared, including bit 15 of a 555 pixel.
        KeyStore(d + 2 * i, v, _mm_cmpeq_epi16(v, key));
    }
    return i;
}
#else
// Without SSE2 these report no pixels done, so KeyRowOf leaves the whole row to its scalar loops.
int KeyRow8888Simd(uint8_t*, const uint8_t*, int) { return 0; }
int KeyRow16Simd(uint8_t*, const uint8_t*, int, uint16_t) { return 0; }
#endif

void KeyRowOf(PixelFormat format, uint8_t* d, const uint8_t* s, int n) {
    int done = 0;
    // When a row is copied onto itself, the 16- and 32-bit layouts skip the vector loops and take
    // the scalar ones from the first pixel.
    if (d != s) {
        if (format == kPixelFormat8888) done = KeyRow8888Simd(d, s, n);
        if (format == kPixelFormat565) done = KeyRow16Simd(d, s, n, ColorKey::k565);
        if (format == kPixelFormat555) done = KeyRow16Simd(d, s, n, ColorKey::k555);
    }
    const int bpp = BytesPerPixel(format);
    // Steps past the pixels already done; what remains is at most 3 pixels of 8888 or 7 of a
    // 16-bit layout when the vector loop ran.
    d += static_cast<size_t>(done) * bpp;
    s += static_cast<size_t>(done) * bpp;
    n -= done;
    switch (format) {
        case kPixelFormat555: KeyRow<2>(d, s, n, [](const uint8_t* p) { return ColorKey::Is555(Load16(p)); }); break;
        case kPixelFormat565: KeyRow<2>(d, s, n, [](const uint8_t* p) { return ColorKey::Is565(Load16(p)); }); break;
        case kPixelFormat8888:
            KeyRow<4>(d, s, n, [](const uint8_t* p) { return ColorKey::Is8888(Load32(p)); });
            break;
        default: KeyRow24(d, s, n); break;
    }
}

}  // namespace

// The rectangle must already be clipped to both images. The source's format is not looked at, so
// it has to match the destination's.
void CopyRect(const ImageView& dst, const ImageView& src, const BltRect& r, bool keyed) {
    const int bpp = BytesPerPixel(dst.format);
    const size_t rowBytes = static_cast<size_t>(r.clipWidth) * bpp;
    // A blit within one image walks its rows from the bottom when it moves
    // them down, so no row is read after it was written.
    const bool upward = dst.bits == src.bits && r.clipDy > r.clipSy;
    for (int k = 0; k < r.clipHeight; ++k) {
        const int j = upward ? r.clipHeight - 1 - k : k;
        uint8_t* d = dst.At(r.clipDx, r.clipDy + j);
        const uint8_t* s = src.At(r.clipSx, r.clipSy + j);
        if (keyed) {
            KeyRowOf(dst.format, d, s, r.clipWidth);
        } else {
            // memmove, because a sideways move within one image makes the two spans of a row
            // overlap.
            std::memmove(d, s, rowBytes);
        }
    }
}

namespace {

// w = a + 1 for a ≠ 0, else 0; each field floor((d × (256 − w) + s × w) / 256).
template <uint32_t M0, uint32_t M1, uint32_t M2>
inline uint16_t Blend16(uint16_t d, uint16_t s, unsigned a) {
    // Bit 15 of 555 belongs to no field: a blended pixel has it 0, and a
    // pixel of alpha 0 is not touched at all.
    constexpr uint32_t kFields = M0 | M1 | M2;
    // The formula below would give the same value with w = 256; this saves the multiplications.
    if (a == 255) return static_cast<uint16_t>(s & kFields);
    // An alpha of 0 must not get here, as it would yield a weight of 1. AlphaRows16 skips such
    // pixels.
    const uint32_t w = a + 1;
    const uint32_t iw = 256 - w;
    // Each field is blended where it sits, and the final mask drops the fraction that slid below
    // it. In 565, red 0 toward 0xF800 at alpha 127 has w = 128: the shift gives 0x7C00 and the
    // mask 0x7800, which is 15 of 31.
    const uint32_t f0 = (((d & M0) * iw + (s & M0) * w) >> 8) & M0;
    const uint32_t f1 = (((d & M1) * iw + (s & M1) * w) >> 8) & M1;
    const uint32_t f2 = (((d & M2) * iw + (s & M2) * w) >> 8) & M2;
    return static_cast<uint16_t>(f0 | f1 | f2);
}

template <uint32_t M0, uint32_t M1, uint32_t M2>
void AlphaRows16(const ImageView& dst, const ImageView& src, const CAlphaPlane& alpha, int dx, int dy, int w, int h,
                 int sx, int sy) {
    for (int j = 0; j < h; ++j) {
        uint8_t* d = dst.At(dx, dy + j);
        const uint8_t* s = src.At(sx, sy + j);
        // Alpha is looked up at the source's coordinates, so the plane must cover the source
        // rectangle.
        const uint8_t* a = alpha.GetRow(sy + j) + sx;
        for (int i = 0; i < w; ++i, d += 2, s += 2) {
            // A skipped pixel keeps all its bits, bit 15 of 555 among them.
            if (a[i] == 0) continue;
            Store16(d, Blend16<M0, M1, M2>(Load16(d), Load16(s), a[i]));
        }
    }
}

// The table blend of one byte: exact at a = 0 and a = 255.
inline uint8_t TableBlend(uint8_t d, uint8_t s, uint8_t a) {
    return static_cast<uint8_t>(Product[s][a] + Complement[d][a]);
}

// The rounding of the 8-byte groups: floor((d × (255 − a) + s × a) / 256).
inline uint8_t GroupBlend(uint8_t d, uint8_t s, uint8_t a) {
    // The two weights sum to 255 while the division is by 256, so alpha 0 turns a d of 200 into
    // 199. That is why groups that are all 0 or all 255 are handled separately.
    return static_cast<uint8_t>((d * (255u - a) + s * static_cast<unsigned>(a)) >> 8);
}

// Format 0: floor(((s − d) × a + 255 × d + 255) / 256), d at a = 0, s at 255.
inline uint8_t DibBlend(uint8_t d, uint8_t s, uint8_t a) {
    // The added 255 makes the ends exact: s = 200 at alpha 255 gives 51255 >> 8 = 200. In between
    // it can round higher than the group form: d = 100 and s = 200 at alpha 128 give 150 here and
    // 149 there.
    return static_cast<uint8_t>((s * static_cast<unsigned>(a) + d * (255u - a) + 255u) >> 8);
}

// Repeats each alpha once per colour byte, so the blend loops need not know about pixels. The
// output must have room for w × bpp bytes.
void ExpandAlpha(uint8_t* out, const uint8_t* a, int w, int bpp) {
    int i = 0;
#ifdef __SSE2__
    if (bpp == 4) {
        for (; i + 16 <= w; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            // Interleaving a register with itself doubles each byte, and doing it again on 16-bit
            // lanes gives four copies, so 16 alphas become 64 bytes in order.
            const __m128i lo = _mm_unpacklo_epi8(v, v);
            const __m128i hi = _mm_unpackhi_epi8(v, v);
            __m128i* o = reinterpret_cast<__m128i*>(out + static_cast<size_t>(i) * 4);
            _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, lo));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, lo));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, hi));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, hi));
        }
    }
#endif
    // Finishes a 32-bit row and does all of a 24-bit one.
    for (; i < w; ++i) {
        std::memset(out + static_cast<size_t>(i) * bpp, a[i], static_cast<size_t>(bpp));
    }
}

#ifdef __SSE2__
// Eight bytes widened to 16-bit lanes.
inline __m128i Lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// floor((d × (255 − a) + s × a) / 256); the sum stays below 65536.
inline __m128i GroupBlend16(__m128i d, __m128i s, __m128i a) {
    const __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, ia), _mm_mullo_epi16(s, a)), 8);
}

// floor(x / 255) for 0 ≤ x ≤ 65025, exactly.
inline __m128i Div255(__m128i x) {
    // At 254 the sum is 255 and the result 0; at 255 it is 256 and the result 1. The largest input
    // gives 65025 + 1 + 254 = 65280, which still fits the lane and yields 255.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// Product[s][a] + Complement[d][a] = floor(s·a/255) + d − floor(d·a/255).
inline __m128i TableBlend16(__m128i d, __m128i s, __m128i a) {
    // Subtracting first keeps the lanes from going below zero. With d = 100, s = 200 and alpha 128
    // this is 100 − 50 + 100 = 150.
    return _mm_add_epi16(_mm_sub_epi16(d, Div255(_mm_mullo_epi16(d, a))), Div255(_mm_mullo_epi16(s, a)));
}

// The blend of 16 bytes, 8-byte groups whose alphas are all 0 or all 255
// kept or copied.
inline __m128i GroupBlend128(__m128i d, __m128i s, __m128i e, int eq0, int eq255) {
    __m128i r = _mm_packus_epi16(GroupBlend16(Lo16(d), Lo16(s), Lo16(e)), GroupBlend16(Hi16(d), Hi16(s), Hi16(e)));
    // One flag per 8-byte half, taken from the low or high eight bits of the compare mask; the
    // high half is the first argument. An alpha of 0 in a mixed group still goes through the group
    // formula, so where groups begin affects the bytes.
    const __m128i keep = _mm_set_epi64x((eq0 & 0xFF00) == 0xFF00 ? -1 : 0, (eq0 & 0xFF) == 0xFF ? -1 : 0);
    const __m128i copy = _mm_set_epi64x((eq255 & 0xFF00) == 0xFF00 ? -1 : 0, (eq255 & 0xFF) == 0xFF ? -1 : 0);
    r = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r));
    return _mm_or_si128(_mm_and_si128(copy, s), _mm_andnot_si128(copy, r));
}

// The SIMD part of a row: whole 16-byte blocks, then one 8-byte group when
// one is left (for the grouped path). Returns the bytes done.
size_t BlendBytesSimd(uint8_t* d, const uint8_t* s, const uint8_t* e, size_t n, bool grouped) {
    // For the table form, e holds one alpha per colour byte and the caller finishes any leftover
    // bytes. For the grouped form, d, s and e must start on a group boundary of the row.
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i ev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i));
        const int eq0 = _mm_movemask_epi8(_mm_cmpeq_epi8(ev, zero));
        // Nothing to draw in this block, so neither the source nor the destination is loaded.
        if (eq0 == 0xFFFF) continue;
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int eq255 = _mm_movemask_epi8(_mm_cmpeq_epi8(ev, ones));
        if (eq255 == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sv);
            continue;
        }
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i r = grouped ? GroupBlend128(dv, sv, ev, eq0, eq255)
                                  : _mm_packus_epi16(TableBlend16(Lo16(dv), Lo16(sv), Lo16(ev)),
                                                     TableBlend16(Hi16(dv), Hi16(sv), Hi16(ev)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), r);
    }
    // The group form must cover each whole group of 8 with its own rounding. The table form has no
    // groups, so its leftover bytes can go to the scalar loop.
    if (grouped && i + 8 <= n) {
        const __m128i ev = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + i));
        const __m128i sv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i));
        // The upper half of the registers is zero padding, so its bits are dropped; the store
        // below writes the low 8 bytes alone.
        const int eq0 = _mm_movemask_epi8(_mm_cmpeq_epi8(ev, zero)) & 0xFF;
        const int eq255 = _mm_movemask_epi8(_mm_cmpeq_epi8(ev, ones)) & 0xFF;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), GroupBlend128(dv, sv, ev, eq0, eq255));
        i += 8;
    }
    return i;
}
#else
size_t BlendBytesSimd(uint8_t*, const uint8_t*, const uint8_t*, size_t, bool) { return 0; }
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The grouped blend of 8888 rows, eight pixels at a time, with the alpha bytes
// spread to their pixels in registers instead of through the expanded row.
// Gives the bytes of GroupRow exactly. Returns the pixels done.
__attribute__((target("avx2"))) int GroupRow8888Avx2(uint8_t* d, const uint8_t* s, const uint8_t* a, int w) {
    // Must be called only when the processor has AVX2. The byte shuffle works inside each 128-bit
    // lane, so the eight alphas are placed in both lanes and the upper one can pick numbers 4 to
    // 7.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,  //
                                            4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i c255 = _mm256_set1_epi16(255);
    int i = 0;
    for (; i + 8 <= w; i += 8) {
        uint64_t a8;
        std::memcpy(&a8, a + i, 8);
        // Eight transparent pixels are four groups of zeros, all of which would be kept anyway.
        if (a8 == 0) continue;
        uint8_t* dp = d + static_cast<size_t>(i) * 4;
        const uint8_t* sp = s + static_cast<size_t>(i) * 4;
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
        if (a8 == ~uint64_t{0}) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), sv);
            continue;
        }
        const __m256i e = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(a8)), spread);
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
        // Unpacking and the later pack both work within 128-bit lanes, so the bytes come back in
        // their original order.
        const __m256i elo = _mm256_unpacklo_epi8(e, zero), ehi = _mm256_unpackhi_epi8(e, zero);
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), _mm256_sub_epi16(c255, elo)),
                             _mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), elo)),
            8);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), _mm256_sub_epi16(c255, ehi)),
                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), ehi)),
            8);
        __m256i r = _mm256_packus_epi16(lo, hi);
        // 8-byte groups (two pixels) whose alphas are all 0 keep, all 255 copy.
        const __m256i keep = _mm256_cmpeq_epi64(_mm256_cmpeq_epi8(e, zero), ones);
        // Comparing the byte results again as 64-bit units leaves a group set just when all eight
        // of its bytes matched. A group cannot be in both masks, so the order of the two blends
        // below does not matter.
        const __m256i copy = _mm256_cmpeq_epi64(_mm256_cmpeq_epi8(e, ones), ones);
        r = _mm256_blendv_epi8(r, dv, keep);
        r = _mm256_blendv_epi8(r, sv, copy);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), r);
    }
    return i;
}
#else
int GroupRow8888Avx2(uint8_t*, const uint8_t*, const uint8_t*, int) { return 0; }
#endif

void GroupRow(uint8_t* d, const uint8_t* s, const uint8_t* e, size_t n) {
    // With SSE2 this takes every whole group of 8 and the loop after it finds none; without SSE2
    // it returns 0 and that loop does the groups.
    size_t i = BlendBytesSimd(d, s, e, n, true);
    for (; i + 8 <= n; i += 8) {
        uint64_t g;
        std::memcpy(&g, e + i, 8);
        if (g == 0) continue;
        if (g == ~uint64_t{0}) {
            std::memcpy(d + i, s + i, 8);
            continue;
        }
        for (size_t k = i; k < i + 8; ++k) d[k] = GroupBlend(d[k], s[k], e[k]);
    }
    // The last n mod 8 bytes use the table rounding: a 24-bit row of 5 pixels has 8 grouped bytes
    // and 7 here.
    for (; i < n; ++i) d[i] = TableBlend(d[i], s[i], e[i]);
}

// The table formula over bytes whose alphas are already expanded.
void TableBytes(uint8_t* d, const uint8_t* s, const uint8_t* e, size_t n) {
    for (size_t i = BlendBytesSimd(d, s, e, n, false); i < n; ++i) d[i] = TableBlend(d[i], s[i], e[i]);
}

// Works from one alpha per pixel and so needs no expanded row.
void TableRow(uint8_t* d, const uint8_t* s, const uint8_t* a, int w, int bpp) {
    for (int i = 0; i < w; ++i, d += bpp, s += bpp) {
        const uint8_t al = a[i];
        if (al == 0) continue;
        for (int k = 0; k < bpp; ++k) d[k] = TableBlend(d[k], s[k], al);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// DibBlend over sixteen pixels (48 bytes) at a time: each 16-byte third gets
// its alphas spread from the row's sixteen by one shuffle, and the sum
// s × a + d × (255 − a) + 255 stays below 65536 in 16-bit lanes. Blocks whose
// alphas are all 0 or all 255 are the formula's own d and s. Returns the
// pixels done.
__attribute__((target("avx2"))) int DibRowAvx2(uint8_t* d, const uint8_t* s, const uint8_t* a, int w) {
    // Byte p of the 48 belongs to pixel p / 3. Pixels 5 and 10 straddle the 16-byte thirds, so 5
    // ends the first pattern and starts the second, and 10 does the same for the second and third.
    const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i spread2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m256i c255 = _mm256_set1_epi16(255);
    // The lambda is a function of its own, so it carries the target attribute itself for its AVX2
    // intrinsics.
    const auto third = [c255](uint8_t* dp, const uint8_t* sp, __m128i av) __attribute__((target("avx2"))) {
        const __m256i dv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dp)));
        const __m256i sv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sp)));
        const __m256i e = _mm256_cvtepu8_epi16(av);
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(sv, e),
                                                              _mm256_mullo_epi16(dv, _mm256_sub_epi16(c255, e))),
                                             c255);
        const __m256i r = _mm256_srli_epi16(sum, 8);
        // The widening kept the 16 bytes in order across the register, so the two halves are
        // packed as 128-bit values; a 256-bit pack works per lane and would interleave them.
        const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), packed);
    };
    int i = 0;
    for (; i + 16 <= w; i += 16, d += 48, s += 48) {
        const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(av, zero)) == 0xFFFF) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(av, ones)) == 0xFFFF) {
            std::memcpy(d, s, 48);
            continue;
        }
        third(d, s, _mm_shuffle_epi8(av, spread0));
        third(d + 16, s + 16, _mm_shuffle_epi8(av, spread1));
        third(d + 32, s + 32, _mm_shuffle_epi8(av, spread2));
    }
    return i;
}
#else
int DibRowAvx2(uint8_t*, const uint8_t*, const uint8_t*, int) { return 0; }
#endif

#ifdef __SSE2__
// DibRowAvx2 without AVX2: the sixteen alphas spread to their 48 colour
// bytes through a small buffer, and each third blended in two halves of
// eight 16-bit lanes by the same sum. Returns the pixels done.
int DibRowSse2(uint8_t* d, const uint8_t* s, const uint8_t* a, int w) {
    // Works on the same blocks of sixteen pixels as the AVX2 form, and the callers rely on equal
    // bytes from both.
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i c255 = _mm_set1_epi16(255);
    const auto half = [c255](__m128i dv, __m128i sv, __m128i e) {
        const __m128i sum =
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sv, e), _mm_mullo_epi16(dv, _mm_sub_epi16(c255, e))), c255);
        return _mm_srli_epi16(sum, 8);
    };
    int i = 0;
    for (; i + 16 <= w; i += 16, d += 48, s += 48) {
        const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(av, zero)) == 0xFFFF) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(av, ones)) == 0xFFFF) {
            std::memcpy(d, s, 48);
            continue;
        }
        // Each alpha written as four bytes at its pixel; the next pixel's
        // write covers the fourth.
        uint8_t spread[52];
        // The order must be ascending, since each write spills one byte into the next pixel and
        // the next write corrects it. The last one ends at byte 48, inside the 52.
        for (int k = 0; k < 16; ++k) {
            // The multiplication repeats the byte: 0x7F becomes 0x7F7F7F7F.
            const uint32_t four = a[i + k] * 0x01010101u;
            std::memcpy(spread + 3 * k, &four, 4);
        }
        for (int t = 0; t < 3; ++t) {
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * t));
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * t));
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spread + 16 * t));
            const __m128i lo = half(Lo16(dv), Lo16(sv), Lo16(e));
            const __m128i hi = half(Hi16(dv), Hi16(sv), Hi16(e));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * t), _mm_packus_epi16(lo, hi));
        }
    }
    return i;
}
#else
int DibRowSse2(uint8_t*, const uint8_t*, const uint8_t*, int) { return 0; }
#endif

void DibRow(uint8_t* d, const uint8_t* s, const uint8_t* a, int w, bool avx2) {
    // Up to 15 pixels are left for the loop below, or the whole row if the helper is a stub.
    const int done = avx2 ? DibRowAvx2(d, s, a, w) : DibRowSse2(d, s, a, w);
    d += static_cast<size_t>(done) * 3;
    s += static_cast<size_t>(done) * 3;
    for (int i = done; i < w; ++i, d += 3, s += 3) {
        const uint8_t al = a[i];
        if (al == 0) continue;
        // Equal to what DibBlend gives at 255; the shortcut saves work and does not change the
        // result.
        if (al == 255) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            continue;
        }
        d[0] = DibBlend(d[0], s[0], al);
        d[1] = DibBlend(d[1], s[1], al);
        d[2] = DibBlend(d[2], s[2], al);
    }
}

}  // namespace

void AlphaRect(const ImageView& dst, const ImageView& src, const CAlphaPlane& alpha, int dx, int dy, int w, int h,
               int sx, int sy, bool mmx) {
    // Stops a negative width before it is turned into a size_t, where it would become an enormous
    // row length.
    if (w <= 0 || h <= 0) return;
    const bool avx2 = host::HasAvx2() != 0;
    switch (dst.format) {
        // The template arguments are the field masks in place, red, green and blue; the mmx flag
        // has no effect on the 16-bit layouts.
        case kPixelFormat555: AlphaRows16<0x7C00, 0x03E0, 0x001F>(dst, src, alpha, dx, dy, w, h, sx, sy); return;
        case kPixelFormat565: AlphaRows16<0xF800, 0x07E0, 0x001F>(dst, src, alpha, dx, dy, w, h, sx, sy); return;
        case kPixelFormatGdi:
            // Both paths give the same bytes: the groups' shortcuts are exact.
            for (int j = 0; j < h; ++j)
                DibRow(dst.At(dx, dy + j), src.At(sx, sy + j), alpha.GetRow(sy + j) + sx, w, avx2);
            return;
        case kPixelFormat888:
        case kPixelFormat8888: break;
        default: return;
    }
    // One row of alpha bytes expanded to one per colour byte, for the call.
    const int bpp = BytesPerPixel(dst.format);
    const size_t n = static_cast<size_t>(w) * bpp;
    // A failed allocation is not an error: each row then goes through TableRow, which reads the
    // alphas directly.
    std::unique_ptr<uint8_t[]> expanded(new (std::nothrow) uint8_t[n]);
    for (int j = 0; j < h; ++j) {
        uint8_t* d = dst.At(dx, dy + j);
        const uint8_t* s = src.At(sx, sy + j);
        const uint8_t* a = alpha.GetRow(sy + j) + sx;
        if (!expanded) {
            TableRow(d, s, a, w, bpp);
            continue;
        }
        if (mmx && bpp == 4 && avx2) {
            // Whole blocks of eight pixels keep the groups' alignment for the rest.
            const int done = GroupRow8888Avx2(d, s, a, w);
            if (done == w) continue;
            // A multiple of 32 bytes, so the remaining pixels start on an 8-byte group just as
            // they would if the row had been done in one pass.
            const size_t at = static_cast<size_t>(done) * 4;
            ExpandAlpha(expanded.get(), a + done, w - done, bpp);
            GroupRow(d + at, s + at, expanded.get(), n - at);
            continue;
        }
        ExpandAlpha(expanded.get(), a, w, bpp);
        // The flag decides the rounding: groups of 8 bytes with a table tail, or the table formula
        // throughout.
        if (mmx) {
            GroupRow(d, s, expanded.get(), n);
        } else {
            TableBytes(d, s, expanded.get(), n);
        }
    }
}

uint32_t PackColour(PixelFormat format, int red, int green, int blue) {
    // Components are reduced to their low 8 bits, so 256 becomes 0. Red 255, green 128 and blue 0
    // pack to 0xFC00 in 565 and to 0x7E00 in 555.
    const uint32_t r = static_cast<uint8_t>(red);
    const uint32_t g = static_cast<uint8_t>(green);
    const uint32_t b = static_cast<uint8_t>(blue);
    switch (format) {
        case kPixelFormat555: return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        case kPixelFormat565: return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
        default: return r << 16 | g << 8 | b;
    }
}

void FillRect(const ImageView& dst, const BltRect& r, int red, int green, int blue) {
    const uint32_t c = PackColour(dst.format, red, green, blue);
    const int bpp = BytesPerPixel(dst.format);
    uint8_t pixel[4];
    if (bpp == 2) {
        Store16(pixel, static_cast<uint16_t>(c));
    } else {
        // Writes four bytes for the 24-bit layouts too, which is why the buffer holds four; just
        // bpp of them are copied out below.
        Store32(pixel, c);
    }
    // Has to come before the size_t conversions and before the first pixel is written, as an empty
    // rectangle has no first row.
    if (r.clipWidth <= 0 || r.clipHeight <= 0) return;
    // The first row by doubling what is already filled, every other row as a
    // copy of it: whole screens are filled on every load and redraw.
    const size_t rowBytes = static_cast<size_t>(r.clipWidth) * static_cast<size_t>(bpp);
    uint8_t* first = dst.At(r.clipDx, r.clipDy);
    std::memcpy(first, pixel, static_cast<size_t>(bpp));
    // Source and target never overlap, because n is at most what is already filled. Ten 32-bit
    // pixels grow as 4, 8, 16, 32 and then 40 bytes, the last step copying 8.
    for (size_t done = static_cast<size_t>(bpp); done < rowBytes;) {
        const size_t n = std::min(done, rowBytes - done);
        std::memcpy(first + done, first, n);
        done += n;
    }
    for (int j = 1; j < r.clipHeight; ++j) std::memcpy(dst.At(r.clipDx, r.clipDy + j), first, rowBytes);
}

void Invert(const ImageView& dst) {
    const int w = dst.width;
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.Row(y);
        switch (dst.format) {
            case kPixelFormat555:
                // The mask keeps bit 15 at 0, where Join and PackColour leave it as well.
                for (int i = 0; i < w; ++i) Store16(d + 2 * i, static_cast<uint16_t>(~Load16(d + 2 * i) & 0x7FFF));
                break;
            case kPixelFormat565:
                for (int i = 0; i < w; ++i) Store16(d + 2 * i, static_cast<uint16_t>(~Load16(d + 2 * i)));
                break;
            case kPixelFormat8888:
                // The inverted pixel gets a top byte of 0, whatever it held before.
                for (int i = 0; i < w; ++i) Store32(d + 4 * i, ~Load32(d + 4 * i) & 0xFFFFFF);
                break;
            case kPixelFormatGdi:
            case kPixelFormat888:
                for (int i = 0; i < 3 * w; ++i) d[i] = static_cast<uint8_t>(~d[i]);
                break;
            default: return;
        }
    }
}

// The generator's state belongs to the caller and is advanced once per pixel pair, so successive
// calls continue the sequence and an equal starting state repeats the pattern.
void Noise(const ImageView& dst, uint32_t& state) {
    const int bpp = BytesPerPixel(dst.format);
    if (dst.width < 2 || bpp == 0) return;
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.Row(y);
        // Pixels are written in pairs of one grey, so an odd width leaves the last column as it
        // was.
        for (int x = 0; x + 1 < dst.width; x += 2) {
            state = state * 1103515245u + 12345u;
            // Takes bits 16 to 23, since the low bits of such a generator repeat after short
            // periods. A state of 1 becomes 1103527590, which gives 198.
            const uint32_t v = (state >> 16) & 0xFF;
            uint8_t* p = d + static_cast<size_t>(x) * bpp;
            switch (dst.format) {
                case kPixelFormat555: {
                    // The constant has bits 0, 5 and 10 set, so the product puts the five-bit grey
                    // in all three fields: 198 >> 3 = 24 gives 0x6318.
                    const uint16_t g = static_cast<uint16_t>((v >> 3) * 0x0421);
                    Store16(p, g);
                    Store16(p + 2, g);
                    break;
                }
                case kPixelFormat565: {
                    const uint16_t g = static_cast<uint16_t>((v >> 3) << 11 | (v >> 2) << 5 | (v >> 3));
                    Store16(p, g);
                    Store16(p + 2, g);
                    break;
                }
                case kPixelFormat8888:
                    Store32(p, v * 0x010101u);
                    Store32(p + 4, v * 0x010101u);
                    break;
                // Six bytes are two 24-bit pixels, all set to the same grey.
                default: std::memset(p, static_cast<int>(v), 6); break;
            }
        }
    }
}

namespace {

// max serves as mask and as ceiling, so it must be a run of ones such as 31 or 63. A field of 28
// plus 5 stops at 31 and does not carry into its neighbour.
inline uint32_t AddField(uint32_t v, uint32_t shift, uint32_t max, uint32_t add) {
    return std::min(((v >> shift) & max) + add, max);
}

}  // namespace

void AddBrightness(const ImageView& dst, const ImageView& src, int level) {
    // The level keeps its low 8 bits alone: −1 acts as 255 and 256 as 0, so the function can
    // brighten but not darken.
    const uint32_t l = static_cast<uint8_t>(level);
    // The destination's size drives the loops, so the source must be at least as large. Each pixel
    // is read before it is written, so both may be the same image.
    const int w = dst.width;
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.Row(y);
        const uint8_t* s = src.Row(y);
        switch (dst.format) {
            case kPixelFormat555:
                for (int i = 0; i < w; ++i) {
                    const uint32_t v = Load16(s + 2 * i);
                    Store16(d + 2 * i, static_cast<uint16_t>(AddField(v, 10, 31, l >> 3) << 10 |
                                                             AddField(v, 5, 31, l >> 3) << 5 | AddField(v, 0, 31, l >> 3)));
                }
                break;
            case kPixelFormat565:
                for (int i = 0; i < w; ++i) {
                    const uint32_t v = Load16(s + 2 * i);
                    // The level is scaled to the width of each field: 100 adds 12 to red and blue
                    // and 25 to green.
                    Store16(d + 2 * i, static_cast<uint16_t>(AddField(v, 11, 31, l >> 3) << 11 |
                                                             AddField(v, 5, 63, l >> 2) << 5 | AddField(v, 0, 31, l >> 3)));
                }
                break;
            case kPixelFormatGdi:
            case kPixelFormat888:
            case kPixelFormat8888: {
                const int n = w * BytesPerPixel(dst.format);
                // Stops at 255, so 200 plus 100 does not wrap to 44. In 8888 the fourth byte is
                // raised like the colours.
                for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::min<uint32_t>(s[i] + l, 255));
                break;
            }
            default: return;
        }
    }
}

}  // namespace blit
