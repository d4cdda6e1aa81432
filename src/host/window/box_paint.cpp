/*
 * Turns a laid-out box and its current answering state into pixels, keeping nothing between calls.
 * PaintBox works from back to front: panel, strip and icon, then the box's own frame and title if
 * it has them, then the text lines, then the buttons. Shapes are written straight into the pixel
 * buffer through Canvas, while text goes through a device context laid over the same memory, so a
 * later step covers an earlier one whichever way it draws. The font and the reported cell height
 * come from one constant, which keeps the layout's line spacing in step with the glyphs drawn
 * here.
 */
#include "host/window/box_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/graphics/gdi.h"
#include "host/text/sj_literal.h"

namespace host {
namespace {

constexpr int kCellHeight = 16;

// A view of the caller's pixels, not an owner. The pitch counts pixels, not bytes, and may exceed
// the width.
struct Canvas {
    uint32_t* pixels;
    int pitch, width, height;

    void Fill(const BoxRect& r, uint32_t rgb) {
        const int l = std::max(r.left, 0), t = std::max(r.top, 0);
        const int rr = std::min(r.right, width), b = std::min(r.bottom, height);
        for (int y = t; y < b; ++y) std::fill(pixels + static_cast<ptrdiff_t>(y) * pitch + l,
                                              pixels + static_cast<ptrdiff_t>(y) * pitch + rr, rgb);
    }
    // A frame of the given thickness just inside the rectangle.
    void Frame(const BoxRect& r, int thickness, uint32_t rgb) {
        // Each turn draws a ring one pixel further in: thickness 2 on an 88 by 26 button leaves 84
        // by 22 of its face.
        for (int i = 0; i < thickness; ++i) {
            const BoxRect in{r.left + i, r.top + i, r.right - i, r.bottom - i};
            Fill({in.left, in.top, in.right, in.top + 1}, rgb);
            Fill({in.left, in.bottom - 1, in.right, in.bottom}, rgb);
            Fill({in.left, in.top, in.left + 1, in.bottom}, rgb);
            Fill({in.right - 1, in.top, in.right, in.bottom}, rgb);
        }
    }
};

uint32_t Mix(uint32_t a, uint32_t b, int weightOfB, int total) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // Half the total is added so that the division rounds to nearest. Mixing 0x0078D7 and
        // 0xF0F0F0 at 1 of 2 gives 0x78B4E4; in blue, (215 + 240 + 1) / 2 = 228. The total must
        // not be zero.
        out |= static_cast<uint32_t>((ca * (total - weightOfB) + cb * weightOfB + total / 2) / total) << shift;
    }
    return out;
}

// Shapes of the icons, in the icon's own units (0 to 32 across).
struct Point {
    float x, y;
};
bool InCircle(Point p, Point c, float r) { return (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) <= r * r; }
// Finds the point of the segment closest to p and tests the distance to it. Clamping t to the ends
// gives the stroke round caps. The ends must differ, or the squared length divided by is zero.
bool NearSegment(Point p, Point a, Point b, float r) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    float t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0f, 1.0f);
    return InCircle(p, Point{a.x + t * dx, a.y + t * dy}, r);
}
// The point is inside when it lies on the same side of all three edges. Accepting either sign
// makes the corners' winding irrelevant, and a point on an edge counts as inside.
bool InTriangle(Point p, Point a, Point b, Point c) {
    auto side = [](Point p, Point q, Point r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
    const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// The colour of one point of the icon, or the background when none covers it.
uint32_t IconColourAt(BoxIcon icon, Point p, uint32_t background) {
    switch (icon) {
        case BoxIcon::Information:
        case BoxIcon::Question:
            if (!InCircle(p, {16, 16}, 15.5f)) return background;
            if (icon == BoxIcon::Information &&
                (InCircle(p, {16, 9}, 2.2f) || NearSegment(p, {16, 14.5f}, {16, 23.5f}, 1.8f)))
                return 0xFFFFFF;
            return 0x0067C0;
        case BoxIcon::Error:
            if (!InCircle(p, {16, 16}, 15.5f)) return background;
            if (NearSegment(p, {11, 11}, {21, 21}, 1.7f) || NearSegment(p, {21, 11}, {11, 21}, 1.7f)) return 0xFFFFFF;
            return 0xD13438;
        case BoxIcon::Warning: {
            // A triangle with its corners rounded by a ring of segments.
            const Point a{16, 2.5f}, b{31, 29}, c{1, 29};
            // The filled triangle is slightly smaller than the ring but reaches under it: its base
            // at 28 is within 1.2 of the ring's line at 29, so no gap shows between them.
            const bool in = InTriangle(p, {16, 4.5f}, {29.5f, 28}, {2.5f, 28}) || NearSegment(p, a, b, 1.2f) ||
                            NearSegment(p, b, c, 1.2f) || NearSegment(p, c, a, 1.2f);
            if (!in) return background;
            if (InCircle(p, {16, 24}, 1.9f) || NearSegment(p, {16, 11.5f}, {16, 19}, 1.6f)) return 0x000000;
            return 0xFFB900;
        }
        case BoxIcon::NoIcon:
            break;
    }
    return background;
}

// Four by four samples a pixel: the edges come out smooth.
void PaintIcon(Canvas& c, BoxIcon icon, const BoxRect& at) {
    constexpr int kSamples = 4;
    // Maps pixels to the icon's 32 units. The width sets the scale for both axes, so the rectangle
    // should be square; the max avoids dividing by zero.
    const float scale = 32.0f / static_cast<float>(std::max(at.Width(), 1));
    for (int y = at.top; y < at.bottom; ++y) {
        for (int x = at.left; x < at.right; ++x) {
            if (x < 0 || y < 0 || x >= c.width || y >= c.height) continue;
            uint32_t& px = c.pixels[static_cast<ptrdiff_t>(y) * c.pitch + x];
            // Read before the pixel is overwritten, since samples outside the shape return it.
            // What lies behind the icon must therefore be painted first.
            const uint32_t background = px;
            int sum[3] = {0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of their cells: 0.125, 0.375, 0.625 and 0.875 of
                    // a pixel.
                    const Point p{(static_cast<float>(x - at.left) + (sx + 0.5f) / kSamples) * scale,
                                  (static_cast<float>(y - at.top) + (sy + 0.5f) / kSamples) * scale};
                    const uint32_t s = IconColourAt(icon, p, background);
                    sum[0] += (s >> 16) & 0xFF, sum[1] += (s >> 8) & 0xFF, sum[2] += s & 0xFF;
                }
            }
            constexpr int n = kSamples * kSamples;
            // Rounded average of the 16 samples: with 8 white and 8 of 0x0067C0, red is (8 * 255 +
            // 8) / 16 = 128.
            px = static_cast<uint32_t>((sum[0] + n / 2) / n) << 16 | static_cast<uint32_t>((sum[1] + n / 2) / n) << 8 |
                 static_cast<uint32_t>((sum[2] + n / 2) / n);
        }
    }
}

// A COLORREF keeps red in its low byte, the reverse of the pixels here; passing a colour
// unconverted would swap red and blue.
COLORREF ColorRef(uint32_t rgb) {
    return RGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
}

}  // namespace

