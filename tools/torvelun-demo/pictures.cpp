/*
 * Turns a picture recipe file into BMP files, one per recipe, in the order the recipes stand. A
 * recipe's head gives the name, size and depth; its steps are then looked up in a table that pairs
 * an argument pattern with a paint function, and painted one over another onto one canvas.
 * Finished canvases stay in a map for the length of the run, reached through a file-wide pointer,
 * so a later recipe can paste, outline or shrink an earlier one. Paint functions report trouble as
 * a plain message; the callers add the step's name and the recipe's place, and the first trouble
 * ends the run.
 */
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bmp_file.h"
#include "captions.h"
#include "recipe_file.h"

namespace demo {

namespace {

constexpr int64_t kMaxSide = 4096;
// Bounds the integer arguments of the steps, lengths and radii included. Sums such as x + w
// therefore stay within ±65536, and the casts to int after clipping cannot overflow.
constexpr int64_t kMaxCoordinate = 32768;

using Ints = std::vector<int64_t>;

// The pictures made so far, by name, for the steps that draw one picture
// into another; set while MakePictures runs.
const std::map<std::string, Canvas>* g_made = nullptr;

// The name must match the recipe's spelling exactly, letter case included. A picture enters the
// map only after its last step, so it cannot find itself here, and the source and target canvases
// are different objects.
const Canvas* Made(const std::string& name) {
    if (!g_made) return nullptr;
    const auto it = g_made->find(name);
    return it == g_made->end() ? nullptr : &it->second;
}

void Paint(Canvas& c, int x, int y, const Colour& k) { c.Put(x, y, k.b, k.g, k.r, k.a); }

// Step 0 gives a and step steps - 1 gives b exactly, hence the divisor steps - 1: from 0 to 255 in
// 4 steps the values are 0, 85, 170 and 255. A single step would divide by zero, so it takes a.
// Alpha is mixed like the colours.
Colour Mix(const Colour& a, const Colour& b, int64_t step, int64_t steps) {
    if (steps <= 1) return a;
    auto lerp = [&](uint8_t u, uint8_t v) {
        return static_cast<uint8_t>(std::lround(u + (static_cast<double>(v) - u) * step / (steps - 1)));
    };
    return {lerp(a.b, b.b), lerp(a.g, b.g), lerp(a.r, b.r), lerp(a.a, b.a)};
}

// The part of a rectangle inside the canvas, as half-open bounds.
struct Span {
    // x1 and y1 are one past the last pixel. A rectangle wholly off the canvas gives equal bounds,
    // so loops over the span do nothing.
    int x0, y0, x1, y1;
};
Span Clip(const Canvas& c, int64_t x, int64_t y, int64_t w, int64_t h) {
    // Both edges are clamped separately rather than the width: on a canvas 100 wide, x = -10 with
    // w = 30 gives 0 to 20, and x = 120 with w = 30 gives 100 to 100, which is empty.
    return {static_cast<int>(std::clamp<int64_t>(x, 0, c.width)), static_cast<int>(std::clamp<int64_t>(y, 0, c.height)),
            static_cast<int>(std::clamp<int64_t>(x + w, 0, c.width)),
            static_cast<int>(std::clamp<int64_t>(y + h, 0, c.height))};
}

void FillRect(Canvas& c, int64_t x, int64_t y, int64_t w, int64_t h, const Colour& k) {
    const Span s = Clip(c, x, y, w, h);
    for (int py = s.y0; py < s.y1; ++py)
        for (int px = s.x0; px < s.x1; ++px) Paint(c, px, py, k);
}

// Pixel centres inside the ellipse (x - cx)² / rx² + (y - cy)² / ry² ≤ 1.
void FillEllipse(Canvas& c, double cx, double cy, double rx, double ry, const Colour& k) {
    // Rounding the left edge down can lose almost a pixel on the right, so the box is made 2 wider
    // and higher than the diameter. The test on each pixel below decides the real shape.
    const Span s = Clip(c, static_cast<int64_t>(std::floor(cx - rx)), static_cast<int64_t>(std::floor(cy - ry)),
                        static_cast<int64_t>(std::ceil(2 * rx)) + 2, static_cast<int64_t>(std::ceil(2 * ry)) + 2);
    for (int py = s.y0; py < s.y1; ++py) {
        for (int px = s.x0; px < s.x1; ++px) {
            // The radii must not be 0; the steps that call this see to it. Whole-number centres
            // lie on a pixel corner: with cx = cy = 10 and both radii 2, columns 8 to 11 are
            // touched, pixel (8, 9) gives 0.5625 + 0.0625 and is painted, and the corner (8, 8)
            // gives 1.125 and is not.
            const double dx = (px + 0.5 - cx) / rx, dy = (py + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) Paint(c, px, py, k);
        }
    }
}

// Pixel centres inside the triangle or on its edges, either winding.
void FillTriangle(Canvas& c, const double (&x)[3], const double (&y)[3], const Colour& k) {
    const double minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
    const double minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
    const Span s =
        Clip(c, static_cast<int64_t>(std::floor(minX)), static_cast<int64_t>(std::floor(minY)),
             static_cast<int64_t>(std::ceil(maxX - minX)) + 2, static_cast<int64_t>(std::ceil(maxY - minY)) + 2);
    // The cross product of the edge from corner i to the next with the line from corner i to the
    // point: its sign tells the side of the edge, and 0 means on it. Inside, all three signs
    // agree, and which sign that is depends on the winding, so both are accepted.
    auto edge = [&](int i, double px, double py) {
        const int j = (i + 1) % 3;
        return (x[j] - x[i]) * (py - y[i]) - (y[j] - y[i]) * (px - x[i]);
    };
    for (int py = s.y0; py < s.y1; ++py) {
        for (int px = s.x0; px < s.x1; ++px) {
            const double e0 = edge(0, px + 0.5, py + 0.5), e1 = edge(1, px + 0.5, py + 0.5),
                         e2 = edge(2, px + 0.5, py + 0.5);
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) Paint(c, px, py, k);
        }
    }
}

// Steps check their own arguments beyond the pattern: a message, or null.
using StepFunction = const char* (*)(Canvas&, const StepArgs&);

const char* StepFill(Canvas& c, const StepArgs& a) {
    FillRect(c, 0, 0, c.width, c.height, a.colours[0]);
    return nullptr;
}

const char* StepRect(Canvas& c, const StepArgs& a) {
    const Ints& v = a.ints;
    if (v[2] < 0 || v[3] < 0) return "a width or height below 0";
    FillRect(c, v[0], v[1], v[2], v[3], a.colours[0]);
    return nullptr;
}

const char* StepFrame(Canvas& c, const StepArgs& a) {
    const Ints& v = a.ints;
    const int64_t x = v[0], y = v[1], w = v[2], h = v[3], t = v[4];
    if (w < 0 || h < 0) return "a width or height below 0";
    if (t < 1) return "a frame thickness below 1";
    const Colour& k = a.colours[0];
    // The bars grow inwards from the rectangle's border. A thickness above the height or width is
    // cut to it, so with h = 6 and t = 10 the top and bottom bars both start at y and are 6 high,
    // and nothing is painted outside the rectangle.
    FillRect(c, x, y, w, std::min(t, h), k);
    FillRect(c, x, y + h - std::min(t, h), w, std::min(t, h), k);
    FillRect(c, x, y, std::min(t, w), h, k);
    FillRect(c, x + w - std::min(t, w), y, std::min(t, w), h, k);
    return nullptr;
}

const char* Gradient(Canvas& c, const StepArgs& a, bool vertical) {
    const Ints& v = a.ints;
    if (v[2] < 0 || v[3] < 0) return "a width or height below 0";
    const int64_t steps = vertical ? v[3] : v[2];
    // The colour follows the position in the whole rectangle, not in its visible part, so a
    // gradient that starts off the canvas shows the colours it would have there. A length of 0
    // paints nothing.
    for (int64_t i = 0; i < steps; ++i) {
        const Colour k = Mix(a.colours[0], a.colours[1], i, steps);
        if (vertical)
            FillRect(c, v[0], v[1] + i, v[2], 1, k);
        else
            FillRect(c, v[0] + i, v[1], 1, v[3], k);
    }
    return nullptr;
}
const char* StepVGradient(Canvas& c, const StepArgs& a) { return Gradient(c, a, true); }
const char* StepHGradient(Canvas& c, const StepArgs& a) { return Gradient(c, a, false); }

const char* StepChecker(Canvas& c, const StepArgs& a) {
    const Ints& v = a.ints;
    if (v[2] < 0 || v[3] < 0) return "a width or height below 0";
    if (v[4] < 1) return "a checker cell below 1";
    // In a span that is not empty, px and py are at least X and Y, so the differences below are
    // not negative and the remainder is 0 or 1, a valid colour index. With a cell of 8, offset (9,
    // 3) gives 1 + 0, the second colour, and (9, 10) gives 1 + 1, the first.
    const Span s = Clip(c, v[0], v[1], v[2], v[3]);
    for (int py = s.y0; py < s.y1; ++py)
        for (int px = s.x0; px < s.x1; ++px) Paint(c, px, py, a.colours[((px - v[0]) / v[4] + (py - v[1]) / v[4]) % 2]);
    return nullptr;
}

const char* StepCircle(Canvas& c, const StepArgs& a) {
    const Ints& v = a.ints;
    if (v[2] < 1) return "a radius below 1";
    FillEllipse(c, static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]),
                static_cast<double>(v[2]), a.colours[0]);
    return nullptr;
}

