#include "film.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demo {

namespace {

constexpr int W = Film::kWidth, H = Film::kHeight;
constexpr float kSeconds = static_cast<float>(Film::kFrames) / Film::kFps;
constexpr float kPi = std::numbers::pi_v<float>;

// The camera: its horizon row, focal length in pixels and height above the
// sea (in the same units as the sea's waves).
constexpr int kHorizon = 372;
constexpr float kFocal = 500, kCameraHeight = 12;

// Clouds drift to the right with the wind: the textures are wider than the
// frame by more than the drift.
constexpr int kCloudWidth = W + 240;
constexpr int kNoiseSide = 256;

constexpr float kMoonX = 210, kMoonY = 92;

// The lamp's place on the screen and in the world.
constexpr float kLampX = 620, kLampY = 150;
constexpr float kLampZ = 150;
constexpr float kLampWorldX = (kLampX - W / 2) * kLampZ / kFocal;
constexpr float kLampWorldY = (kHorizon - kLampY) * kLampZ / kFocal;

uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Uniform in [0, 1), the same for the same arguments on every machine.
float Random(uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    return static_cast<float>(Hash(a + Hash(b + Hash(c))) >> 8) * (1.0f / 16777216.0f);
}

float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

float Fract(float x) { return x - std::floor(x); }

// Value noise whose lattice repeats every `period` cells.
float ValueNoise(float x, float y, uint32_t seed, int period) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](int i, int j) {
        const uint32_t u = static_cast<uint32_t>(((i % period) + period) % period);
        const uint32_t v = static_cast<uint32_t>(((j % period) + period) % period);
        return static_cast<float>(Hash(u * 0x8da6b343u ^ v * 0xd8163841u ^ seed * 0xcb1ab31fu) >> 8) *
               (1.0f / 16777216.0f);
    };
    const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

float Fbm(float x, float y, uint32_t seed, int octaves, int period = 1 << 20) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * ValueNoise(x, y, seed + static_cast<uint32_t>(o), period);
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

// --- The still scene: the headland, the tower and the keeper's house -------

struct Hit {
    bool land = false;
    bool glass = false;
    float light = 0;
};

float Lerp(const float* xs, const float* ys, int n, float x) {
    if (x <= xs[0]) return ys[0];
    for (int i = 1; i < n; ++i)
        if (x <= xs[i]) return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
    return ys[n - 1];
}

bool InEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
}

