// Small shared pieces of the blending, rotating and light blitters: 16-bit
// field access, the unlock of what a blit locked, clamps and the mask-plane
// test. Private to those blitters.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/draw/alpha_plane.h"
#include "platform/draw/blit_kernels.h"
#include "platform/draw/direct_draw_surface.h"

namespace fx {

// Unlocks, when the blit ends, every surface whose lock it recorded.
class Unlocker {
public:
    Unlocker() = default;
    Unlocker(const Unlocker&) = delete;
    Unlocker& operator=(const Unlocker&) = delete;
    ~Unlocker() {
        for (int i = 0; i < m_count; ++i) m_surfaces[i]->Unlock();
    }
    // Records the surface when its lock succeeded; returns whether it did.
    bool Add(CDirectDrawSurface* surface, bool locked) {
        if (locked && m_count < kMax) m_surfaces[m_count++] = surface;
        return locked;
    }

private:
    static constexpr int kMax = 3;
    CDirectDrawSurface* m_surfaces[kMax] = {};
    int m_count = 0;
};

// The three colour fields of a 16-bit layout, each as a small number.
struct Fields {
    int r;
    int g;
    int b;
};
inline Fields Split(bool is565, uint16_t v) {
    if (is565) return {v >> 11, (v >> 5) & 0x3F, v & 0x1F};
    return {(v >> 10) & 0x1F, (v >> 5) & 0x1F, v & 0x1F};
}
// Bit 15 of a 555 word belongs to no field and is written 0.
inline uint16_t Join(bool is565, Fields f) {
    if (is565) return static_cast<uint16_t>((f.r << 11) | (f.g << 5) | f.b);
    return static_cast<uint16_t>((f.r << 10) | (f.g << 5) | f.b);
}
// A colour of 8-bit components reduced to the fields of the layout.
inline Fields Reduce(bool is565, int red, int green, int blue) {
    return {red >> 3, is565 ? green >> 2 : green >> 3, blue >> 3};
}

// Rates, levels and weights from callers go through this before any table
// lookup.
inline int ClampByte(int v) { return std::clamp(v, 0, 255); }

// True when the plane can serve as the mask of an image of width × height.
inline bool PlaneFits(const CAlphaPlane* plane, int width, int height) {
    return plane && plane->IsCreated() && plane->GetWidth() == width && plane->GetHeight() == height;
}

}  // namespace fx
