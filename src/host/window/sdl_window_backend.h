// The real window backend, on SDL2.
#pragma once

#include <functional>
#include <memory>

#include "host/window/window.h"

namespace host {

std::unique_ptr<WindowBackend> MakeSdlWindowBackend();
// The SDL window (an SDL_Window*), for the display service's renderer.
void* SdlWindowOf(WindowBackend& backend);
// Starts SDL's video as the game's windows want it (its hints set first);
// false when it cannot start.
bool StartSdlVideo();
// On X11, whether a window manager runs (it announces itself on the root
// window); other window systems always have one. sdlWindow is an SDL_Window*.
bool SdlWindowHasManager(void* sdlWindow);
// Whoever draws into or changes the window outside the backend tells it, so
// that its next poll looks at SDL's queue in full.
void NoteDisplayTouched();

// The window pixel, near guess, whose position the renderer maps back to the
// client pixel `client` (toClient gives the client coordinate of a window
// pixel on one axis). Where the client is shown smaller than it is, some
// client pixels have no window pixel: the nearest one is taken.
int WindowPixelFor(int client, int guess, const std::function<float(int)>& toClient);

// Before SDL's video start: when DBUS_SESSION_BUS_ADDRESS is unset and no
// session bus can be found or launched (no $XDG_RUNTIME_DIR/bus, no
// dbus-launch to run), sets it to an address that fails at once, so that
// libdbus does not fork to search for dbus-launch. Otherwise changes nothing.
void SkipHopelessBusLaunch();

}  // namespace host
