/*
 * Fills a picture's colour plane, and on request its alpha plane, with constant values; SolidBmp
 * passes the result through the BMP writer.
 */
#include "support/pictures.h"

namespace testsupport {

BmpPicture SolidPicture(int w, int h, Rgb c, int alpha, int splitColumn) {
    BmpPicture p;
    p.width = w;
    p.height = h;
    p.bgr.resize(static_cast<size_t>(w) * h * 3);
    for (int i = 0; i < w * h; ++i) {
        p.bgr[3 * i] = static_cast<uint8_t>(c.b);
        p.bgr[3 * i + 1] = static_cast<uint8_t>(c.g);
        p.bgr[3 * i + 2] = static_cast<uint8_t>(c.r);
    }
    // A negative alpha leaves the plane empty. Width 4, alpha 200 and split column 2 give rows of
    // 200 200 0 0.
    if (alpha >= 0) {
        p.alpha.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.alpha[static_cast<size_t>(y) * w + x] =
                    static_cast<uint8_t>((splitColumn < 0 || x < splitColumn) ? alpha : 0);
    }
    return p;
}

std::vector<uint8_t> SolidBmp(int w, int h, Rgb c, int alpha, int splitColumn) {
    return WriteBmp24(SolidPicture(w, h, c, alpha, splitColumn));
}

}  // namespace testsupport