bool InTriangle(float x, float y, float x0, float y0, float x1, float y1, float x2, float y2) {
    const float e0 = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    const float e1 = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
    const float e2 = (x0 - x2) * (y - y2) - (y0 - y2) * (x - x2);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// The headland's outline and the grain of its rock, worked out once: the
// still scene is drawn with sixteen samples a pixel.
struct Headland {
    static constexpr int kSub = 4;
    std::vector<float> ridge;  // the top's row for each sample column
    std::vector<float> face;   // the seaward face's column for each sample row
    std::vector<float> water;  // where the sea meets the rock, for each sample column
    std::vector<float> grit, fissures, strata, ledges;  // a pixel each
    std::vector<float> snow;   // the depth of the snow on the top, for each pixel column

    Headland() : ridge(W * kSub), face(H * kSub), water(W * kSub) {
        static constexpr float rx[] = {422, 436, 470, 520, 580, 650, 730, 800};
        static constexpr float ry[] = {342, 333, 322, 310, 300, 297, 302, 306};
        static constexpr float fy[] = {342, 360, 380, 400, 420};
        static constexpr float fx[] = {422, 414, 411, 418, 422};
        for (int i = 0; i < W * kSub; ++i) {
            const float x = (i + 0.5f) / kSub;
            ridge[i] = Lerp(rx, ry, 7, x) + 3.0f * (Fbm(x / 18, 0.5f, 11, 3) - 0.5f);
            water[i] = 399 + 0.085f * (x - 420) + 2.5f * (Fbm(x / 9, 7.5f, 13, 3) - 0.5f);
        }
        for (int i = 0; i < H * kSub; ++i) {
            const float y = (i + 0.5f) / kSub;
            face[i] = Lerp(fy, fx, 5, y) + 16.0f * (Fbm(y / 14, 3.5f, 12, 4) - 0.5f);
        }
        const size_t n = static_cast<size_t>(W) * H;
        grit.resize(n);
        fissures.resize(n);
        strata.resize(n);
        ledges.resize(n);
        snow.resize(W);
        for (int x = 0; x < W; ++x) snow[x] = 4 + 6 * Fbm(x / 12.0f, 1.5f, 33, 3);
        for (int y = 280; y < 460; ++y) {
            for (int x = 330; x < W; ++x) {
                const size_t at = static_cast<size_t>(y) * W + x;
                grit[at] = Fbm(x / 5.0f, y / 5.0f, 31, 3);
                fissures[at] = Fbm(x / 3.0f, y / 26.0f, 32, 3);
                strata[at] = Fbm(x / 70.0f, y / 5.0f, 34, 3);
                ledges[at] = Fbm(x / 60.0f, y / 2.5f, 35, 3);
            }
        }
    }

    Hit At(float x, float y) const {
        Hit h;
        const int sx = std::clamp(static_cast<int>(x * kSub), 0, W * kSub - 1);
        const int sy = std::clamp(static_cast<int>(y * kSub), 0, H * kSub - 1);
        const bool rock = InEllipse(x, y, 404, 403, 15, 6) || InEllipse(x, y, 385, 413, 19, 7) ||
                          InEllipse(x, y, 470, 428, 24, 7) || InEllipse(x, y, 560, 438, 18, 5);
        if (!rock && (y < ridge[sx] || x < face[sy] || y >= water[sx])) return h;
        h.land = true;
        const size_t at = static_cast<size_t>(y) * W + static_cast<size_t>(x);
        const float edge = std::max(0.0f, x - face[sy]);
        // Lit from the sea: the face's edge catches the light, the cracks
        // between its columns are dark.
        h.light = 0.05f + 0.05f * grit[at] + 0.08f * std::exp(-edge / 22) + 0.04f * strata[at];
        h.light *= 0.55f + 0.9f * Smooth(0.3f, 0.6f, fissures[at]);
        if (rock && !(y >= ridge[sx] && x >= face[sy] && y < water[sx])) {
            h.light = 0.06f + 0.05f * grit[at] + 0.12f * Smooth(3, 0, y - 397);
            return h;
        }
        // Snow lies along the top and on the ledges.
        const float depth = y - ridge[sx];
        if (depth < snow[static_cast<size_t>(x)]) h.light = 0.44f + 0.14f * grit[at];
        else if (ledges[at] > 0.78f && depth > 12) h.light = 0.24f + 0.1f * grit[at];
        return h;
    }
};

Hit Tower(float x, float y) {
    constexpr float cx = kLampX;
    const float dx = x - cx;
    Hit h;
    h.land = true;
    if (y >= 172 && y < 300) {
        const float hw = 19 + (y - 172) * 11 / 128;
        if (std::abs(dx) < hw) {
            const float u = dx / hw;
            // Lit from the sea on the left, round like a column.
            h.light = 0.12f + 0.36f * std::sqrt(1 - u * u) * (0.75f - 0.35f * u);
            if ((y >= 204 && y < 226) || (y >= 256 && y < 276)) h.light *= 0.4f;
            if (y >= 281 && std::abs(dx) < 6) h.light = 0.03f;
            if (y >= 236 && y < 247 && std::abs(dx + 5) < 2) h.light = 0.75f;
            return h;
        }
    }
    if (y >= 165 && y < 172 && std::abs(dx) < 27) {
        h.light = y < 168 ? 0.2f : 0.08f;
        return h;
    }
    if (y >= 150 && y < 165 && std::abs(dx) < 26) {
        const bool bar = y < 152.5f;
        const bool post = std::abs(Fract((dx + 26) / 6.5f) - 0.5f) * 6.5f > 2.6f;
        if (bar || post) {
            h.light = 0.1f;
            return h;
        }
    }
    if (y >= 136 && y < 165 && std::abs(dx) < 14) {
        if (std::abs(Fract((dx + 14) / 7) - 0.5f) * 7 > 2.9f) {
            h.light = 0.08f;
        } else {
            h.glass = true;
        }
        return h;
    }
    if (y >= 121 && y < 136 && std::abs(dx) < 2 + 16 * std::pow((y - 121) / 15, 0.6f)) {
        h.light = 0.06f + 0.1f * std::max(0.0f, -dx / 17);
        return h;
    }
    if (InEllipse(x, y, cx, 118, 3, 3) || (y >= 106 && y < 118 && std::abs(dx) < 0.6f)) {
        h.light = 0.1f;
        return h;
    }
    h.land = false;
    return h;
}

Hit House(float x, float y) {
    Hit h;
    h.land = true;
    if (x >= 715 && x < 724 && y >= 246 && y < 266) {
        h.light = y < 250 ? 0.4f : 0.08f;
        return h;
    }
    if (InTriangle(x, y, 697, 245, 652, 273, 742, 273)) {
        // Snow on the roof, its eaves in shadow.
        h.light = y > 269 ? 0.12f : 0.42f + 0.12f * Fbm(x / 5, y / 5, 21, 2);
        return h;
    }
    if (x >= 661 && x < 733 && y >= 273 && y < 304) {
        h.light = 0.1f + 0.04f * Fbm(x / 3, y / 9, 22, 2);
        if (x >= 675 && x < 691 && y >= 280 && y < 293)
            h.light = (std::abs(x - 683) < 0.8f || std::abs(y - 286.5f) < 0.8f) ? 0.15f : 0.8f;
        if (x >= 706 && x < 717 && y >= 284) h.light = 0.03f;
        return h;
    }
    h.land = false;
    return h;
}

Hit Land(const Headland& headland, float x, float y) {
    Hit h = Tower(x, y);
    if (!h.land) h = House(x, y);
    if (!h.land) h = headland.At(x, y);
    return h;
}

// --- Moving parts ---------------------------------------------------------

// The beam: a cone turning round a vertical axis through the lamp, seen
// where it lights the snow in the air.
struct Beam {
    float ax = 1, ay = 0;  // its direction on the screen, from the lamp
    float k = 1;           // screen distance = k s / (lampZ + s dz) for world distance s
    float dz = 0;          // the world direction's depth part (positive away)
    float strength = 0;
    float facing = 0;  // 1 when it points straight at the camera

    Beam(float t) {
        const float phi = (150.0f + 190.0f * t / kSeconds) * kPi / 180;
        const float dx = std::cos(phi);
        dz = std::sin(phi);
        const float sx = dx * kLampZ - kLampWorldX * dz, sy = kLampWorldY * dz;
        const float len = std::hypot(sx, sy);
        ax = sx / len;
        ay = sy / len;
        k = kFocal * len / kLampZ;
        const float toCamera = std::hypot(kLampWorldX, kLampZ);
        facing = std::max(0.0f, -(dx * kLampWorldX + dz * kLampZ) / toCamera);
        strength = 0.55f + 0.5f * std::max(0.0f, -dz);
    }

    float At(float x, float y) const {
        const float qx = x - kLampX, qy = y - kLampY;
        const float along = qx * ax + qy * ay;
        if (along <= 0) return 0;
        const float room = k - along * dz;
        if (room <= 0) return 0;
        const float s = along * kLampZ / room;
        const float z = std::max(8.0f, kLampZ + s * dz);
        const float width = kFocal * (1.2f + 0.07f * s) / z;
        const float across = (qx * ay - qy * ax) / width;
        if (std::abs(across) > 3) return 0;
        // Near the lamp it starts from the lens; close to the camera it is
        // too spread out to see.
        const float start = Smooth(0, 14, along) * Smooth(12, 70, z);
        return strength * start * std::exp(-across * across) * std::exp(-s / 420) * (kLampZ / (kLampZ + 0.4f * s));
    }
};

float Noise(const std::vector<float>& tile, float x, float y) {
    // Whole tiles are added first, so that truncation rounds down.
    constexpr float kTiles = 64 * kNoiseSide;
    const int ix = static_cast<int>(x + kTiles) & (kNoiseSide - 1);
    const int iy = static_cast<int>(y + kTiles) & (kNoiseSide - 1);
    return tile[static_cast<size_t>(iy) * kNoiseSide + ix];
}

// Lays a soft round spot over the picture, towards the given light.
void Spot(std::vector<float>& img, float cx, float cy, float r, float light, float alpha) {
    const int x0 = std::max(0, static_cast<int>(cx - r - 1)), x1 = std::min(W - 1, static_cast<int>(cx + r + 1));
    const int y0 = std::max(0, static_cast<int>(cy - r - 1)), y1 = std::min(H - 1, static_cast<int>(cy + r + 1));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            const float a = alpha * std::clamp(r + 0.5f - d, 0.0f, 1.0f);
            float& p = img[static_cast<size_t>(y) * W + x];
            p += (light - p) * a;
        }
    }
}