const char* StepEllipse(Canvas& c, const StepArgs& a) {
    const Ints& v = a.ints;
    if (v[2] < 1 || v[3] < 1) return "a radius below 1";
    FillEllipse(c, static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]),
                static_cast<double>(v[3]), a.colours[0]);
    return nullptr;
}

const char* StepTriangle(Canvas& c, const StepArgs& a) {
    const Ints& v = a.ints;
    const double x[3] = {static_cast<double>(v[0]), static_cast<double>(v[2]), static_cast<double>(v[4])};
    const double y[3] = {static_cast<double>(v[1]), static_cast<double>(v[3]), static_cast<double>(v[5])};
    FillTriangle(c, x, y, a.colours[0]);
    return nullptr;
}

// A figure standing on BOTTOM, HEIGHT tall, centred on CX: a head, a neck,
// rounded shoulders and a body that widens toward the bottom.
const char* StepSilhouette(Canvas& c, const StepArgs& a) {
    const Ints& v = a.ints;
    // At 18 the unit r is 2, which still leaves a neck 1 pixel wide and 2 high after rounding.
    if (v[2] < 18) return "a height below 18";
    const double cx = static_cast<double>(v[0]), bottom = static_cast<double>(v[1]), h = static_cast<double>(v[2]);
    const double top = bottom - h, r = h / 9;
    const Colour& k = a.colours[0];
    // The parts overlap so that no gap shows between them. For a height of 180, r is 20 and,
    // measured from the top, the head covers 0 to 40, the neck 36 to 52, the shoulders 45 to 71,
    // and the body runs from 58 to the bottom.
    FillEllipse(c, cx, top + r, r * 0.85, r, k);
    FillRect(c, std::lround(cx - r * 0.3), std::lround(top + 1.8 * r), std::lround(r * 0.6), std::lround(r * 0.8), k);
    const double shoulders = top + 2.9 * r;
    FillEllipse(c, cx, shoulders, 1.9 * r, 0.65 * r, k);
    // The body is a trapezoid, 3.8 r wide at the shoulders and 5 r at the bottom, cut into two
    // triangles along the diagonal from the left shoulder to the bottom right corner.
    const double x[3] = {cx - 1.9 * r, cx + 1.9 * r, cx + 2.5 * r};
    const double y[3] = {shoulders, shoulders, bottom};
    FillTriangle(c, x, y, k);
    const double x2[3] = {cx - 1.9 * r, cx + 2.5 * r, cx - 2.5 * r};
    const double y2[3] = {shoulders, bottom, bottom};
    FillTriangle(c, x2, y2, k);
    return nullptr;
}

