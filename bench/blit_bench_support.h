// What the blitter benchmarks share: 800 x 600 surfaces in a layout filled
// with noise, the switch between the MMX and plain paths, and a console
// reporter that ends with a table of each operation's time beside pixman's
// and memcpy's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/display/ddraw.h"
#include "host/system/system.h"
#include "platform/draw/direct_draw_surface.h"

#ifdef TOV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace benchsupport {

constexpr int kW = 800;
constexpr int kH = 600;

inline LPDIRECTDRAW DirectDrawObject() {
    static LPDIRECTDRAW dd = [] {
        LPDIRECTDRAW p = nullptr;
        host::DirectDrawCreate(nullptr, &p, nullptr);
        return p;
    }();
    return dd;
}

inline bool MakeSurface(CDirectDrawSurface& s, PixelFormat format, int w, int h) {
    return s.CreateWith(DirectDrawObject(), w, h, DDSCAPS_SYSTEMMEMORY, format) == 0;
}

inline void FillNoise(CDirectDrawSurface& s, uint32_t seed) {
    uint8_t* bits = s.Lock();
    const size_t n = static_cast<size_t>(s.GetPitch()) * s.GetHeight();
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bits[i] = static_cast<uint8_t>(seed >> 24);
    }
    s.Unlock();
}

// Every image constructor takes the flag again.
inline void SetMmx(int mmx) {
    host::SetMmxOverride(mmx);
    CDIB refresh;
}

inline std::string FormatName(PixelFormat f) { return f == 0 ? "gdi" : std::to_string(f); }

#ifdef TOV_HAVE_PIXMAN
inline pixman_format_code_t PixmanFormat(PixelFormat f) {
    switch (f) {
        case 565: return PIXMAN_r5g6b5;
        case 8888: return PIXMAN_x8r8g8b8;
        default: return PIXMAN_r8g8b8;
    }
}
// A pixman image over the surface's own memory.
inline pixman_image_t* Wrap(CDirectDrawSurface& s) {
    return pixman_image_create_bits(PixmanFormat(s.GetPixelFormat()), s.GetWidth(), s.GetHeight(),
                                    reinterpret_cast<uint32_t*>(s.Lock()), s.GetPitch());
}
#endif

// One line of the closing table: the names of the three benchmarks.
struct RatioRow {
    std::string op;
    std::string ours;
    std::string pixman;
    std::string floor;
};

// Keeps each benchmark's CPU time per iteration and ends with the table. With
// repetitions the median aggregate is the figure; without aggregates (or with
// only the per-repetition runs) the median of the repetitions is taken, so the
// table reads the same under --benchmark_repetitions and
// --benchmark_report_aggregates_only.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(const std::vector<RatioRow>& rows) : m_rows(rows) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") m_median[name] = r.GetAdjustedCPUTime();
            } else {
                m_samples[name].push_back(r.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %10s %10s %10s %9s %9s\n", "operation (cpu)", "ours", "pixman", "memcpy", "/pixman",
                    "/memcpy");
        for (const RatioRow& e : m_rows) {
            const double ours = Time(e.ours), pix = Time(e.pixman), mem = Time(e.floor);
            if (ours <= 0) continue;
            std::printf("%-28s %10.1f %10.1f %10.1f %9.2f %9.2f\n", e.op.c_str(), ours, pix, mem,
                        pix > 0 ? ours / pix : 0.0, mem > 0 ? ours / mem : 0.0);
        }
    }

private:
    double Time(const std::string& name) const {
        if (auto it = m_median.find(name); it != m_median.end()) return it->second;
        auto it = m_samples.find(name);
        if (it == m_samples.end() || it->second.empty()) return 0.0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    const std::vector<RatioRow>& m_rows;
    std::map<std::string, double> m_median;
    std::map<std::string, std::vector<double>> m_samples;
};

}  // namespace benchsupport