// Adds a soft glow of light round a point.
void Glow(std::vector<float>& img, float cx, float cy, float r, float amount) {
    const int reach = static_cast<int>(3 * r) + 1;
    for (int y = std::max(0, static_cast<int>(cy) - reach); y < std::min(H, static_cast<int>(cy) + reach); ++y) {
        for (int x = std::max(0, static_cast<int>(cx) - reach); x < std::min(W, static_cast<int>(cx) + reach); ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
            img[static_cast<size_t>(y) * W + x] += amount * (0.8f * std::exp(-d * d) + 0.2f * std::exp(-d));
        }
    }
}

// A short streak from (x0, y0) to (x1, y1), as a falling flake shows on
// one exposure.
void Streak(std::vector<float>& img, float x0, float y0, float x1, float y1, float r, float light, float alpha) {
    const int bx0 = std::max(0, static_cast<int>(std::min(x0, x1) - r - 1));
    const int bx1 = std::min(W - 1, static_cast<int>(std::max(x0, x1) + r + 1));
    const int by0 = std::max(0, static_cast<int>(std::min(y0, y1) - r - 1));
    const int by1 = std::min(H - 1, static_cast<int>(std::max(y0, y1) + r + 1));
    const float vx = x1 - x0, vy = y1 - y0, vv = std::max(1e-3f, vx * vx + vy * vy);
    for (int y = by0; y <= by1; ++y) {
        for (int x = bx0; x <= bx1; ++x) {
            const float px = x + 0.5f - x0, py = y + 0.5f - y0;
            const float t = std::clamp((px * vx + py * vy) / vv, 0.0f, 1.0f);
            const float d = std::hypot(px - t * vx, py - t * vy);
            // Brighter at the head, where the flake is at the shutter's close.
            const float a = alpha * (0.35f + 0.65f * t) * std::clamp(r + 0.5f - d, 0.0f, 1.0f);
            float& p = img[static_cast<size_t>(y) * W + x];
            p += (light - p) * a;
        }
    }
}