// The caption's words joined by single spaces; the message of a refused
// caption lives until the next one.
const char* Caption(Canvas& c, const StepArgs& a, CaptionAlign align) {
    // Static because the caller gets a bare pointer into it after this function returns. Draw
    // copies the text into its own error string straight away.
    static std::string problem;
    std::string text;
    for (const std::string& w : a.words) text += (text.empty() ? "" : " ") + w;
    const Ints& v = a.ints;
    if (!DrawCaption(c, {v[0], v[1], v[2], v[3]}, v[4], a.colours[0], text, align, problem)) return problem.c_str();
    return nullptr;
}
const char* StepText(Canvas& c, const StepArgs& a) { return Caption(c, a, CaptionAlign::Centre); }
const char* StepLText(Canvas& c, const StepArgs& a) { return Caption(c, a, CaptionAlign::Left); }

// An earlier picture laid over this one at X Y by its alpha.
const char* StepPaste(Canvas& c, const StepArgs& a) {
    const Canvas* from = Made(a.words[0]);
    if (!from) return "no picture of that name was made before this one";
    // Clipping a rectangle of the source's size keeps the source index in range as well: with X =
    // -5, canvas column 0 reads source column 5.
    const Span s = Clip(c, a.ints[0], a.ints[1], from->width, from->height);
    for (int py = s.y0; py < s.y1; ++py) {
        for (int px = s.x0; px < s.x1; ++px) {
            const size_t src = static_cast<size_t>(py - a.ints[1]) * from->width + static_cast<size_t>(px - a.ints[0]);
            const size_t dst = static_cast<size_t>(py) * c.width + px;
            const int k = from->alpha[src];
            // A shortcut only: with k = 0 the rounding below would give back the old values.
            if (k == 0) continue;
            for (int ch = 0; ch < 3; ++ch) {
                uint8_t& d = c.bgr[dst * 3 + ch];
                // Adding 127 before dividing by 255 rounds to the nearest value. With k = 128, 200
                // over 100 gives (25600 + 12700 + 127) / 255 = 150.
                d = static_cast<uint8_t>((from->bgr[src * 3 + ch] * k + d * (255 - k) + 127) / 255);
            }
            // What is covered adds to what still shows through, so the sum cannot pass 255: k =
            // 128 over an alpha of 128 gives 128 + 64 = 192.
            c.alpha[dst] = static_cast<uint8_t>(k + (c.alpha[dst] * (255 - k) + 127) / 255);
        }
    }
    return nullptr;
}

