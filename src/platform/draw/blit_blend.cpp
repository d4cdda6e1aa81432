// Cross-fade, mask blend, the three tints and the screen blend, for surfaces
// of every layout and for the 24-bit images of GDI mode.
#include <emmintrin.h>

#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "platform/draw/blit_helpers.h"

namespace {

using BlendTables::Complement;
using BlendTables::Product;
using fx::Fields;

// Blends images into one another or toward a colour, one row at a time, for 16-, 24- and 32-bit
// pixels. The CDIB and CDirectDrawSurface methods at the end get views of their images, from
// DibView or by locking, and hand them to shared functions that clip or compare sizes before the
// row loops run. The row loops trust those checks and take the pixel layout from the destination
// alone. In the cross-fade and the mask blend the mmx flag picks the rounding as well as the
// speed, so moving a group boundary changes output bytes. The all-zero rectangle declared here has
// right equal to left, which callers read as no area.
constexpr RECT kNothing{0, 0, 0, 0};

// Right and bottom are exclusive: clipDx 10 with clipWidth 5 gives left 10 and right 15.
RECT ClippedRect(const BltRect& r) { return RECT{r.clipDx, r.clipDy, r.clipDx + r.clipWidth, r.clipDy + r.clipHeight}; }

// The grouped form rounds down by 256 with weights that sum to 255.
inline uint8_t GroupMix(int a, int b, int weight) {
    // Even equal inputs can lose one: a = b = 200 gives 200 × 255 = 51000, and 51000 >> 8 is 199.
    // At weight 255 a white b comes out as 65025 >> 8 = 254, which is why a full cross-fade copies
    // its groups instead of calling this.
    return static_cast<uint8_t>((a * (255 - weight) + b * weight) >> 8);
}

// GroupMix in 16-bit lanes: the sum stays below 65536, so it is exact.
inline __m128i GroupMixLanes(__m128i a, __m128i b, __m128i weight) {
    // The weights of a lane have to be 0 to 255, or this subtraction wraps.
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), weight);
    // The shift has to be the logical one: sums run up to 65025, and an arithmetic shift would
    // treat those above 32767 as negative.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, inverse), _mm_mullo_epi16(b, weight)), 8);
}

// GroupMix of n bytes, by one weight or (weights not null) each by its own.
void GroupMixRun(uint8_t* d, const uint8_t* a, const uint8_t* b, int weight, const uint8_t* weights, int n) {
    // Each block is loaded in full before it is stored, so d may be the same pointer as a or b. A
    // d lying a few bytes ahead of a source would feed written bytes back in.
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i wlo = w, whi = w;
        // The mask bytes are widened in the same low and high order as the pixels, so lane k of
        // each half holds the weight of its own byte.
        if (weights) {
            const __m128i vw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
            wlo = _mm_unpacklo_epi8(vw, zero);
            whi = _mm_unpackhi_epi8(vw, zero);
        }
        const __m128i lo = GroupMixLanes(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), wlo);
        const __m128i hi = GroupMixLanes(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), whi);
        // The mixed values are at most 254, so the saturating pack just narrows them and puts the
        // two halves back in their original byte order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
    // The leftover bytes use the same formula, so where the 16-byte blocks stop has no effect on
    // the result.
    for (; i < n; ++i) d[i] = GroupMix(a[i], b[i], weights ? weights[i] : weight);
}

// floor((A × wa + B × wb) / 256) on each field; wa + wb = 256, so no field
// can carry into the next.
inline uint16_t MixFields(bool is565, uint16_t a, uint16_t b, int wa, int wb) {
    // The fields are mixed as separate integers. With wa = 192 and wb = 64, a red of 10 moving
    // toward 31 gives (1920 + 1984) >> 8 = 15.
    const Fields fa = fx::Split(is565, a);
    const Fields fb = fx::Split(is565, b);
    return fx::Join(is565, {(fa.r * wa + fb.r * wb) >> 8, (fa.g * wa + fb.g * wb) >> 8, (fa.b * wa + fb.b * wb) >> 8});
}

// Weight 0 stays 0; 1..255 become 2..256, so 255 reaches the source exactly.
inline int WideWeight(int v) { return v != 0 ? v + 1 : 0; }