struct Wave {
    float kx, kz, amp, omega, phase;
};

Wave MakeWave(float wavelength, float dirX, float dirZ, float amp, float phase) {
    const float k = 2 * kPi / wavelength, n = std::hypot(dirX, dirZ);
    // Deep water, a storm's swell running faster than a calm one.
    return {k * dirX / n, k * dirZ / n, amp, 1.6f * std::sqrt(9.8f * k), phase};
}

const Wave kWaves[] = {
    MakeWave(15, 0.35f, -1, 1.0f, 0.3f),
    MakeWave(8.5f, -0.6f, -1, 0.55f, 1.9f),
    MakeWave(4.6f, 1, -0.7f, 0.35f, 4.1f),
    MakeWave(2.6f, 0.15f, -1, 0.2f, 2.2f),
};

void DrawSea(std::vector<float>& img, const std::vector<float>& noise, float t) {
    float total = 0;
    for (const Wave& w : kWaves) total += w.amp;
    for (int y = kHorizon; y < H; ++y) {
        const float dy = static_cast<float>(y - kHorizon) + 0.5f;
        const float z = kFocal * kCameraHeight / dy;
        const float xScale = kCameraHeight / dy;  // world x per pixel
        const float zRate = kFocal * kCameraHeight / (dy * dy);
        // Each wave's phase runs along the row at a fixed rate, so it is
        // turned a step at a time rather than taken from sin and cos.
        float turnRe[4], turnIm[4], atRe[4], atIm[4];
        float amp[4];
        for (int i = 0; i < 4; ++i) {
            const Wave& w = kWaves[i];
            const double rx = w.kx * xScale;
            const double ry = w.kz * zRate;
            // Waves finer than the pixels are left out rather than aliased.
            amp[i] = w.amp * std::exp(-static_cast<float>(rx * rx + ry * ry) / 1.2f);
            const double start = w.kx * (-W / 2.0) * xScale + w.kz * z - w.omega * t + w.phase;
            turnRe[i] = static_cast<float>(std::cos(rx));
            turnIm[i] = static_cast<float>(std::sin(rx));
            atRe[i] = static_cast<float>(std::cos(start));
            atIm[i] = static_cast<float>(std::sin(start));
        }
        const float sheen = 0.055f + 0.12f * std::exp(-dy / 30);
        const float moonReach = std::exp(-dy / 150);
        for (int x = 0; x < W; ++x) {
            float h = 0, slope = 0;
            for (int i = 0; i < 4; ++i) {
                h += amp[i] * atIm[i];
                slope += amp[i] * atRe[i];
                const float re = atRe[i] * turnRe[i] - atIm[i] * turnIm[i];
                atIm[i] = atRe[i] * turnIm[i] + atIm[i] * turnRe[i];
                atRe[i] = re;
            }
            const float crest = h / total;
            float light = sheen + 0.06f * slope + 0.05f * crest;
            // Foam on the crests, in streaks drawn out by the wind.
            const float wx = (x - W / 2) * xScale * 3.0f - t * 14, wz = z * 1.2f;
            const float foam = Smooth(0.3f, 0.75f, crest) * Smooth(0.3f, 0.7f, Noise(noise, wx, wz));
            light += 0.5f * foam * std::min(1.0f, amp[0] * 1.5f);
            // The moon's path on the water below it.
            const float off = (x - kMoonX) / (30 + dy * 0.6f);
            if (std::abs(off) < 3) light += 0.28f * moonReach * std::exp(-off * off) * Smooth(-0.1f, 0.6f, crest);
            img[static_cast<size_t>(y) * W + x] = light;
        }
    }
}

