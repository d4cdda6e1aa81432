/*
 * Hands out DCs that lie over the presenter's stored picture, so drawing changes that picture
 * itself. GetDC and CreateDC both go through PictureDC and differ in kind and origin;
 * PresentWindowDcRect then shows a drawn rectangle.
 */
#include "host/display/window_dc.h"

#include <cstring>

#include "host/display/presenter.h"
#include "host/window/window.h"

namespace host {

namespace {

PixelLayout LayoutOf(PresentFormat f) {
    switch (f) {
        case PresentFormat::Xrgb8888: return PixelLayout::Bgrx32;
        case PresentFormat::Bgr24: return PixelLayout::Bgr24;
        case PresentFormat::Rgb565: return PixelLayout::Rgb565;
        case PresentFormat::Rgb555: return PixelLayout::Rgb555;
    }
    return PixelLayout::Bgrx32;
}

HDC PictureDC(DcKind kind) {
    Presenter& p = GetPresenter();
    if (!p.IsOpen() || !IsWindow(p.GetWindow())) return nullptr;
    HDC dc = CreateMemoryDC(p.PictureBits(), p.PictureWidth(), p.PictureHeight(), p.PicturePitch(),
                            LayoutOf(p.GetFormat()));
    if (!dc) return nullptr;
    POINT origin{0, 0};
    // A screen DC records where the client area starts on the screen; a window DC keeps 0, 0.
    if (kind == DcKind::Screen) ClientToScreen(p.GetWindow(), &origin);
    dc->SetKind(kind, p.GetWindow(), origin.x, origin.y);
    return dc;
}

}  // namespace

HDC GetDC(HWND window) {
    // A presenter never opened has a null window, which a null argument would otherwise match.
    if (!window || window != GetPresenter().GetWindow()) return nullptr;
    return PictureDC(DcKind::Window);
}

int ReleaseDC(HWND, HDC dc) {
    if (!dc) return 0;
    DeleteDC(dc);
    return 1;
}

HDC CreateDC(const char* driver, const char*, const char*, const void*) {
    if (!driver || std::strcmp(driver, "DISPLAY") != 0) return nullptr;
    return PictureDC(DcKind::Screen);
}

void PresentWindowDcRect(HDC dc, const RECT& r) {
    Presenter& p = GetPresenter();
    // The picture may have been made anew since the DC was taken.
    if (!dc || dc->Window() != p.GetWindow() || dc->Bits() != p.PictureBits()) return;
    // Present sees that its source is the picture and skips the copy into it, leaving the upload
    // and the drawing.
    p.PresentPicture(r);
}

}  // namespace host