HFONT CreateBoxFont() {
    LOGFONTA lf{};
    lf.lfHeight = kCellHeight;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    const std::string_view face = u8"ＭＳ Ｐゴシック"_sj;
    // The structure starts zeroed and the copy leaves at least its last byte alone, so the name
    // stays terminated.
    std::memcpy(lf.lfFaceName, face.data(), std::min(face.size(), sizeof lf.lfFaceName - 1));
    return CreateFontIndirect(lf);
}

int BoxFontCellHeight() { return kCellHeight; }

void PaintBox(uint32_t* pixels, int pitch, const BoxLayout& l, BoxIcon icon, const std::vector<BoxButton>& buttons,
              const BoxAnswering& state, HFONT font) {
    using C = BoxColours;
    Canvas c{pixels, pitch, l.width, l.height};
    const BoxRect& b = l.body;
    c.Fill({b.left, b.top, b.right, l.stripTop}, C::kPanel);
    c.Fill({b.left, l.stripTop, b.right, b.bottom}, C::kStrip);
    c.Fill({b.left, l.stripTop, b.right, l.stripTop + 1}, C::kStripEdge);
    if (icon != BoxIcon::NoIcon && !l.icon.Empty()) PaintIcon(c, icon, l.icon);

    // This takes its row length in bytes, hence four times the pitch.
    DeviceContext dc(reinterpret_cast<uint8_t*>(pixels), l.width, l.height, pitch * 4, PixelLayout::Bgrx32);
    if (l.framed) {
        c.Frame({0, 0, l.width, l.height}, BoxMetrics::kFrame, C::kAccent);
        c.Fill(l.title, C::kAccent);
        if (font) {
            const TextExtent e = GetTextExtent(font, l.titleText.data(), static_cast<int>(l.titleText.size()));
            TextOut(&dc, font, l.title.left + BoxMetrics::kMargin / 2, l.title.top + (l.title.Height() - e.cy) / 2,
                    l.titleText.data(), static_cast<int>(l.titleText.size()), ColorRef(C::kTitleText));
        }
    }
    if (font) {
        int y = l.textTop;
        for (const std::string& line : l.lines) {
            TextOut(&dc, font, l.textLeft, y, line.data(), static_cast<int>(line.size()), ColorRef(C::kText));
            y += l.lineStep;
        }
    }
    for (size_t i = 0; i < l.buttons.size() && i < buttons.size(); ++i) {
        const BoxRect& r = l.buttons[i];
        const int index = static_cast<int>(i);
        const bool pressed = state.Pressed() == index, hover = state.Hover() == index, focus = state.Focus() == index;
        // A press outranks the hover for the face. The border below ranks press, focus, then
        // hover, so a focused button under the pointer has the hover face inside a two-pixel
        // accent frame.
        c.Fill(r, pressed ? C::kPressedFace : hover ? C::kHoverFace : C::kFace);
        if (pressed)
            c.Frame(r, 1, C::kPressedBorder);
        else if (focus)
            c.Frame(r, 2, C::kAccent);
        else
            c.Frame(r, 1, hover ? C::kAccent : C::kBorder);
        // The frame's corners are rounded off by a pixel of the strip's colour
        // blended in.
        for (int corner = 0; corner < 4; ++corner) {
            // Bit 0 of the counter picks right over left, bit 1 bottom over top. The write below
            // is not clipped as Fill is, so button rectangles must lie inside the canvas.
            const int x = corner & 1 ? r.right - 1 : r.left, y = corner & 2 ? r.bottom - 1 : r.top;
            uint32_t& px = pixels[static_cast<ptrdiff_t>(y) * pitch + x];
            px = Mix(px, C::kStrip, 1, 2);
        }
        if (!font) continue;
        const std::string& label = buttons[i].label;
        const TextExtent e = GetTextExtent(font, label.data(), static_cast<int>(label.size()));
        const int tx = r.left + (r.Width() - e.cx) / 2, ty = r.top + (r.Height() - e.cy) / 2;
        TextOut(&dc, font, tx, ty, label.data(), static_cast<int>(label.size()), ColorRef(C::kText));
    }
}

}  // namespace host
