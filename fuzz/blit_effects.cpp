// Runs the blending, rotating, zooming, line and additive blits with
// positions, sizes, rates, angles and zooms taken from the input, on small
// images of a layout the input picks, so the sanitizers see any read or write
// outside an image and any overflow in the clipping and stepping.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/display/ddraw.h"
#include "host/system/system.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/draw/lookup_tables.h"

namespace {

// Hands out the fuzz bytes in order. Once they run out each read gives 0, so a short input still
// fills every parameter, and the value a byte ends up as depends on how many reads came before it.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int32_t Int() {
        uint32_t v = 0;
        // The first byte ends up highest: 00 00 01 02 gives 258. The shifts are done unsigned, so
        // a set top bit can't overflow.
        for (int k = 0; k < 4; ++k) v = v << 8 | Byte();
        return static_cast<int32_t>(v);
    }
    // Mostly small values, now and then any int32.
    int32_t Coord() {
        const uint8_t kind = Byte();
        // 200 of the 256 kinds take one more byte as -128 to 127; the other 56 take four more and
        // can reach the int32 limits.
        if (kind < 200) return static_cast<int8_t>(Byte());
        return Int();
    }
    // Takes five bytes in either case, four for the value and one for the choice. An odd choice
    // byte keeps the raw bit pattern, which may be NaN, infinite or denormal; an even one gives a
    // whole number from -8191 to 8191.
    float Zoom() {
        const int32_t v = Int();
        float f;
        std::memcpy(&f, &v, sizeof f);
        return (Byte() & 1) ? f : static_cast<float>(v % 8192);
    }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    bool Empty() const { return m_pos >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

LPDIRECTDRAW DirectDrawObject() {
    // Created on the first call and then shared by the surfaces of all later inputs.
    static LPDIRECTDRAW dd = [] {
        LPDIRECTDRAW p = nullptr;
        host::DirectDrawCreate(nullptr, &p, nullptr);
        return p;
    }();
    return dd;
}

// Fills whole rows, padding included, by using the pitch and not the width. A surface that can't
// be locked keeps its contents, and the alpha plane is filled only where the layout has one.
void Make(CDirectDrawSurface& s, PixelFormat format, int w, int h, uint8_t seed) {
    s.CreateWith(DirectDrawObject(), w, h, DDSCAPS_SYSTEMMEMORY, format);
    uint8_t* bits = s.Lock();
    if (bits) std::memset(bits, seed, static_cast<size_t>(s.GetPitch()) * s.GetHeight());
    s.Unlock();
    if (CAlphaPlane* a = s.GetAlphaPlane(); a->IsCreated()) a->Fill(seed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The tables are built once per process, before the first blit; if that fails, every input
    // returns at once.
    static const bool ready = [] {
        return g_LookupTables.Build(16, 16) == 0;
    }();
    if (!ready) return 0;
    Input in(data, size);
    static const PixelFormat kFormats[] = {kPixelFormatGdi, kPixelFormat555, kPixelFormat565, kPixelFormat888,
                                           kPixelFormat8888};
    const PixelFormat format = kFormats[in.Byte() % 5];
    host::SetMmxOverride(in.Byte() & 1);
    // Sides run from 1 to 24, so no image is empty, while a coordinate can easily lie outside it.
    const int w = 1 + in.Byte() % 24, h = 1 + in.Byte() % 24;
    const int sw = 1 + in.Byte() % 24, sh = 1 + in.Byte() % 24;
    CDirectDrawSurface dst, a, b;
    Make(dst, format, w, h, 0x11);
    // Each side of a follows either dst or b, so sources of equal and of different size both reach
    // the two-source blits.
    Make(a, format, (in.Byte() & 1) ? w : sw, (in.Byte() & 1) ? h : sh, 0x5A);
    Make(b, format, sw, sh, 0xC3);
    CAlphaPlane mask;
    mask.Create((in.Byte() & 1) ? w : sw, h);
    mask.Fill(in.Byte());
    // From 0 to 1020 bytes, chosen without regard to the image size, so MaskBlend meets tables
    // that are empty, short or too long.
    std::vector<uint8_t> maskBytes(static_cast<size_t>(in.Byte()) * 4, 0x80);

    // Every turn takes at least the operation byte, so the loop ends. The last turn may run partly
    // on zeros.
    while (!in.Empty()) {
        const int op = in.Byte() % 14;
        // These seven are read for every operation, used or not; angles, zooms and colours are
        // then read by the case that needs them.
        const int x = in.Coord(), y = in.Coord(), cw = in.Coord(), ch = in.Coord();
        const int sx = in.Coord(), sy = in.Coord(), v = in.Coord();
        switch (op) {
            case 0: dst.CrossFadeBlt(&a, x, y, cw, ch, &b, sx, sy, v); break;
            case 1: dst.MaskBlend(&a, &b, maskBytes); break;
            case 2: dst.TintBlt(x, y, cw, ch, &b, sx, sy, v, in.Coord(), in.Coord(), in.Coord()); break;
            case 3: dst.Tint(v, x, y, cw); break;
            case 4: dst.TintRect(x, y, cw, ch, v, sx, sy, 7); break;
            case 5: dst.ScreenBlt(x, y, cw, ch, &b, sx, sy); break;
            case 6: dst.RotateZoomBlt(x, y, sx, sy, &b, in.Int(), in.Zoom()); break;
            case 7: dst.RotateZoomKeyBlt(x, y, &b, sx, sy, cw, ch, in.Int(), in.Zoom()); break;
            case 8: dst.RotateZoomKeyBltMasked(x, y, &b, sx, sy, cw, ch, in.Int(), in.Zoom(), &mask); break;
            case 9: dst.ZoomAlphaBlt(x, y, &b, in.Int()); break;
            case 10: dst.LightenLine(x, y, cw, ch, v); break;
            case 11: dst.LightenLineMasked(x, y, cw, ch, v, &mask); break;
            case 12: dst.StretchAddBltMasked(x, y, cw, ch, &b, (v & 1) ? &mask : nullptr); break;
            // Draws into the mask itself, so later masked blits in the same input work with the
            // changed mask.
            case 13: mask.RotateZoomBlt(x, y, sx, sy, b.GetAlphaPlane(), in.Int(), in.Zoom()); break;
        }
    }
    // The override is process-wide, so it is put back before the next input.
    host::SetMmxOverride(-1);
    return 0;
}
