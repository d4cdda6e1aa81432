// The choices window: draws the script's choice rows over the scene and finds
// the row under the mouse. Stand-in: Draw draws nothing yet; the choices
// window fills it in with the same signature.
#pragma once

class CDirectDrawSurface;

class CSelect {
public:
    CSelect() = default;
    virtual ~CSelect() = default;
    CSelect(const CSelect&) = delete;
    CSelect& operator=(const CSelect&) = delete;

    // Draws the window and its rows onto the target, the hovered row in its
    // hovered or (pressed = 1) pressed look.
    int Draw(CDirectDrawSurface* target, int hoveredRow, int pressed);
};