// One weight's column of both tables, hoisted for a whole blit.
struct TableColumn {
    uint8_t product[256];
    uint8_t complement[256];
    // The weight indexes the tables directly and must be 0 to 255; callers pass it through
    // ClampByte first. The tables are indexed by value and then weight, so one weight's entries
    // lie apart in memory, and copying them here puts them side by side for the inner loops.
    explicit TableColumn(int weight) {
        for (int v = 0; v < 256; ++v) {
            product[v] = Product[v][weight];
            complement[v] = Complement[v][weight];
        }
    }
    // Moves a toward b by the weight.
    uint8_t Mix(uint8_t a, uint8_t b) const { return static_cast<uint8_t>(product[b] + complement[a]); }
};

// ---- cross-fade -------------------------------------------------------------

void CrossFadeRows(const ImageView& dst, const ImageView& a, const ImageView& b, const BltRect& r, int rate, bool mmx) {
    // A is read at the destination's coordinates and B at the source's, which matches the bounds
    // that ClipCrossFade applies.
    const int bpp = BytesPerPixel(dst.format);
    const TableColumn table(rate);
    for (int j = 0; j < r.clipHeight; ++j) {
        uint8_t* d = dst.At(r.clipDx, r.clipDy + j);
        const uint8_t* pa = a.At(r.clipDx, r.clipDy + j);
        const uint8_t* pb = b.At(r.clipSx, r.clipSy + j);
        if (bpp == 2) {
            const bool is565 = dst.format == kPixelFormat565;
            const int n = r.clipWidth;
            // Whole groups of four pixels and the rest of the row use different weights. In a row
            // of 10 pixels the first 8 take 256 − rate and rate, the last 2 take 255 − rate and
            // rate + 1. For a field going from 0 toward 2 at rate 127 that is 254 >> 8 = 0 in a
            // group but 256 >> 8 = 1 in the tail. Without mmx the whole row follows the tail's
            // rule.
            const int grouped = mmx ? n & ~3 : 0;
            for (int i = 0; i < grouped; ++i) {
                blit::Store16(d + 2 * i,
                              MixFields(is565, blit::Load16(pa + 2 * i), blit::Load16(pb + 2 * i), 256 - rate, rate));
            }
            for (int i = grouped; i < n; ++i) {
                blit::Store16(d + 2 * i, MixFields(is565, blit::Load16(pa + 2 * i), blit::Load16(pb + 2 * i),
                                                   255 - rate, rate + 1));
            }
            continue;
        }
        const int n = r.clipWidth * bpp;
        // Groups are counted in bytes, so a boundary can fall inside a 24-bit pixel: a row of 5
        // such pixels is 15 bytes, 8 grouped and 7 left for the tables.
        const int grouped = mmx ? n & ~7 : 0;
        // Groups whose rate bytes are all 0 or all 255 are left or copied.
        if (rate == 255) {
            // GroupMixRun would darken the picture slightly at this rate, so the bytes are moved
            // as they are. memmove also copes with B sharing memory with the destination.
            std::memmove(d, pb, static_cast<size_t>(grouped));
        } else if (rate != 0) {
            GroupMixRun(d, pa, pb, rate, nullptr, grouped);
        }
        // Without mmx grouped is 0 and this loop handles the full row through the tables.
        for (int i = grouped; i < n; ++i) d[i] = table.Mix(pa[i], pb[i]);
    }
}

// The clip of a cross-fade: the rectangle lands in this image and in A at
// the same coordinates, and comes from B.
bool ClipCrossFade(BltRect& r, const ImageView& dst, const ImageView& a, const ImageView& b, int dx, int dy, int w,
                   int h, int sx, int sy) {
    // The rectangle must fit both images that share its coordinates, hence the smaller of each
    // size: a destination 640 wide with an A 320 wide is clipped at 320.
    r = BltRect::ForBlt(dx, dy, w, h, std::min(dst.width, a.width), std::min(dst.height, a.height), sx, sy, b.width,
                        b.height);
    return BltRect::ClipBlt(r) != 0;
}

// ---- mask blend ---------------------------------------------------------------

