// The GDI-mode twins of the copy, key, alpha and fill blitters: the same
// loops over the 24-bit DIB (format 0).
#include <cstring>

#include "platform/draw/blit_kernels.h"
#include "platform/draw/dib.h"

bool CDIB::DibView(ImageView& view) const {
    if (!m_bCreated || !m_pBits) return false;
    view = ImageView{m_pBits, m_nPitch, m_nWidth, m_nHeight, kPixelFormatGdi};
    return true;
}

int CDIB::Blt(int dx, int dy, int w, int h, CDIB* source, int sx, int sy, int mode) {
    ImageView d{}, s{};
    if (!source || !DibView(d) || !source->DibView(s)) return 3;
    BltRect r = BltRect::ForBlt(dx, dy, w, h, d.width, d.height, sx, sy, s.width, s.height);
    if (!ClipBlt(r)) return 1;
    if (mode == 2) {
        InnerAlphaBlt(r.clipDx, r.clipDy, r.clipWidth, r.clipHeight, source, r.clipSx, r.clipSy);
        return 0;
    }
    blit::CopyRect(d, s, r, mode != 0);
    return 0;
}

int CDIB::InnerAlphaBlt(int dx, int dy, int w, int h, CDIB* source, int sx, int sy) {
    if (source == this) return 4;
    ImageView d{}, s{};
    if (!source || !DibView(d) || !source->DibView(s)) return 3;
    const CAlphaPlane& alpha = source->m_Alpha;
    // A source without a plane of its own size has nothing to show.
    if (!alpha.IsCreated() || alpha.GetWidth() != s.width || alpha.GetHeight() != s.height) return 0;
    // Callers hand over a clipped rectangle; clipping again keeps a wrong one
    // inside both images.
    BltRect r = BltRect::ForBlt(dx, dy, w, h, d.width, d.height, sx, sy, s.width, s.height);
    if (!ClipBlt(r)) return 0;
    blit::AlphaRect(d, s, alpha, r.clipDx, r.clipDy, r.clipWidth, r.clipHeight, r.clipSx, r.clipSy,
                    IsMmxAvailable() != 0);
    return 0;
}

int CDIB::FillRect(int x, int y, int w, int h, int red, int green, int blue) {
    ImageView d{};
    if (!DibView(d)) return 0;
    BltRect r = BltRect::ForFill(x, y, w, h, d.width, d.height);
    if (ClipBlt(r)) blit::FillRect(d, r, red, green, blue);
    return 0;
}

int CDIB::Invert() {
    ImageView d{};
    if (!DibView(d)) return 1;
    blit::Invert(d);
    return 0;
}

int CDIB::Noise(int, int, int, int) {
    ImageView d{};
    if (!DibView(d)) return 1;
    blit::Noise(d, s_nNoiseState);
    return 0;
}

int CDIB::AddBrightness(CDIB* source, int level) {
    ImageView d{}, s{};
    if (!source || !DibView(d) || !source->DibView(s)) return 1;
    if (s.width != d.width || s.height != d.height) return 1;
    blit::AddBrightness(d, s, level);
    return 0;
}
