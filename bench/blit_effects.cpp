// The transition blitters on an 800 x 600 screen: cross-fade, mask blend,
// rotate-and-zoom and the bilinear zoom of a picture by its alpha, beside
// pixman doing the same work (OVER with a solid mask, OVER with an a8 mask, a
// nearest-sample transformed SRC, a bilinear transformed OVER) and beside a
// memcpy of the destination size; the table at the end gives the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blit_bench_support.h"
#include "platform/draw/lookup_tables.h"

namespace {

using benchsupport::kH;
using benchsupport::kW;

// The zoomed picture: 640 x 480, 1.25 times to fill the screen.
constexpr int kZoomW = 640;
constexpr int kZoomH = 480;
// Scale in 1024ths: 1280 / 1024 = 1.25, which takes 640 x 480 to exactly 800 x 600.
constexpr int kZoomScale = 1280;
// RotateTransform counts 1024 steps to a full turn, so 100 is about 35 degrees. The zoom below is
// in 1024ths too, an enlargement of about 1.27.
constexpr int kRotateAngle = 100;
constexpr float kRotateZoom = 1300.0f;
constexpr int kFadeRate = 100;

struct Screens {
    explicit Screens(PixelFormat format) {
        // The tables are global, so only the first Screens builds them; later formats find the
        // pointer set.
        if (!g_LookupTables.m_pSinTable) g_LookupTables.Build(kW, kH);
        for (CDirectDrawSurface* s : {&dst, &a, &b}) benchsupport::MakeSurface(*s, format, kW, kH);
        benchsupport::MakeSurface(picture, format, kZoomW, kZoomH);
        benchsupport::FillNoise(dst, 1);
        benchsupport::FillNoise(a, 2);
        benchsupport::FillNoise(b, 3);
        benchsupport::FillNoise(picture, 4);
        // A transition mask: a diagonal ramp with noise, as the rule images are.
        mask.resize(static_cast<size_t>(kW) * kH);
        uint32_t v = 5;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                v = v * 1664525u + 1013904223u;
                // The ramp runs from 0 to 1398 * 255 / 1400 = 254, and v >> 29 adds 0 to 7. Near
                // the bottom right corner the sum can pass 255 and wraps: 254 + 7 = 261 becomes 5.
                mask[static_cast<size_t>(y) * kW + x] =
                    static_cast<uint8_t>(((x + y) * 255 / (kW + kH) + (v >> 29)) & 0xFF);
            }
        // A character: an opaque disc with a soft edge on a clear ground.
        CAlphaPlane* alpha = picture.GetAlphaPlane();
        for (int y = 0; y < kZoomH; ++y)
            for (int x = 0; x < kZoomW; ++x) {
                // Alpha is 255 up to a radius of about 204, 128 at r = 212 and 0 from 220 on, so
                // the disc fits within the 480 rows.
                const double r = std::hypot(x - kZoomW / 2.0, y - kZoomH / 2.0);
                alpha->GetRow(y)[x] = static_cast<uint8_t>(std::clamp((220.0 - r) * 16.0, 0.0, 255.0));
            }
    }
    CDirectDrawSurface dst, a, b, picture;
    std::vector<uint8_t> mask;
};

// Built on first use per format and kept; callers fetch it before their timed loop, so generating
// the pictures is not measured. What one benchmark leaves in dst is there for the next.
Screens& ScreensFor(PixelFormat format) {
    static std::map<PixelFormat, std::unique_ptr<Screens>> all;
    auto& p = all[format];
    if (!p) p = std::make_unique<Screens>(format);
    return *p;
}

enum class Op { CrossFade, Mask, Rotate, Zoom };

void OursBench(benchmark::State& state, PixelFormat format, Op op, int mmx) {
    Screens& s = ScreensFor(format);
    benchsupport::SetMmx(mmx);
    for (auto _ : state) {
        switch (op) {
            case Op::CrossFade: s.dst.CrossFadeBlt(&s.a, 0, 0, kW, kH, &s.b, 0, 0, kFadeRate); break;
            case Op::Mask: s.dst.MaskBlend(&s.a, &s.b, s.mask); break;
            case Op::Rotate: s.dst.RotateZoomBlt(0, 0, kW / 2, kH / 2, &s.b, kRotateAngle, kRotateZoom); break;
            case Op::Zoom: s.dst.ZoomAlphaBlt(0, 0, &s.picture, kZoomScale); break;
        }
        benchmark::ClobberMemory();
    }
    // Ends the override, which would otherwise stay in force for whatever runs next.
    benchsupport::SetMmx(-1);
}

void MemcpyBench(benchmark::State& state, PixelFormat format) {
    Screens& s = ScreensFor(format);
    const size_t n = static_cast<size_t>(s.dst.GetPitch()) * kH;
    uint8_t* d = s.dst.Lock();
    const uint8_t* src = s.a.Lock();
    for (auto _ : state) {
        std::memcpy(d, src, n);
        benchmark::ClobberMemory();
    }
}

#ifdef TOV_HAVE_PIXMAN
// The rotate-and-zoom's inverse mapping as a pixman transform.
pixman_transform_t RotateTransform() {
    // pixman transforms go from destination to source, so the zoom is inverted: one step on the
    // screen moves 1024 / 1300 = 0.79 pixels in the picture.
    const double k = 1024.0 / kRotateZoom;
    const double c = std::cos(2.0 * M_PI * kRotateAngle / 1024.0), s = std::sin(2.0 * M_PI * kRotateAngle / 1024.0);
    const double px = kW / 2.0, py = kH / 2.0;
    pixman_f_transform_t f{};
    f.m[0][0] = k * c;
    f.m[0][1] = k * s;
    // The offsets hold the centre fixed. Putting (px, py) = (400, 300) through this row gives k *
    // (c * px + s * py) plus this term, which is px again; the second row does the same for py.
    f.m[0][2] = px - k * (c * px + s * py);
    f.m[1][0] = -k * s;
    f.m[1][1] = k * c;
    f.m[1][2] = py - k * (-s * px + c * py);
    f.m[2][2] = 1.0;
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    return t;
}