// The grouped rule for 8888, whose rows are whole 8-byte groups but for an
// odd last pixel: each mask byte serves the four bytes of its pixel, repeated
// in the lanes here.
void MaskBlendRows32(const ImageView& dst, const ImageView& a, const ImageView& b, const uint8_t* mask) {
    // The mask has no stride of its own: row y starts at y × width. A row of 7 pixels has 4 done
    // in the vector loop, 2 by the scalar group rule and the last one by the tables.
    const int w = dst.width;
    const int pairs = w & ~1;
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.Row(y);
        const uint8_t* pa = a.Row(y);
        const uint8_t* pb = b.Row(y);
        const uint8_t* m = mask + static_cast<size_t>(y) * w;
        int x = 0;
        for (; x + 4 <= pairs; x += 4) {
            uint32_t four;
            // Copies exactly the four mask bytes in use, so the last row does not read past the
            // end of the mask.
            std::memcpy(&four, m + x, 4);
            const __m128i m8 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
            // Lanes m0 m0 m1 m1 m2 m2 m3 m3, then each pair of lanes twice.
            const __m128i twice = _mm_unpacklo_epi16(m8, m8);
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 4 * x));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 4 * x));
            // Doubling the 32-bit pairs gives m0 four times and then m1 four times, which lines up
            // with the eight bytes of pixels 0 and 1. The high half does the same for pixels 2 and
            // 3.
            const __m128i lo = GroupMixLanes(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero),
                                             _mm_unpacklo_epi32(twice, twice));
            const __m128i hi = GroupMixLanes(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero),
                                             _mm_unpackhi_epi32(twice, twice));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_packus_epi16(lo, hi));
        }
        for (; x < pairs; ++x)
            for (int k = 0; k < 4; ++k) d[4 * x + k] = GroupMix(pa[4 * x + k], pb[4 * x + k], m[x]);
        // Runs once when the width is odd and not at all otherwise. That pixel does not fill an
        // 8-byte group, so it takes the table rounding.
        for (; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
                const int i = 4 * x + k;
                d[i] = static_cast<uint8_t>(Product[pb[i]][m[x]] + Complement[pa[i]][m[x]]);
            }
    }
}

// A × (1 − m) + B × m per pixel with one mask byte per pixel, rows of width
// bytes. False when the row buffer cannot be had.
bool MaskBlendRows(const ImageView& dst, const ImageView& a, const ImageView& b, const uint8_t* mask, bool mmx) {
    // The caller must already have made sure that the three images have one size and that the mask
    // holds width × height bytes; MaskBlendChecked does this.
    const int bpp = BytesPerPixel(dst.format);
    const int w = dst.width;
    if (bpp == 2) {
        // Both paths share one formula; the grouping changes nothing.
        const bool is565 = dst.format == kPixelFormat565;
        for (int y = 0; y < dst.height; ++y) {
            uint8_t* d = dst.Row(y);
            const uint8_t* pa = a.Row(y);
            const uint8_t* pb = b.Row(y);
            const uint8_t* m = mask + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                // Widening lets both ends come out exactly: mask 255 gives weights 0 and 256,
                // which is B's field, and mask 0 gives 256 and 0, which is A's.
                const int weight = WideWeight(m[x]);
                blit::Store16(d + 2 * x, MixFields(is565, blit::Load16(pa + 2 * x), blit::Load16(pb + 2 * x),
                                                   256 - weight, weight));
            }
        }
        return true;
    }
    const int n = w * bpp;
    if (mmx && bpp == 4) {
        MaskBlendRows32(dst, a, b, mask);
        return true;
    }
    std::unique_ptr<uint8_t[]> expanded;
    if (mmx) {
        // One row's worth of weights, reused for each row. It is allocated before the first row is
        // written, so a failure leaves the destination as it was.
        expanded.reset(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
        if (!expanded) return false;
    }
    // Surfaces group 8 bytes; the DIB of GDI mode groups 8 pixels.
    const int grouped = !mmx ? 0 : dst.format == kPixelFormatGdi ? (w / 8) * 24 : n & ~7;
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.Row(y);
        const uint8_t* pa = a.Row(y);
        const uint8_t* pb = b.Row(y);
        const uint8_t* m = mask + static_cast<size_t>(y) * w;
        if (!mmx) {
            for (int x = 0; x < w; ++x) {
                const int weight = m[x];
                // All bytes of the pixel are blended, including the fourth byte of an 8888 pixel.
                for (int k = 0; k < bpp; ++k) {
                    const int i = x * bpp + k;
                    d[i] = static_cast<uint8_t>(Product[pb[i]][weight] + Complement[pa[i]][weight]);
                }
            }
            continue;
        }
        uint8_t* e = expanded.get();
        // Three copies per pixel are enough, because the 2- and 4-byte layouts have returned by
        // now.
        for (int x = 0; x < w; ++x) e[3 * x] = e[3 * x + 1] = e[3 * x + 2] = m[x];
        // The single weight of 0 is ignored here, since a weights array is passed.
        GroupMixRun(d, pa, pb, 0, e, grouped);
        // With a width of 13 the row has 39 bytes. A GDI image groups 24 of them and leaves 15 to
        // the tables, while an 888 surface groups 32 and leaves 7.
        for (int i = grouped; i < n; ++i) d[i] = static_cast<uint8_t>(Product[pb[i]][e[i]] + Complement[pa[i]][e[i]]);
    }
    return true;
}

