// Text layers: an off-screen picture with an alpha plane, sized like the
// picture it belongs to, into which a message page is drawn and from which it
// is copied onto that picture with one of five reveal effects.
#pragma once

#include <cstdint>

#include "platform/draw/direct_draw_surface.h"
#include "text/message_records.h"

class CLayerSurface : public CDirectDrawSurface {
public:
    CLayerSurface();

    // Black pixels, alpha 0.
    int Clear();
    // Follows the target: made again, cleared, at the target's size unless
    // it is the same target at the same size. A null target frees the layer.
    int SetTarget(CDirectDrawSurface* target);
    CDirectDrawSurface* GetTarget() const { return m_pTarget; }
    // Copies the rectangle onto the same place of the target: the pixels
    // plainly, the alpha by the type (0 copy or clear, 1 shifted down, 2 with
    // random bits up, 3 rows moved at random, 4 rows moved by a slow sine).
    // 0 without a target or for a rectangle that leaves it; a type outside
    // 0..4 copies nothing.
    int BlitWithEffect(int type, int32_t shift, int x, int y, int width, int height);

private:
    CDirectDrawSurface* m_pTarget;
};

class CTextLayer {
public:
    CTextLayer();

    // 0 for a null target.
    int SetTarget(CDirectDrawSurface* target);
    CDirectDrawSurface* GetTarget() const { return m_pTarget; }
    // Clears the layer and draws the page into it.
    int DrawPage(const MessagePage& page, int xOffset, int yOffset, int readFlag);
    CLayerSurface& GetLayer() { return m_Layer; }

private:
    CDirectDrawSurface* m_pTarget;
    CLayerSurface m_Layer;
};