void PixmanBench(benchmark::State& state, PixelFormat format, Op op) {
    Screens& s = ScreensFor(format);
    pixman_image_t* d = benchsupport::Wrap(s.dst);
    pixman_image_t* src = benchsupport::Wrap(s.b);
    pixman_image_t* mask = nullptr;
    pixman_op_t pop = PIXMAN_OP_OVER;
    // Declared outside the switch because the zoom's source image points into it until the loop
    // has ended.
    std::vector<uint32_t> argb;
    switch (op) {
        case Op::CrossFade: {
            // The factor 257 widens 8 bits to pixman's 16: 255 becomes 65535 and 100 becomes
            // 25700, about 39 percent. OVER reads its destination, so this weights s.b against
            // what dst already holds.
            const pixman_color_t c{0, 0, 0, static_cast<uint16_t>(kFadeRate * 257)};
            mask = pixman_image_create_solid_fill(&c);
            break;
        }
        case Op::Mask:
            mask = pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<uint32_t*>(s.mask.data()), kW);
            break;
        case Op::Rotate: {
            const pixman_transform_t t = RotateTransform();
            // pixman copies the transform, so a local is enough.
            pixman_image_set_transform(src, &t);
            pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
            // The rotated picture replaces the destination, so no blending is wanted.
            pop = PIXMAN_OP_SRC;
            break;
        }
        case Op::Zoom: {
            // The picture premultiplied by its alpha, as pixman blends it.
            argb.resize(static_cast<size_t>(kZoomW) * kZoomH);
            for (int y = 0; y < kZoomH; ++y)
                for (int x = 0; x < kZoomW; ++x) {
                    const uint32_t al = s.picture.GetAlphaPlane()->GetRow(y)[x];
                    // The colour is a constant grey 0x7F, not the picture's noise. Alpha 128 gives
                    // 128 * 127 / 255 = 63, and the multiplication repeats it in three bytes:
                    // 0x803F3F3F.
                    argb[static_cast<size_t>(y) * kZoomW + x] = al << 24 | (al * 0x7F / 255) * 0x010101u;
                }
            // Releases the wrapper of s.b made above; the unref after the loop then belongs to the
            // new image.
            pixman_image_unref(src);
            src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kZoomW, kZoomH, argb.data(), kZoomW * 4);
            pixman_transform_t t;
            pixman_transform_init_scale(&t, pixman_double_to_fixed(1024.0 / kZoomScale),
                                        pixman_double_to_fixed(1024.0 / kZoomScale));
            pixman_image_set_transform(src, &t);
            pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            break;
        }
    }
    for (auto _ : state) {
        pixman_image_composite32(pop, src, mask, d, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    // The mask is null for the rotation and the zoom.
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(d);
}
#endif

std::vector<benchsupport::RatioRow>& Rows() {
    static std::vector<benchsupport::RatioRow> rows;
    return rows;
}

void RegisterAll() {
    struct Kind {
        Op op;
        const char* name;
        const char* pixman;
    };
    const Kind kinds[] = {{Op::CrossFade, "CrossFadeBlt", "pixman_over_solid"},
                          {Op::Mask, "MaskBlend", "pixman_over_a8"},
                          {Op::Rotate, "RotateZoomBlt", "pixman_src_nearest_transform"},
                          {Op::Zoom, "ZoomAlphaBlt", "pixman_over_bilinear_scale"}};
    for (PixelFormat f : {kPixelFormat8888, kPixelFormat565, kPixelFormatGdi}) {
        const std::string n = benchsupport::FormatName(f);
        const std::string mem = "memcpy/" + n;
        benchmark::RegisterBenchmark(mem.c_str(), MemcpyBench, f)->Unit(benchmark::kMicrosecond);
        for (const Kind& k : kinds) {
            std::string pix;
#ifdef TOV_HAVE_PIXMAN
            pix = std::string(k.pixman) + "/" + n;
            benchmark::RegisterBenchmark(pix.c_str(), PixmanBench, f, k.op)->Unit(benchmark::kMicrosecond);
#endif
            // Only the cross-fade and the mask blend have two paths.
            const bool twoPaths = k.op == Op::CrossFade || k.op == Op::Mask;
            for (int mmx : {1, 0}) {
                // An operation with one path is registered once, with mmx 1 and no path suffix in
                // its name.
                if (!twoPaths && mmx == 0) continue;
                const std::string path = twoPaths ? (mmx ? "/mmx" : "/plain") : "";
                const std::string ours = std::string(k.name) + "/" + n + path;
                benchmark::RegisterBenchmark(ours.c_str(), OursBench, f, k.op, mmx)->Unit(benchmark::kMicrosecond);
                // The row must repeat the registered names exactly, since the reporter finds its
                // times by them. The rows of one format share a single memcpy baseline.
                Rows().push_back(
                    {std::string(k.name) + " " + n + (twoPaths ? (mmx ? " mmx" : " plain") : ""), ours, pix, mem});
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Fills the rows as well as registering, so it must come before the run; the reporter then
    // prints a line for each row whose first benchmark has a time.
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter(Rows());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