bool SameSize(const ImageView& p, const ImageView& q) { return p.width == q.width && p.height == q.height; }

// Returns 0 when blended and 1 when refused. Formats are not compared here: the surface methods
// test SameFormat before they call, and the DIB methods pass views that DibView filled.
int MaskBlendChecked(const ImageView& dst, const ImageView& a, const ImageView& b, std::span<const uint8_t> mask,
                     bool mmx) {
    if (!SameSize(dst, a) || !SameSize(dst, b)) return 1;
    // The product is formed in size_t so that large dimensions do not overflow int. A longer mask
    // is accepted and its extra bytes are ignored.
    if (mask.size() < static_cast<size_t>(dst.width) * static_cast<size_t>(dst.height)) return 1;
    return MaskBlendRows(dst, a, b, mask.data(), mmx) ? 0 : 1;
}

// ---- tints ----------------------------------------------------------------------

// Moves pixels toward a colour. The keyed copy (TintBlt) widens its weight as
// the alpha blits do; the in-place tints use the rate itself.
struct Tinter {
    PixelFormat format;
    int rate;
    // Used by the 16-bit layouts alone. At rate 255 the widened weight is 256 and lands on the
    // colour exactly; the unwidened 255 takes a field from 0 toward 31 as far as 7905 >> 8 = 30.
    int weight16;
    Fields colour16;
    // Blue, green, red: the order in which the bytes of a 24- or 32-bit pixel lie in memory, so
    // Apply can index pixel and colour alike.
    uint8_t colour24[3];
    TableColumn table;

    // Components are expected as 0 to 255 and so is the rate, which indexes the tables. The
    // callers mask the first and clamp the second.
    Tinter(PixelFormat f, int red, int green, int blue, int r, bool widen)
        : format(f),
          rate(r),
          weight16(widen ? WideWeight(r) : r),
          colour16(fx::Reduce(f == kPixelFormat565, red, green, blue)),
          colour24{static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red)},
          table(r) {}

    // Writes the tinted src pixel to d (they may be the same pixel).
    void Apply(uint8_t* d, const uint8_t* s) const {
        if (format == kPixelFormat555 || format == kPixelFormat565) {
            const bool is565 = format == kPixelFormat565;
            const Fields p = fx::Split(is565, blit::Load16(s));
            const int w = weight16;
            blit::Store16(
                d, fx::Join(is565, {(colour16.r * w + p.r * (256 - w)) >> 8, (colour16.g * w + p.g * (256 - w)) >> 8,
                                    (colour16.b * w + p.b * (256 - w)) >> 8}));
            return;
        }
        // Stops after three bytes, so the fourth byte of an 8888 pixel keeps its value unless the
        // caller sets it.
        for (int k = 0; k < 3; ++k) d[k] = table.Mix(s[k], colour24[k]);
    }
};

// There is no colour-key test here: key-coloured pixels inside the area are tinted like the
// others. The area must already lie inside the image.
void TintArea(const ImageView& dst, int x0, int y0, int w, int h, const Tinter& tint) {
    const int bpp = BytesPerPixel(dst.format);
    for (int j = 0; j < h; ++j) {
        uint8_t* d = dst.At(x0, y0 + j);
        for (int i = 0; i < w; ++i, d += bpp) tint.Apply(d, d);
    }
}