// The outline of an earlier picture (where its alpha is not 0), at X Y, in
// one colour: the shape of a figure for its mask.
const char* StepShape(Canvas& c, const StepArgs& a) {
    const Canvas* from = Made(a.words[0]);
    if (!from) return "no picture of that name was made before this one";
    const Span s = Clip(c, a.ints[0], a.ints[1], from->width, from->height);
    for (int py = s.y0; py < s.y1; ++py)
        for (int px = s.x0; px < s.x1; ++px) {
            const size_t src = static_cast<size_t>(py - a.ints[1]) * from->width + static_cast<size_t>(px - a.ints[0]);
            // Even the faintest alpha counts in full, so a soft edge in the source becomes a hard
            // one here.
            if (from->alpha[src] != 0) Paint(c, px, py, a.colours[0]);
        }
    return nullptr;
}

// An earlier picture shrunk (or grown) into the box X Y W H and laid over
// this one by its alpha: each pixel the mean of the source pixels it covers,
// their colours weighted by their alpha. A thumbnail, or a figure made small.
const char* StepThumb(Canvas& c, const StepArgs& a) {
    const Canvas* from = Made(a.words[0]);
    if (!from) return "no picture of that name was made before this one";
    const Ints& v = a.ints;
    if (v[2] < 1 || v[3] < 1) return "a width or height below 1";
    const Span s = Clip(c, v[0], v[1], v[2], v[3]);
    for (int py = s.y0; py < s.y1; ++py) {
        // The source rows that this row covers, from y0 up to but not including y1. Ten rows
        // shrunk to four split into 0-2, 2-5, 5-7 and 7-10, without gap or overlap. When growing,
        // the range can come out empty, and the max gives it one row, so source rows repeat: two
        // rows grown to five are read as 0, 0, 0, 1, 1.
        const int64_t y0 = (py - v[1]) * from->height / v[3], y1 = std::max(y0 + 1, (py - v[1] + 1) * from->height / v[3]);
        for (int px = s.x0; px < s.x1; ++px) {
            const int64_t x0 = (px - v[0]) * from->width / v[2], x1 = std::max(x0 + 1, (px - v[0] + 1) * from->width / v[2]);
            // 64 bits are needed: a source of 4096 by 4096 shrunk to one pixel can sum to about
            // 10^12.
            int64_t sum[3] = {}, weight = 0, n = 0;
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    const size_t i = static_cast<size_t>(y) * from->width + static_cast<size_t>(x);
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += from->bgr[i * 3 + ch] * from->alpha[i];
                    weight += from->alpha[i];
                    ++n;
                }
            // Without this, a wholly transparent patch would divide by zero below.
            if (weight == 0) continue;
            // The mean alpha counts transparent pixels too, while the colour is divided by the
            // alpha total and so ignores them. An opaque white pixel beside a transparent black
            // one gives white at alpha 127, not grey.
            const int k = static_cast<int>(weight / n);
            const size_t dst = static_cast<size_t>(py) * c.width + px;
            for (int ch = 0; ch < 3; ++ch) {
                uint8_t& d = c.bgr[dst * 3 + ch];
                d = static_cast<uint8_t>((sum[ch] / weight * k + d * (255 - k) + 127) / 255);
            }
            c.alpha[dst] = static_cast<uint8_t>(k + (c.alpha[dst] * (255 - k) + 127) / 255);
        }
    }
    return nullptr;
}

