/*
 * Paints go into a zeroed buffer in the presenter's format. BeginPaint makes it, wraps it in a
 * memory DC and validates the window; EndPaint presents it, then frees both. The map from DC to
 * buffer links the two calls, so EndPaint refuses a DC it doesn't hold.
 */
#include "host/display/paint.h"

#include <cstdint>
#include <map>
#include <vector>

#include "host/display/presenter.h"
#include "host/window/window.h"

namespace host {
namespace {

PixelLayout LayoutOf(PresentFormat f) {
    switch (f) {
        case PresentFormat::Xrgb8888: return PixelLayout::Bgrx32;
        case PresentFormat::Rgb565: return PixelLayout::Rgb565;
        case PresentFormat::Rgb555: return PixelLayout::Rgb555;
        case PresentFormat::Bgr24: break;
    }
    return PixelLayout::Bgr24;
}

// The pixels behind each paint DC still open.
std::map<HDC, std::vector<uint8_t>>& Buffers() {
    static std::map<HDC, std::vector<uint8_t>> b;
    return b;
}

}  // namespace

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    RECT client{};
    if (!paint || !GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return nullptr;
    const PixelLayout layout = LayoutOf(GetPresenter().GetFormat());
    // Rows are rounded up to four bytes: 5 pixels of 3 bytes make 15, and (15 + 3) & ~3 gives 16.
    const int pitch = (client.right * BytesPerPixel(layout) + 3) & ~3;
    std::vector<uint8_t> bits(static_cast<size_t>(pitch) * static_cast<size_t>(client.bottom));
    HDC dc = CreateMemoryDC(bits.data(), client.right, client.bottom, pitch, layout);
    if (!dc) return nullptr;
    // Moving the vector keeps its heap block, so the pointer given to the DC stays good.
    Buffers().emplace(dc, std::move(bits));
    ValidateRect(window, nullptr);
    *paint = PAINTSTRUCT{dc, FALSE, client};
    return dc;
}

bool EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint) return false;
    auto it = Buffers().find(paint->hdc);
    if (it == Buffers().end()) return false;
    const DeviceContext* dc = paint->hdc;
    // The result is dropped: true below means the DC was known, not that anything was shown.
    GetPresenter().Present(it->second.data(), dc->Pitch(), dc->Width(), dc->Height(), paint->rcPaint);
    (void)window;
    DeleteDC(paint->hdc);
    Buffers().erase(it);
    return true;
}

}  // namespace host