// The key is looked for in the source, and a key pixel leaves the destination pixel as it was.
// Both images must share one layout, since the destination's pixel size steps both pointers.
void TintKeyedRows(const ImageView& dst, const ImageView& src, const BltRect& r, const Tinter& tint) {
    const int bpp = BytesPerPixel(dst.format);
    for (int j = 0; j < r.clipHeight; ++j) {
        uint8_t* d = dst.At(r.clipDx, r.clipDy + j);
        const uint8_t* s = src.At(r.clipSx, r.clipSy + j);
        for (int i = 0; i < r.clipWidth; ++i, d += bpp, s += bpp) {
            if (blit::IsKey(dst.format, s)) continue;
            // Apply does not write the fourth byte, so it is carried over from the source here.
            if (bpp == 4) d[3] = s[3];
            tint.Apply(d, s);
        }
    }
}

// The clipped rectangle that was drawn, all zero for none.
RECT TintBltChecked(const ImageView& dst, const ImageView& src, int dx, int dy, int w, int h, int sx, int sy, int red,
                    int green, int blue, int rate) {
    BltRect r = BltRect::ForBlt(dx, dy, w, h, dst.width, dst.height, sx, sy, src.width, src.height);
    if (!BltRect::ClipBlt(r)) return kNothing;
    // Colour components wrap while the rate is clamped: a red of 300 becomes 44, a rate of 300
    // becomes 255.
    TintKeyedRows(dst, src, r, Tinter(dst.format, red & 0xFF, green & 0xFF, blue & 0xFF, fx::ClampByte(rate), true));
    return ClippedRect(r);
}

// A rectangle wholly outside the image is not an error: nothing is tinted and the result is still
// 0.
int TintRectChecked(const ImageView& dst, int x, int y, int w, int h, int rate, int red, int green, int blue) {
    BltRect r = BltRect::ForFill(x, y, w, h, dst.width, dst.height);
    if (!BltRect::ClipBlt(r)) return 0;
    const Tinter tint(dst.format, red & 0xFF, green & 0xFF, blue & 0xFF, fx::ClampByte(rate), false);
    TintArea(dst, r.clipDx, r.clipDy, r.clipWidth, r.clipHeight, tint);
    return 0;
}

int TintChecked(const ImageView& dst, int rate, int red, int green, int blue) {
    const Tinter tint(dst.format, red & 0xFF, green & 0xFF, blue & 0xFF, fx::ClampByte(rate), false);
    // The area is the view's own size, so no clipping is needed.
    TintArea(dst, 0, 0, dst.width, dst.height, tint);
    return 0;
}

// ---- screen blend ---------------------------------------------------------------

// d + floor(s × (full − d) / (full + 1)): never past full, 0 leaves d.
inline int Screen(int d, int s, int full) { return d + (s * (full - d)) / (full + 1); }

// Screen of four 8888 pixels at a time, all four bytes as the plain loop
// does them (d + s (255 − d) / 256); keyed source pixels leave theirs.
// Returns the pixels done.
int Screen8888Row(uint8_t* d, const uint8_t* s, int n) {
    // The pixels that are left, at most three, belong to the caller's plain loop. Source and
    // destination must be different images, because each block of four is read before any of it is
    // written.
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i low24 = _mm_set1_epi32(0x00FFFFFF);
    const __m128i key = _mm_set1_epi32(static_cast<int>(ColorKey::k8888));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        // The top byte is masked off before the comparison, so a pixel counts as key whatever its
        // fourth byte holds.
        const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(sv, low24), key);
        const auto half = [&](__m128i dh, __m128i sh) {
            // The product is at most 65025 and fits the lane. The sum cannot pass 255: d = 100 and
            // s = 200 give 200 × 155 = 31000, 31000 >> 8 = 121, and so 221.
            return _mm_add_epi16(dh, _mm_srli_epi16(_mm_mullo_epi16(sh, _mm_sub_epi16(full, dh)), 8));
        };
        const __m128i lo = half(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero));
        const __m128i hi = half(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero));
        const __m128i out = _mm_packus_epi16(lo, hi);
        // Takes the old destination where the key mask is set and the screened value elsewhere.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i),
                         _mm_or_si128(_mm_and_si128(keyed, dv), _mm_andnot_si128(keyed, out)));
    }
    return i;
}