// Softens the box X Y W H, colour and alpha alike: three box blurs of radius
// R, which come close to a Gaussian; pixels outside the box are not read.
const char* StepBlur(Canvas& c, const StepArgs& a) {
    const Ints& v = a.ints;
    if (v[2] < 0 || v[3] < 0) return "a width or height below 0";
    if (v[4] < 1 || v[4] > 64) return "a radius outside 1 to 64";
    const Span s = Clip(c, v[0], v[1], v[2], v[3]);
    const int w = s.x1 - s.x0, h = s.y1 - s.y0, r = static_cast<int>(v[4]);
    if (w <= 0 || h <= 0) return nullptr;
    // Holds one channel of the box at a time. Since a pass writes its results back into the plane,
    // line keeps a copy of the old values, which the moving window still has to subtract.
    std::vector<int> plane(static_cast<size_t>(w) * h), line;
    auto pass = [&](bool across) {
        const int lines = across ? h : w, length = across ? w : h;
        line.assign(static_cast<size_t>(length), 0);
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> int& {
                return across ? plane[static_cast<size_t>(l) * w + i] : plane[static_cast<size_t>(i) * w + l];
            };
            for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = at(i);
            int64_t sum = 0;
            int n = 0;
            for (int i = -r; i <= r; ++i)
                if (i >= 0 && i < length) sum += line[static_cast<size_t>(i)], ++n;
            for (int i = 0; i < length; ++i) {
                at(i) = static_cast<int>((sum + n / 2) / n);
                // Moves the window on by one for the next i, so the cost per pixel does not grow
                // with the radius. The sum and n must change together, under the same test.
                const int out = i - r, in = i + r + 1;
                if (out >= 0) sum -= line[static_cast<size_t>(out)], --n;
                if (in < length) sum += line[static_cast<size_t>(in)], ++n;
            }
        }
    };
    // Channels 0 to 2 are blue, green and red, and 3 is alpha; they are blurred independently, so
    // colour is not weighted by alpha here.
    for (int ch = 0; ch < 4; ++ch) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(s.y0 + y) * c.width + static_cast<size_t>(s.x0 + x);
                plane[static_cast<size_t>(y) * w + x] = ch < 3 ? c.bgr[i * 3 + ch] : c.alpha[i];
            }
        // A pass along the rows followed by one down the columns equals a square box blur, apart
        // from rounding.
        for (int k = 0; k < 3; ++k) pass(true), pass(false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(s.y0 + y) * c.width + static_cast<size_t>(s.x0 + x);
                // The cast loses nothing, as a rounded mean of bytes stays within 0 to 255.
                const uint8_t value = static_cast<uint8_t>(plane[static_cast<size_t>(y) * w + x]);
                if (ch < 3)
                    c.bgr[i * 3 + ch] = value;
                else
                    c.alpha[i] = value;
            }
    }
    return nullptr;
}

