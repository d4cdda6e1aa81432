// Which SDL renderer shows the frames. Without graphics hardware, SDL's
// default is OpenGL on a software rasteriser, which costs far more start-up
// time, memory and threads than copying one 800 x 600 picture needs; with
// hardware, the GPU scales the letterboxed full screen for free.
#pragma once

#include <optional>

struct SDL_Window;

namespace host {

enum class RendererKind { Software, Hardware };

// The TORVELUN_RENDERER setting: "software" or "hardware" in any case;
// anything else (or nothing) leaves the choice to the probe.
std::optional<RendererKind> ParseRendererSetting(const char* setting);

// The decision itself: a setting wins; otherwise hardware only where the
// window system offers direct rendering and a render node can be opened.
RendererKind ChooseRendererKind(std::optional<RendererKind> setting, bool directRendering, bool renderNode);

// Reads the setting and probes the window's display and /dev/dri.
RendererKind ChooseRenderer(SDL_Window* window);

}  // namespace host
