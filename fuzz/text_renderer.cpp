// Text, face and state of the glyph renderer as a script, a save or the
// settings could give them: every entry point, every mode and layout, cells
// of any size and positions anywhere, must stay inside the destination.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "host/display/ddraw.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/direct_draw_surface.h"
#include "text/text_renderer.h"

namespace {

constexpr PixelFormat kFormats[5] = {kPixelFormatGdi, kPixelFormat555, kPixelFormat565, kPixelFormat888,
                                     kPixelFormat8888};

struct World {
    std::unique_ptr<CTextRenderer> renderer;
    CDirectDrawSurface surface;
};

// One renderer per format, made once: the work image keeps the format it
// was made in.
World& WorldFor(int index) {
    static World worlds[5];
    static int current = -1;
    World& w = worlds[index];
    if (index != current) {
        current = index;
        CDirectDrawManager* m = GetDirectDrawManager();
        m->Init(nullptr, 0, kFormats[index] == kPixelFormatGdi ? 1 : 0);
        m->SetPixelFormat(kFormats[index]);
    }
    if (!w.renderer) {
        w.renderer = std::make_unique<CTextRenderer>();
        w.renderer->Init();
        w.surface.Create(61, 37, DDSCAPS_SYSTEMMEMORY);
    }
    return w;
}

int16_t Int16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    World& w = WorldFor(data[0] % 5);
    CTextRenderer& r = *w.renderer;
    r.SetMode(static_cast<int8_t>(data[1]));
    r.SetSize(data[2] % 170, data[3]);
    r.SetPos(Int16(data + 4) % 120, Int16(data + 6) % 90);
    r.SetColor(data[8], data[9], data[10]);
    r.SetWeight(data[11] % 12);
    data += 12;
    size -= 12;
    // A face of up to 40 bytes without a terminator, then the text.
    const size_t faceLength = size ? data[0] % 41 : 0;
    if (size) {
        ++data;
        --size;
    }
    char face[41] = {};
    const size_t faceBytes = faceLength < size ? faceLength : size;
    std::memcpy(face, data, faceBytes);
    std::memset(face + faceBytes, 'x', sizeof face - 1 - faceBytes);
    r.SetFace(face);
    data += faceBytes;
    size -= faceBytes;
    const std::string text(reinterpret_cast<const char*>(data), size > 8 ? 8 : size);
    r.DrawToLayer(&w.surface, text.c_str());
    r.DrawToSurface(&w.surface, text.c_str());
    HDC dc = nullptr;
    if (w.surface.GetDC(&dc) == 0 && dc) {
        r.DrawToDC(dc, text.c_str());
        w.surface.ReleaseDC(dc);
    }
    return 0;
}