// Ties the form that a step's words are parsed by to the function that paints it.
struct StepKind {
    StepForm form;
    StepFunction paint;
};

// In the patterns, i stands for a whole number, c for a colour and w for a word. The paint
// functions index ints, colours and words separately, without checking the counts: in "wii" X is
// ints[0], although it is the second argument. A pattern and its function must therefore change
// together.
constexpr StepKind kSteps[] = {
    {{"fill", "c", "COLOUR"}, StepFill},
    {{"rect", "iiiic", "X Y W H COLOUR"}, StepRect},
    {{"frame", "iiiiic", "X Y W H THICKNESS COLOUR"}, StepFrame},
    {{"vgradient", "iiiicc", "X Y W H TOP BOTTOM"}, StepVGradient},
    {{"hgradient", "iiiicc", "X Y W H LEFT RIGHT"}, StepHGradient},
    {{"checker", "iiiiicc", "X Y W H CELL COLOUR1 COLOUR2"}, StepChecker},
    {{"circle", "iiic", "CX CY R COLOUR"}, StepCircle},
    {{"ellipse", "iiiic", "CX CY RX RY COLOUR"}, StepEllipse},
    {{"triangle", "iiiiiic", "X1 Y1 X2 Y2 X3 Y3 COLOUR"}, StepTriangle},
    {{"silhouette", "iiic", "CX BOTTOM HEIGHT COLOUR"}, StepSilhouette},
    {{"text", "iiiiicw+", "X Y W H SIZE COLOUR CAPTION"}, StepText},
    {{"ltext", "iiiiicw+", "X Y W H SIZE COLOUR CAPTION"}, StepLText},
    {{"paste", "wii", "PICTURE X Y"}, StepPaste},
    {{"shape", "wiic", "PICTURE X Y COLOUR"}, StepShape},
    {{"thumb", "wiiii", "PICTURE X Y W H"}, StepThumb},
    {{"blur", "iiiii", "X Y W H RADIUS"}, StepBlur},
};

// The range is tested on the 64-bit value before the cast, and out is left alone on failure.
bool ParseSide(const std::string& word, int& out) {
    int64_t v;
    if (!ParseInt(word, v) || v < 1 || v > kMaxSide) return false;
    out = static_cast<int>(v);
    return true;
}

bool HasBmpExtension(const std::string& name) {
    // Asks for at least one character before the extension: "a.bmp" passes, ".bmp" alone does not.
    if (name.size() < 5) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; });
    return ext == ".bmp";
}

