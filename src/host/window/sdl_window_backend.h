// The real window backend, on SDL2.
#pragma once

#include <functional>
#include <memory>

#include "host/window/window.h"

namespace host {

std::unique_ptr<WindowBackend> MakeSdlWindowBackend();
// The SDL window (an SDL_Window*), for the display service's renderer.
void* SdlWindowOf(WindowBackend& backend);

// The window pixel, near guess, whose position the renderer maps back to the
// client pixel `client` (toClient gives the client coordinate of a window
// pixel on one axis). Where the client is shown smaller than it is, some
// client pixels have no window pixel: the nearest one is taken.
int WindowPixelFor(int client, int guess, const std::function<float(int)>& toClient);

}  // namespace host