// The boat rides out the storm off the headland, its lamp on the mast.
void DrawBoat(std::vector<float>& img, float t, const Beam& beam) {
    const float bob = 3.5f * std::sin(2 * kPi * t / 1.7f + 0.5f);
    const float roll = 0.12f * std::sin(2 * kPi * t / 1.7f + 1.9f);
    constexpr float kSize = 1.6f;
    const float ox = 236, oy = 452 + bob;
    const float c = std::cos(roll), s = std::sin(roll);
    const float lit = std::min(1.0f, beam.At(ox, oy - 20) * 1.6f);
    const float hull = 0.03f + 0.5f * lit;
    // What a point of the boat shows: 0 water, else its light.
    auto shade = [&](float px, float py) -> float {
        const float dx = px - ox, dy = oy - py;
        const float u = (c * dx - s * dy) / kSize, v = (s * dx + c * dy) / kSize;  // along the boat, up
        if (u < -29 || u > 25 || v < -5 || v > 37) return 0;
        if (v < -1.2f * std::sin(u * 0.4f + t * 5) - 0.5f) return 0;  // under the water
        if (InTriangle(u, v, -28, 9, 24, 5, 20, -4) || InTriangle(u, v, -28, 9, 20, -4, -20, -4)) {
            const float top = 9 - (u + 28) * 4 / 52;  // the gunwale, catching the lamp's light
            return v > top - 1.3f ? 0.32f + lit * 0.4f : hull;
        }
        if (u >= 3 && u < 15 && v >= 6 && v < 16) return u >= 9 && u < 13 && v >= 10 && v < 13.5f ? 0.7f : hull;
        if (u >= -6.5f && u < -5 && v >= 6 && v < 36) return hull;
        return u >= -6 && u < 12 && std::abs(v - 36 + (u + 6) * 1.6f) < 0.5f ? hull : 0;
    };
    // The pixels' corners first: where all four agree the pixel is taken as
    // one, else it is sampled sixteen times.
    constexpr int kLeft = -56, kTop = -70, kWide = 112, kHigh = 86;
    const int bx = static_cast<int>(ox) + kLeft, by = static_cast<int>(oy) + kTop;
    float corner[kHigh + 1][kWide + 1];
    for (int j = 0; j <= kHigh; ++j)
        for (int i = 0; i <= kWide; ++i) corner[j][i] = shade(static_cast<float>(bx + i), static_cast<float>(by + j));
    for (int j0 = 0; j0 < kHigh; ++j0) {
        for (int i0 = 0; i0 < kWide; ++i0) {
            const int x = bx + i0, y = by + j0;
            const float c00 = corner[j0][i0];
            if (c00 == corner[j0][i0 + 1] && c00 == corner[j0 + 1][i0] && c00 == corner[j0 + 1][i0 + 1]) {
                if (c00 > 0) img[static_cast<size_t>(y) * W + x] = c00;
                continue;
            }
            int n = 0;
            float sum = 0;
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    const float l = shade(x + (i + 0.5f) / 4, y + (j + 0.5f) / 4);
                    n += l > 0;
                    sum += l;
                }
            }
            if (!n) continue;
            float& p = img[static_cast<size_t>(y) * W + x];
            p += (sum / n - p) * (n / 16.0f);
        }
    }
    const float lx = ox + kSize * (c * -5.7f + s * 37), ly = oy - kSize * (-s * -5.7f + c * 37);
    Glow(img, lx, ly, 7, 0.35f);
    Spot(img, lx, ly, 2.2f, 0.95f, 1);
}

// Spray thrown up where the seas break on the rocks.
void DrawSpray(std::vector<float>& img, const std::vector<float>& noise, float t) {
    static constexpr float kAt[][3] = {{410, 400, 0.0f}, {388, 414, 0.45f}, {470, 426, 0.8f},
                                       {540, 433, 0.25f}, {430, 396, 0.6f}, {640, 440, 0.1f},
                                       {740, 448, 0.7f}};
    for (const auto& at : kAt) {
        const float age = Fract(t / 1.3f + at[2]);
        if (age > 0.75f) continue;
        const float r = 12 + 64 * age;
        const float cx = at[0] + 14 * age, cy = at[1] - 50 * age;
        const float strength = 0.8f * std::pow(1 - age / 0.75f, 1.2f);
        const int x0 = std::max(0, static_cast<int>(cx - r)), x1 = std::min(W - 1, static_cast<int>(cx + r));
        const int y0 = std::max(0, static_cast<int>(cy - r)), y1 = std::min(H - 1, static_cast<int>(cy + r));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float d = std::hypot(x - cx, (y - cy) * 1.3f) / r;
                if (d >= 1) continue;
                const float a = strength * (1 - Smooth(0.2f, 1, d)) *
                                Smooth(0.3f, 0.8f, Noise(noise, x * 1.5f + at[2] * 90, y * 1.5f - t * 50));
                float& p = img[static_cast<size_t>(y) * W + x];
                p += (0.8f - p) * a;
            }
        }
    }
}