// Sets file and drawn only on success. The message in error does not say where the recipe stands;
// MakePictures adds that.
bool Draw(const Recipe& recipe, std::vector<uint8_t>& file, Canvas& drawn, std::string& error) {
    const std::vector<std::string>& head = recipe.head;
    if (head.size() != 4) {
        error = "a picture line starts: NAME WIDTH HEIGHT 24|24+alpha|32";
        return false;
    }
    if (!CheckEntryName(head[0], error)) return false;
    if (!HasBmpExtension(head[0])) {
        error = "the picture's name \"" + head[0] + "\" does not end in .bmp";
        return false;
    }
    int w = 0, h = 0;
    BmpKind kind;
    if (!ParseSide(head[1], w) || !ParseSide(head[2], h)) {
        error = "width and height are whole numbers from 1 to " + std::to_string(kMaxSide);
        return false;
    }
    if (head[3] == "24")
        kind = BmpKind::Rgb24;
    else if (head[3] == "24+alpha")
        kind = BmpKind::Rgb24Alpha;
    else if (head[3] == "32")
        kind = BmpKind::Argb32;
    else {
        error = "the depth \"" + head[3] + "\" is none of 24, 24+alpha and 32";
        return false;
    }
    Canvas c(w, h);
    for (const RecipeStep& step : recipe.steps) {
        StepArgs args;
        const StepKind* k = ParseKnownStep(step, kSteps, args, error);
        if (!k) return false;
        // Must come before the paint call, as the steps add and cast these numbers relying on the
        // limit.
        for (int64_t v : args.ints) {
            if (v < -kMaxCoordinate || v > kMaxCoordinate) {
                error = step.words[0] + ": the number " + std::to_string(v) + " is beyond ±" +
                        std::to_string(kMaxCoordinate);
                return false;
            }
        }
        // The message is copied at once, since a caption's message is overwritten by the next
        // refused one.
        if (const char* problem = k->paint(c, args)) {
            error = step.words[0] + ": " + problem;
            return false;
        }
    }
    // Encoding has to come before the move, which gives the canvas away.
    file = EncodeBmp(c, kind);
    drawn = std::move(c);
    return true;
}

}  // namespace

// Stops at the first failure. Files written before it stay in the folder, and count tells how many
// there are.
bool MakePictures(const std::string& recipePath, const std::string& outDir, int& count, std::string& error) {
    count = 0;
    std::vector<Recipe> recipes;
    if (!ReadRecipeFile(recipePath, recipes, error)) return false;
    std::set<std::string> names;
    std::map<std::string, Canvas> made;
    g_made = &made;
    // Clears the shared pointer on every way out, the early returns included. It is declared after
    // the map, so it is destroyed first and the pointer does not outlive what it points to.
    struct Forget {
        ~Forget() { g_made = nullptr; }
    } forget;
    for (const Recipe& recipe : recipes) {
        std::vector<uint8_t> file;
        std::string problem;
        // A placeholder size; Draw replaces the canvas when it succeeds.
        Canvas drawn(1, 1);
        if (!Draw(recipe, file, drawn, problem)) {
            error = At(recipe.place, problem);
            return false;
        }
        // Stored under the exact name, while the test for duplicates uses the folded one. A
        // duplicate may replace an earlier canvas here, but the run then ends before another
        // recipe could draw from it.
        made.insert_or_assign(recipe.head[0], std::move(drawn));
        // Tested before writing, so a duplicate does not overwrite the file of the earlier
        // picture.
        if (!names.insert(ArchiveFold(recipe.head[0])).second) {
            error = At(recipe.place, "a picture named \"" + recipe.head[0] + "\" (letter case aside) is already made");
            return false;
        }
        if (!WriteStaged(outDir + "/" + recipe.head[0], file.data(), file.size(), error)) return false;
        ++count;
    }
    return true;
}

}  // namespace demo