// Screen of sixteen 24-bit pixels (48 bytes) at a time by the same byte
// formula; the key's source pixels get their destination bytes back.
// Returns the pixels done.
int Screen24Row(uint8_t* d, const uint8_t* s, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    // The key's bytes (0, 255, 0) where each third of the block holds them.
    const __m128i p0 = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    const __m128i p1 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i p2 = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    const auto screen = [&](__m128i dv, __m128i sv) {
        const auto half = [&](__m128i dh, __m128i sh) {
            return _mm_add_epi16(dh, _mm_srli_epi16(_mm_mullo_epi16(sh, _mm_sub_epi16(full, dh)), 8));
        };
        return _mm_packus_epi16(half(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero)),
                                half(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero)));
    };
    int i = 0;
    for (; i + 16 <= n; i += 16, d += 48, s += 48) {
        __m128i sv[3], dv[3];
        for (int k = 0; k < 3; ++k) {
            sv[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
            dv[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * k));
        }
        // Bit i is set when source byte i equals the key's byte for that position. The three
        // 16-bit masks are joined so that a pixel split between two registers still has its three
        // bits side by side.
        const uint64_t bits = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sv[0], p0))) |
                              static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sv[1], p1))) << 16 |
                              static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sv[2], p2))) << 32;
        // Bit 3k is set when all three bytes of pixel k are the key's.
        const uint64_t keys = bits & (bits >> 1) & (bits >> 2) & 0x249249249249ull;
        uint8_t before[48];
        // The stores below overwrite key pixels too, so their old bytes are saved first, and just
        // when the block contains a key pixel.
        if (keys != 0) std::memcpy(before, d, 48);
        for (int k = 0; k < 3; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), screen(dv[k], sv[k]));
        // Clearing the lowest set bit visits each key pixel once. The bit's index is also the
        // pixel's byte offset: pixel 5 sets bit 15, and bytes 15 to 17 are restored.
        for (uint64_t rest = keys; rest != 0; rest &= rest - 1) {
            const int at = std::countr_zero(rest);
            std::memcpy(d + at, before + at, 3);
        }
    }
    return i;
}

void ScreenRows(const ImageView& dst, const ImageView& src, const BltRect& r) {
    const int bpp = BytesPerPixel(dst.format);
    const bool is565 = dst.format == kPixelFormat565;
    // Green has six bits in 565 and five in 555, and Screen divides by one more than this. In a
    // five-bit field d = 10 and s = 20 give 10 + 420 / 32 = 23.
    const int greenFull = is565 ? 63 : 31;
    for (int j = 0; j < r.clipHeight; ++j) {
        uint8_t* d = dst.At(r.clipDx, r.clipDy + j);
        const uint8_t* s = src.At(r.clipSx, r.clipSy + j);
        // Kept outside the vector calls so that the plain loop carries on where they stopped; when
        // neither applies it starts at 0 and does the whole row.
        int i = 0;
        // A picture laid over itself takes the plain loop, which reads what it has just written.
        if (dst.format == kPixelFormat8888 && src.bits != dst.bits) {
            i = Screen8888Row(d, s, r.clipWidth);
            d += static_cast<size_t>(i) * 4;
            s += static_cast<size_t>(i) * 4;
        } else if ((dst.format == kPixelFormatGdi || dst.format == kPixelFormat888) && src.bits != dst.bits) {
            i = Screen24Row(d, s, r.clipWidth);
            d += static_cast<size_t>(i) * 3;
            s += static_cast<size_t>(i) * 3;
        }
        for (; i < r.clipWidth; ++i, d += bpp, s += bpp) {
            if (blit::IsKey(dst.format, s)) continue;
            if (bpp == 2) {
                const Fields fd = fx::Split(is565, blit::Load16(d));
                const Fields fs = fx::Split(is565, blit::Load16(s));
                blit::Store16(d, fx::Join(is565, {Screen(fd.r, fs.r, 31), Screen(fd.g, fs.g, greenFull),
                                                  Screen(fd.b, fs.b, 31)}));
                continue;
            }
            for (int k = 0; k < bpp; ++k) d[k] = static_cast<uint8_t>(Screen(d[k], s[k], 255));
        }
    }
}