void DrawSnow(std::vector<float>& img, float t, const Beam& beam) {
    // A gale from the sea: the flakes fly right and down, the near ones
    // fastest, each drawn out over the shutter's opening.
    constexpr int kFlakes = 900;
    constexpr float kShutter = 1.0f / 40;
    for (int i = 0; i < kFlakes; ++i) {
        const uint32_t id = static_cast<uint32_t>(i);
        const float near = 0.25f + 0.75f * Random(id, 1, 77) * Random(id, 2, 77);
        const float vx = (480 + 200 * Random(id, 3, 77)) * near, vy = (230 + 160 * Random(id, 4, 77)) * near;
        const float wobble = 18 * near * std::sin(t * (3 + 4 * Random(id, 5, 77)) + 6 * Random(id, 6, 77));
        const float span = W + 200;
        const float x = std::fmod(Random(id, 7, 77) * span + vx * t, span) - 100;
        const float y = std::fmod(Random(id, 8, 77) * (H + 60) + vy * t + wobble, H + 60.0f) - 30;
        const float lit = beam.At(x, y);
        const float light = std::min(1.0f, 0.3f + 0.45f * near + 1.2f * lit);
        Streak(img, x - vx * kShutter, y - vy * kShutter, x, y, 0.35f + 1.4f * near * near, light,
               0.35f + 0.5f * near);
    }
}

// --- The worn print ---------------------------------------------------------

// The dark-to-light ramp of a sepia-toned print.
uint32_t Sepia(float e) {
    static constexpr float at[] = {0, 0.18f, 0.45f, 0.75f, 1};
    static constexpr float rgb[][3] = {{10, 6, 3}, {52, 34, 20}, {124, 92, 60}, {206, 176, 132}, {246, 234, 206}};
    int i = 1;
    while (i < 4 && e > at[i]) ++i;
    const float f = std::clamp((e - at[i - 1]) / (at[i] - at[i - 1]), 0.0f, 1.0f);
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out = out << 8 | static_cast<uint32_t>(std::lround(rgb[i - 1][c] + (rgb[i][c] - rgb[i - 1][c]) * f));
    return out;
}

constexpr int kToneSteps = 1024;
constexpr float kToneTop = 1.3f;  // exposures above fade into the print's white

}  // namespace

Film::Film()
    : m_cloudsFar(static_cast<size_t>(kCloudWidth) * kHorizon),
      m_cloudsFarLit(m_cloudsFar.size()),
      m_cloudsNear(m_cloudsFar.size()),
      m_moonGlow(static_cast<size_t>(W) * kHorizon),
      m_moonDisc(m_moonGlow.size()),
      m_landLight(static_cast<size_t>(W) * H, 0),
      m_landCover(m_landLight.size(), 0),
      m_glassCover(m_landLight.size(), 0),
      m_vignette(m_landLight.size()),
      m_noise(static_cast<size_t>(kNoiseSide) * kNoiseSide),
      m_tone(kToneSteps) {
    // The clouds are soft: worked out on every other pixel and filled in
    // between.
    const int coarseW = kCloudWidth / 2 + 2, coarseH = kHorizon / 2 + 2;
    std::vector<float> far(static_cast<size_t>(coarseW) * coarseH), near(far.size());
    for (int y = 0; y < coarseH; ++y) {
        for (int x = 0; x < coarseW; ++x) {
            far[static_cast<size_t>(y) * coarseW + x] = Fbm(x / 75.0f, y / 22.5f, 101, 4);
            near[static_cast<size_t>(y) * coarseW + x] = Fbm(x / 105.0f, y / 35.0f, 202, 4);
        }
    }
    auto between = [&](const std::vector<float>& v, int x, int y) {
        const int cx = x / 2, cy = y / 2;
        const float fx = (x & 1) * 0.5f, fy = (y & 1) * 0.5f;
        const float* row = &v[static_cast<size_t>(cy) * coarseW + cx];
        const float top = row[0] + (row[1] - row[0]) * fx;
        const float bottom = row[coarseW] + (row[coarseW + 1] - row[coarseW]) * fx;
        return top + (bottom - top) * fy;
    };
    for (int y = 0; y < kHorizon; ++y) {
        for (int x = 0; x < kCloudWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kCloudWidth + x;
            const float f = between(far, x, y);
            m_cloudsFar[i] = 0.1f * (f - 0.45f);
            m_cloudsFarLit[i] = 0.4f + 1.2f * Smooth(0.35f, 0.7f, f);
            m_cloudsNear[i] = Smooth(0.42f, 0.68f, between(near, x, y));
        }
    }
    for (int y = 0; y < kHorizon; ++y) {
        for (int x = 0; x < W; ++x) {
            const float d = std::hypot(x - kMoonX, (y - kMoonY) * 1.1f);
            m_moonGlow[static_cast<size_t>(y) * W + x] = 0.5f * std::exp(-d * d / (2 * 60 * 60)) + 0.18f * std::exp(-d / 160);
            m_moonDisc[static_cast<size_t>(y) * W + x] = std::clamp(17.5f - d, 0.0f, 1.0f);
        }
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float vx = (x - W / 2.0f) / (W / 2.0f), vy = (y - H / 2.0f) / (H / 2.0f);
            const float r2 = vx * vx * 0.85f + vy * vy;
            m_vignette[static_cast<size_t>(y) * W + x] = 1 - 0.33f * r2 * r2 - 0.15f * r2;
        }
    }
    for (int y = 0; y < kNoiseSide; ++y)
        for (int x = 0; x < kNoiseSide; ++x)
            m_noise[static_cast<size_t>(y) * kNoiseSide + x] = Fbm(x / 16.0f, y / 16.0f, 303, 4, 16);
    const Headland headland;
    for (int y = 100; y < 460; ++y) {
        for (int x = 330; x < W; ++x) {
            float light = 0;
            int land = 0, glass = 0;
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    const Hit h = Land(headland, x + (i + 0.5f) / 4, y + (j + 0.5f) / 4);
                    land += h.land;
                    glass += h.glass;
                    if (h.land && !h.glass) light += h.light;
                }
            }
            const size_t at = static_cast<size_t>(y) * W + x;
            m_landCover[at] = land / 16.0f;
            m_glassCover[at] = glass / 16.0f;
            m_landLight[at] = land > glass ? light / static_cast<float>(land - glass) : 0;
        }
    }
    for (int i = 0; i < kToneSteps; ++i) {
        const float e = i * kToneTop / (kToneSteps - 1);
        // A soft shoulder: the brightest parts of the print merge.
        m_tone[static_cast<size_t>(i)] = Sepia(e < 0.8f ? e : 0.8f + 0.2f * std::tanh((e - 0.8f) / 0.2f * 0.5f) / std::tanh(1.25f));
    }
}

