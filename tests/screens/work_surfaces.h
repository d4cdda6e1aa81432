// The application makes its two 800 x 600 work surfaces at start-up, which
// the screen fixture skips; the title and the screens fade between them.
#pragma once

#include "game/game_app.h"
#include "platform/draw/direct_draw_surface.h"

namespace testsupport {

inline void MakeWorkSurfaces(CGameApp* app) {
    for (CDirectDrawSurface* s : {app->GetWorkSurface1(), app->GetWorkSurface2()})
        if (!s->HasPixels()) s->Create(800, 600, DDSCAPS_SYSTEMMEMORY);
}

}  // namespace testsupport