// Returns 0 when drawn and 3 when clipping leaves nothing. The callers use 1 for an unusable
// destination and 2 for an unusable source, so the codes stay distinct.
int ScreenChecked(const ImageView& dst, const ImageView& src, int dx, int dy, int w, int h, int sx, int sy) {
    BltRect r = BltRect::ForBlt(dx, dy, w, h, dst.width, dst.height, sx, sy, src.width, src.height);
    if (!BltRect::ClipBlt(r)) return 3;
    ScreenRows(dst, src, r);
    return 0;
}

}  // namespace

// ---- CDIB (GDI mode) -----------------------------------------------------------

RECT CDIB::CrossFadeBlt(CDIB* a, int dx, int dy, int w, int h, CDIB* b, int sx, int sy, int rate) {
    ImageView d{}, va{}, vb{};
    if (!a || !b || !DibView(d) || !a->DibView(va) || !b->DibView(vb)) return kNothing;
    BltRect r;
    if (!ClipCrossFade(r, d, va, vb, dx, dy, w, h, sx, sy)) return kNothing;
    // The rates 0 and 255 reach CrossFadeRows in this mode, whereas the surface version deals with
    // both before it gets that far.
    CrossFadeRows(d, va, vb, r, fx::ClampByte(rate), IsMmxAvailable() != 0);
    return ClippedRect(r);
}

int CDIB::MaskBlend(CDIB* a, CDIB* b, std::span<const uint8_t> mask) {
    ImageView d{}, va{}, vb{};
    if (!a || !b || !DibView(d) || !a->DibView(va) || !b->DibView(vb)) return 1;
    return MaskBlendChecked(d, va, vb, mask, IsMmxAvailable() != 0);
}

// Gives the caller no result: a missing source or view simply draws nothing, and the changed
// rectangle is dropped.
void CDIB::TintBlt(int dx, int dy, int w, int h, CDIB* source, int sx, int sy, int red, int green, int blue, int rate) {
    ImageView d{}, s{};
    if (!source || !DibView(d) || !source->DibView(s)) return;
    TintBltChecked(d, s, dx, dy, w, h, sx, sy, red, green, blue, rate);
}

int CDIB::Tint(int rate, int red, int green, int blue) {
    ImageView d{};
    if (!DibView(d)) return 1;
    return TintChecked(d, rate, red, green, blue);
}

int CDIB::TintRect(int x, int y, int w, int h, int rate, int red, int green, int blue) {
    ImageView d{};
    if (!DibView(d)) return 1;
    return TintRectChecked(d, x, y, w, h, rate, red, green, blue);
}

// The destination is tested first, so 1 is returned when both images are unusable.
int CDIB::ScreenBlt(int dx, int dy, int w, int h, CDIB* source, int sx, int sy) {
    ImageView d{}, s{};
    if (!DibView(d)) return 1;
    if (!source || !source->DibView(s)) return 2;
    return ScreenChecked(d, s, dx, dy, w, h, sx, sy);
}

// ---- surfaces ---------------------------------------------------------------------

RECT CDirectDrawSurface::CrossFadeBlt(CDirectDrawSurface* a, int dx, int dy, int w, int h, CDirectDrawSurface* b,
                                      int sx, int sy, int rate) {
    // The row loops read A and B with the destination's pixel size and fields, so a surface of
    // another format must be turned away here.
    if (!a || !b || !SameFormat(a) || !SameFormat(b)) return kNothing;
    if (m_nPixelFormat == kPixelFormatGdi) {
        const RECT changed = CDIB::CrossFadeBlt(a, dx, dy, w, h, b, sx, sy, rate);
        // The DIB version knows nothing of dirty rectangles, so its result is recorded here,
        // unless it is the empty rectangle.
        if (changed.right > changed.left) AddDirtyRect(changed.left, changed.top, changed.right, changed.bottom);
        return changed;
    }
    rate = fx::ClampByte(rate);
    if (rate == 0) return kNothing;
    // The ends of the range need no mixing: 0 returns with nothing written, and 255 becomes a
    // plain Blt from B with kNothing as the result. Rates 1 to 254 go on to the locks.
    if (rate == 255) {
        Blt(dx, dy, w, h, b, sx, sy, 0);
        return kNothing;
    }
    ImageView d{}, va{}, vb{};
    fx::Unlocker held;
    // Each lock is recorded as soon as it is taken. If a later one fails, the destructor of held
    // unlocks those already taken.
    if (!held.Add(this, LockView(d)) || !held.Add(a, a->LockView(va)) || !held.Add(b, b->LockView(vb))) {
        return kNothing;
    }
    BltRect r;
    if (!ClipCrossFade(r, d, va, vb, dx, dy, w, h, sx, sy)) return kNothing;
    CrossFadeRows(d, va, vb, r, rate, IsMmxAvailable() != 0);
    const RECT changed = ClippedRect(r);
    AddDirtyRect(changed.left, changed.top, changed.right, changed.bottom);
    return changed;
}