void Film::Draw(int frame, std::span<uint32_t> pixels) const {
    const float t = static_cast<float>(frame) / kFps;
    const Beam beam(t);
    std::vector<float> img(static_cast<size_t>(W) * H);

    // The sky: a low lid of cloud driven across the moon.
    const int farShift = static_cast<int>(20 * t), nearShift = static_cast<int>(55 * t);
    for (int y = 0; y < kHorizon; ++y) {
        const float base = 0.05f + 0.11f * std::pow(static_cast<float>(y) / kHorizon, 1.6f);
        const size_t farAt = static_cast<size_t>(y) * kCloudWidth + (kCloudWidth - W) - farShift;
        const float* far = &m_cloudsFar[farAt];
        const float* farLit = &m_cloudsFarLit[farAt];
        const float* near = &m_cloudsNear[static_cast<size_t>(y) * kCloudWidth + (kCloudWidth - W) - nearShift];
        for (int x = 0; x < W; ++x) {
            const float glow = m_moonGlow[static_cast<size_t>(y) * W + x];
            const float disc = m_moonDisc[static_cast<size_t>(y) * W + x];
            float light = base + far[x] + glow * farLit[x];
            light += disc * 0.5f;
            const float cover = near[x];
            light = light * (1 - 0.75f * cover) + 0.02f * cover + glow * 0.25f * cover * (1 - cover) * 4;
            img[static_cast<size_t>(y) * W + x] = light;
        }
    }
    DrawSea(img, m_noise, t);
    DrawBoat(img, t, beam);

    auto addBeam = [&] {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const float b = beam.At(x + 0.5f, y + 0.5f);
                if (b <= 0) continue;
                const float haze = 0.7f + 0.6f * Noise(m_noise, x * 0.7f - t * 160, y * 0.7f - t * 70);
                img[static_cast<size_t>(y) * W + x] += b * haze;
            }
        }
    };
    // Turned away from the camera, the beam passes behind the tower.
    if (beam.dz > 0) addBeam();
    const float lamp = 0.6f + 0.45f * std::pow(beam.facing, 4.0f);
    for (size_t i = 0; i < img.size(); ++i) {
        if (m_landCover[i] > 0) img[i] += (m_landLight[i] - img[i]) * m_landCover[i];
        if (m_glassCover[i] > 0) img[i] += (lamp - img[i]) * m_glassCover[i];
    }
    DrawSpray(img, m_noise, t);
    if (beam.dz <= 0) addBeam();
    DrawSnow(img, t, beam);
    // The lamp's glare, a flash as the beam sweeps over the camera.
    Glow(img, kLampX, kLampY, 16 + 55 * std::pow(beam.facing, 6.0f), 0.35f + 1.1f * std::pow(beam.facing, 10.0f));

    // The print: the gate weaves a pixel or two, the exposure flickers, the
    // corners fall dark, and the stock has grain, dust and scratches.
    const uint32_t f = static_cast<uint32_t>(frame);
    const int weaveX = static_cast<int>(std::lround(1.2f * (Random(f, 1, 9) - 0.5f)));
    const int weaveY = static_cast<int>(std::lround(1.5f * std::sin(frame * 1.9f) + 1.6f * (Random(f, 2, 9) - 0.5f)));
    float gain = 1.2f + 0.16f * (Random(f, 3, 9) - 0.5f) + 0.05f * std::sin(frame * 0.8f);
    const int fadeIn = 4, fadeOut = 5;
    if (frame < fadeIn) gain *= static_cast<float>(frame + 1) / (fadeIn + 1);
    if (frame >= kFrames - fadeOut) gain *= static_cast<float>(kFrames - frame) / (fadeOut + 1);

    struct Scratch {
        float x, strength, width;
        float seed;
    };
    Scratch scratches[3];
    int scratchCount = 0;
    if (frame >= 3 && frame < 41 && Random(f, 4, 9) > 0.12f)
        scratches[scratchCount++] = {286 + 0.5f * frame + 2.5f * std::sin(frame * 0.9f), 0.5f, 0.9f, 1};
    if (frame >= 14 && frame < 31)
        scratches[scratchCount++] = {534 - 0.3f * frame + 1.5f * Random(f, 5, 9), -0.3f, 0.7f, 2};
    if (Random(f, 6, 9) > 0.82f) scratches[scratchCount++] = {60 + 680 * Random(f, 7, 9), 0.35f, 0.6f, 3};

    struct Speck {
        float x, y, r, shade;
    };
    Speck specks[5];
    const int speckCount = static_cast<int>(Random(f, 8, 9) * 4.5f);
    for (int i = 0; i < speckCount; ++i) {
        const uint32_t k = static_cast<uint32_t>(i);
        specks[i] = {W * Random(f, 10 + k, 9), H * Random(f, 20 + k, 9), 0.8f + 2.8f * Random(f, 30 + k, 9),
                     Random(f, 40 + k, 9) < 0.75f ? 0.05f : 1.1f};
    }

    std::vector<float>& print = img;
    const uint32_t grainSeed = Hash(f * 0x9e3779b9u + 17);
    std::vector<float> scene(img);
    for (int y = 0; y < H; ++y) {
        const int sy = std::clamp(y - weaveY, 0, H - 1);
        for (int x = 0; x < W; ++x) {
            const int sx = std::clamp(x - weaveX, 0, W - 1);
            const float e = scene[static_cast<size_t>(sy) * W + sx] * gain * m_vignette[static_cast<size_t>(y) * W + x];
            // Grain is strongest in the middle tones, in clumps of about two pixels.
            const uint32_t clump = Hash(grainSeed + static_cast<uint32_t>((y >> 1) * W + (x >> 1)));
            const uint32_t fine = Hash(clump + static_cast<uint32_t>(x));
            const float grain = static_cast<float>((clump >> 16) + (fine >> 16)) * (1.0f / 65536) - 1;
            print[static_cast<size_t>(y) * W + x] = e + grain * (0.03f + 0.07f * e * (1.2f - e));
        }
        for (int i = 0; i < scratchCount; ++i) {
            const Scratch& s = scratches[i];
            const float broken = Smooth(0.35f, 0.5f, Noise(m_noise, s.seed * 50 + frame * 17, y / 9.0f));
            if (broken <= 0) continue;
            const float at = s.x + 1.3f * std::sin(y * 0.012f + frame + s.seed);
            for (int x = std::max(0, static_cast<int>(at - 3)); x <= std::min(W - 1, static_cast<int>(at + 3)); ++x) {
                const float d = (x + 0.5f - at) / s.width;
                print[static_cast<size_t>(y) * W + x] += s.strength * broken * std::exp(-d * d);
            }
        }
    }
    for (int i = 0; i < speckCount; ++i) Spot(print, specks[i].x, specks[i].y, specks[i].r, specks[i].shade, 0.85f);
    for (size_t i = 0; i < print.size(); ++i) {
        const int step = std::clamp(static_cast<int>(print[i] / kToneTop * (kToneSteps - 1)), 0, kToneSteps - 1);
        pixels[i] = m_tone[static_cast<size_t>(step)];
    }
}

}  // namespace demo
