/*
 * Holds a page of text off screen and lays rectangles of it onto the target it mirrors. SetTarget
 * must come first, since it gives the layer its pixels; DrawPage then replaces what the layer
 * holds, and BlitWithEffect, called on the layer itself, carries it over to the target. The target
 * is kept as a plain pointer and never freed here, so it has to outlive its use by the layer.
 */
#include "text/text_layer.h"

#include <algorithm>
#include <cmath>

#include "host/system/system.h"
#include "text/text_drawing.h"

namespace {

// The sine wave of type 4 runs on across calls for the whole program.
double g_dRevealAngle = 0.0;

}  // namespace

CLayerSurface::CLayerSurface() : m_pTarget(nullptr) {}

int CLayerSurface::Clear() {
    FillRect(0, 0, GetWidth(), GetHeight(), 0, 0, 0);
    GetAlphaPlane()->Fill(0);
    return 1;
}

int CLayerSurface::SetTarget(CDirectDrawSurface* target) {
    // The target is compared by pointer and size, so a repeated call keeps the text already drawn,
    // while a resized target gets a new, empty layer.
    if (target && target == m_pTarget && HasPixels() && GetWidth() == target->GetWidth() &&
        GetHeight() == target->GetHeight())
        return 1;
    Free();
    m_pTarget = target;
    if (target && target->GetWidth() > 0 && target->GetHeight() > 0) {
        Create(target->GetWidth(), target->GetHeight(), DDSCAPS_SYSTEMMEMORY);
        Clear();
    }
    return 1;
}

int CLayerSurface::BlitWithEffect(int type, int32_t shift, int x, int y, int width, int height) {
    if (!m_pTarget || x < 0 || y < 0 || width < 0 || height < 0) return 0;
    if (int64_t{x} + width > m_pTarget->GetWidth() || int64_t{y} + height > m_pTarget->GetHeight()) return 0;
    if (type < 0 || type > 4) return 1;
    m_pTarget->Blt(x, y, width, height, this, x, y, 0);

    CAlphaPlane* to = m_pTarget->GetAlphaPlane();
    CAlphaPlane* from = GetAlphaPlane();
    if (type == 0) {
        if (shift != 0) {
            to->Blt(x, y, width, height, from, x, y, 0);
        } else {
            to->FillRect(x, y, width, height, 0);
        }
        return 1;
    }
    if (!to->IsCreated() || !from->IsCreated()) return 1;
    // The mask keeps the shift below the width of a 32-bit value; a shift of 32 acts as 0.
    const int s = shift & 31;
    // Rows and columns that lie on both planes.
    const int bottom = std::min({y + height, to->GetHeight(), from->GetHeight()});
    const int right = std::min(x + width, to->GetWidth());
    const int readRight = std::min(right, from->GetWidth());
    for (int row = y; row < bottom; ++row) {
        int move = 0;
        if (type == 3) {
            move = 2 * (host::Rand() % (s + 1));
        } else if (type == 4) {
            g_dRevealAngle += 0.01;
            move = 2 * static_cast<int>(std::sin(g_dRevealAngle));
        }
        const uint8_t* src = from->GetRow(row);
        uint8_t* dst = to->GetRow(row);
        for (int c = x; c < readRight; ++c) {
            const int d = c + move;
            // Alpha moved past the rectangle's sides is dropped, and columns the move leaves
            // uncovered keep the target's old alpha.
            if (d < x || d >= right) continue;
            uint32_t v = static_cast<uint32_t>(src[c]) >> s;
            // At most s bits go back up after s went down, so the value still fits a byte: with s
            // = 3, alpha 200 becomes 25 and then 25, 50, 100 or 200.
            if (type == 2) v <<= host::Rand() % (s + 1);
            dst[d] = static_cast<uint8_t>(v);
        }
    }
    return 1;
}

CTextLayer::CTextLayer() : m_pTarget(nullptr) {}

int CTextLayer::SetTarget(CDirectDrawSurface* target) {
    if (!target) return 0;
    m_pTarget = target;
    return m_Layer.SetTarget(target);
}

int CTextLayer::DrawPage(const MessagePage& page, int xOffset, int yOffset, int readFlag) {
    m_Layer.Clear();
    DrawMessagePage(&m_Layer, page, xOffset, yOffset, readFlag);
    return 1;
}
