// The copy, key, alpha and fill blitters of surfaces. Format 0 hands each
// call to the CDIB twin; the others lock, clip and run the loop of the format.
#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"
#include "platform/draw/blit_kernels.h"
#include "platform/draw/direct_draw_surface.h"

namespace {

// Unlocks both surfaces of a two-image blit when it ends.
struct LockPair {
    CDirectDrawSurface* a;
    CDirectDrawSurface* b;
    ~LockPair() {
        if (a) a->Unlock();
        if (b) b->Unlock();
    }
};

}  // namespace

int CDirectDrawSurface::Blt(int dx, int dy, int w, int h, CDirectDrawSurface* source, int sx, int sy, int mode) {
    if (!source) return 3;
    if (m_nPixelFormat == kPixelFormatGdi) {
        if (!SameFormat(source)) return 1;
        return CDIB::Blt(dx, dy, w, h, source, sx, sy, mode);
    }
    if (!m_lpDDS || !source->m_lpDDS) return 3;
    if (!SameFormat(source)) return 1;
    ImageView d{}, s{};
    BltRect r{};
    if (source == this && mode == 0 && dx == sx && dy == sy) {
        // A copy onto itself changes no pixel, but the area still counts as
        // drawn: the weather copies the back buffer onto itself every frame
        // so that the whole frame is presented.
        if (!LockView(d)) return 1;
        r = BltRect::ForBlt(dx, dy, w, h, d.width, d.height, sx, sy, d.width, d.height);
        const bool inside = ClipBlt(r);
        Unlock();
        if (!inside) return 1;
        AddDirtyRect(r.clipDx, r.clipDy, r.clipDx + r.clipWidth, r.clipDy + r.clipHeight);
        return 0;
    }
    {
        if (!LockViews(source, d, s)) return 1;
        LockPair unlock{this, source};
        r = BltRect::ForBlt(dx, dy, w, h, d.width, d.height, sx, sy, s.width, s.height);
        if (!ClipBlt(r)) return 1;
        AddDirtyRect(r.clipDx, r.clipDy, r.clipDx + r.clipWidth, r.clipDy + r.clipHeight);
        if (mode != 2) {
            blit::CopyRect(d, s, r, mode != 0);
            return 0;
        }
    }
    // The alpha blit locks for itself.
    InnerAlphaBlt(r.clipDx, r.clipDy, r.clipWidth, r.clipHeight, source, r.clipSx, r.clipSy);
    return 0;
}

int CDirectDrawSurface::InnerAlphaBlt(int dx, int dy, int w, int h, CDirectDrawSurface* source, int sx, int sy) {
    if (source == this) return 4;
    if (!source) return 3;
    if (!SameFormat(source)) return 1;
    if (m_nPixelFormat == kPixelFormatGdi) return CDIB::InnerAlphaBlt(dx, dy, w, h, source, sx, sy);
    const bool mmx = IsMmxAvailable() != 0;
    if (!IsKnownPixelFormat(m_nPixelFormat)) {
        g_ErrorLog.Write(mmx ? u8"CDirectDrawSurface::InnerAlphaBlt(MMX on)で謎のピクセルフォーマットが…"_sj.str()
                             : u8"CDirectDrawSurface::InnerAlphaBlt(MMX off)で謎のピクセルフォーマットが…"_sj.str());
        return 1;
    }
    ImageView d{}, s{};
    if (!LockViews(source, d, s)) return 1;
    LockPair unlock{this, source};
    // A source without a plane of its own size (an attached frame, or a plane
    // that could not be had) changes nothing.
    const CAlphaPlane& alpha = source->m_Alpha;
    if (!alpha.IsCreated() || alpha.GetWidth() != s.width || alpha.GetHeight() != s.height) return 0;
    BltRect r = BltRect::ForBlt(dx, dy, w, h, d.width, d.height, sx, sy, s.width, s.height);
    if (!ClipBlt(r)) return 0;
    blit::AlphaRect(d, s, alpha, r.clipDx, r.clipDy, r.clipWidth, r.clipHeight, r.clipSx, r.clipSy, mmx);
    return 0;
}

int CDirectDrawSurface::FillRect(int x, int y, int w, int h, int red, int green, int blue) {
    if (m_nPixelFormat == kPixelFormatGdi) return CDIB::FillRect(x, y, w, h, red, green, blue);
    if (!m_lpDDS) return 3;
    if (m_bZeroPixels && blit::PackColour(m_nPixelFormat, red, green, blue) == 0) {
        // Zero over pixels that are all zero: only the dirty rectangle grows.
        BltRect r = BltRect::ForFill(x, y, w, h, GetWidth(), GetHeight());
        if (!ClipBlt(r)) return 2;
        AddDirtyRect(r.clipDx, r.clipDy, r.clipDx + r.clipWidth, r.clipDy + r.clipHeight);
        return 0;
    }
    ImageView d{};
    if (!LockView(d)) return 1;
    LockPair unlock{this, nullptr};
    BltRect r = BltRect::ForFill(x, y, w, h, d.width, d.height);
    if (!ClipBlt(r)) return 2;
    blit::FillRect(d, r, red, green, blue);
    AddDirtyRect(r.clipDx, r.clipDy, r.clipDx + r.clipWidth, r.clipDy + r.clipHeight);
    return 0;
}

int CDirectDrawSurface::CopyFromDib(CDIB* dib) {
    if (!dib || dib->GetWidth() != GetWidth() || dib->GetHeight() != GetHeight()) return 1;
    HDC dc = nullptr;
    if (GetDC(&dc) != 0) return 1;
    host::BitBlt(dc, 0, 0, GetWidth(), GetHeight(), dib->GetDC(), 0, 0, SRCCOPY);
    ReleaseDC(dc);
    AddDirtyRect(0, 0, GetWidth(), GetHeight());
    return 0;
}

int CDirectDrawSurface::Invert() {
    if (m_nPixelFormat == kPixelFormatGdi) return CDIB::Invert();
    ImageView d{};
    if (!LockView(d)) return 1;
    blit::Invert(d);
    Unlock();
    return 0;
}

int CDirectDrawSurface::Noise(int a, int b, int c, int d) {
    if (m_nPixelFormat == kPixelFormatGdi) return CDIB::Noise(a, b, c, d);
    if (!IsKnownPixelFormat(m_nPixelFormat)) {
        g_ErrorLog.Printf(u8"CDirectDrawSurface::Noiseで謎のピクセルフォーマットが… %d"_sj, m_nPixelFormat);
        return 1;
    }
    ImageView v{};
    if (!LockView(v)) return 1;
    blit::Noise(v, s_nNoiseState);
    Unlock();
    return 0;
}

int CDirectDrawSurface::AddBrightness(CDirectDrawSurface* source, int level) {
    if (!source || !SameFormat(source)) return 1;
    if (m_nPixelFormat == kPixelFormatGdi) return CDIB::AddBrightness(source, level);
    ImageView d{}, s{};
    if (!LockViews(source, d, s)) return 1;
    LockPair unlock{this, source};
    if (s.width != d.width || s.height != d.height) return 1;
    blit::AddBrightness(d, s, level);
    return 0;
}
