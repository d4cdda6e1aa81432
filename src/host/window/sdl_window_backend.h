// The real window backend, on SDL2.
#pragma once

#include <memory>

#include "host/window/window.h"

namespace host {

std::unique_ptr<WindowBackend> MakeSdlWindowBackend();
// The SDL window (an SDL_Window*), for the display service's renderer.
void* SdlWindowOf(WindowBackend& backend);

}  // namespace host