int CDirectDrawSurface::MaskBlend(CDirectDrawSurface* a, CDirectDrawSurface* b, std::span<const uint8_t> mask) {
    if (!a || !b || !SameFormat(a) || !SameFormat(b)) return 1;
    // Starts as failure, so a lock that cannot be had falls through to the return as 1.
    int r = 1;
    if (m_nPixelFormat == kPixelFormatGdi) {
        r = CDIB::MaskBlend(a, b, mask);
    } else {
        ImageView d{}, va{}, vb{};
        fx::Unlocker held;
        if (held.Add(this, LockView(d)) && held.Add(a, a->LockView(va)) && held.Add(b, b->LockView(vb))) {
            r = MaskBlendChecked(d, va, vb, mask, IsMmxAvailable() != 0);
        }
    }
    // The blend writes the full image, so all of it is marked, but not when it failed.
    if (r == 0) AddDirtyRect(0, 0, GetWidth(), GetHeight());
    return r;
}

void CDirectDrawSurface::TintBlt(int dx, int dy, int w, int h, CDirectDrawSurface* source, int sx, int sy, int red,
                                 int green, int blue, int rate) {
    if (!source || !SameFormat(source)) return;
    ImageView d{}, s{};
    fx::Unlocker held;
    if (!held.Add(this, LockView(d)) || !held.Add(source, source->LockView(s))) return;
    // Format 0 views are the DIB's own, so this is the DIB twin's work; the
    // surface adds what it changed to its dirty rectangle in both modes.
    const RECT changed = TintBltChecked(d, s, dx, dy, w, h, sx, sy, red, green, blue, rate);
    if (changed.right > changed.left) AddDirtyRect(changed.left, changed.top, changed.right, changed.bottom);
}

int CDirectDrawSurface::Tint(int rate, int red, int green, int blue) {
    // The qualified name selects the base class version; an unqualified call would come straight
    // back to this method.
    if (m_nPixelFormat == kPixelFormatGdi) return CDIB::Tint(rate, red, green, blue);
    ImageView d{};
    fx::Unlocker held;
    if (!held.Add(this, LockView(d))) return 1;
    return TintChecked(d, rate, red, green, blue);
}

int CDirectDrawSurface::TintRect(int x, int y, int w, int h, int rate, int red, int green, int blue) {
    if (m_nPixelFormat == kPixelFormatGdi) return CDIB::TintRect(x, y, w, h, rate, red, green, blue);
    ImageView d{};
    fx::Unlocker held;
    if (!held.Add(this, LockView(d))) return 1;
    return TintRectChecked(d, x, y, w, h, rate, red, green, blue);
}

int CDirectDrawSurface::ScreenBlt(int dx, int dy, int w, int h, CDirectDrawSurface* source, int sx, int sy) {
    // A GDI surface whose source is null or of another format does not return here. It falls
    // through to the locks, so that it ends with code 1 or 2 like the other layouts.
    if (m_nPixelFormat == kPixelFormatGdi && source && SameFormat(source)) {
        return CDIB::ScreenBlt(dx, dy, w, h, source, sx, sy);
    }
    ImageView d{}, s{};
    fx::Unlocker held;
    if (!held.Add(this, LockView(d))) return 1;
    // The destination is already locked and recorded at this point, so returning 2 still unlocks
    // it.
    if (!source || !SameFormat(source) || !held.Add(source, source->LockView(s))) return 2;
    return ScreenChecked(d, s, dx, dy, w, h, sx, sy);
}
