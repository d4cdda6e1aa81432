/*
 * Picks hardware or software rendering for a window. ChooseRenderer takes the environment setting
 * first and returns at once if it parses; otherwise it looks for direct rendering, then for a
 * render node it can open, and lets ChooseRendererKind combine the answers. Only a software result
 * from probing is logged.
 */
#include "host/display/renderer_choice.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/system/system.h"

namespace host {
namespace {

// X11 servers without DRI2 or DRI3 (Xvfb, most remote displays) give OpenGL
// only through a software rasteriser. Other window systems are not probed.
bool DirectRendering(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads the version the caller fills in, so this must come first.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) return false;
    if (info.subsystem != SDL_SYSWM_X11) return true;
    Display* d = info.info.x11.display;
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(d, "DRI3", &opcode, &event, &error) || XQueryExtension(d, "DRI2", &opcode, &event, &error);
}

bool RenderNode() {
    // Render nodes are numbered from 128. Opening one read-write also shows that this process has
    // permission, which the path's existence would not.
    for (int n = 128; n < 136; ++n) {
        char path[32];
        std::snprintf(path, sizeof path, "/dev/dri/renderD%d", n);
        const int fd = ::open(path, O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<RendererKind> ParseRendererSetting(const char* setting) {
    if (setting && strcasecmp(setting, "software") == 0) return RendererKind::Software;
    if (setting && strcasecmp(setting, "hardware") == 0) return RendererKind::Hardware;
    return std::nullopt;
}

RendererKind ChooseRendererKind(std::optional<RendererKind> setting, bool directRendering, bool renderNode) {
    if (setting) return *setting;
    return directRendering && renderNode ? RendererKind::Hardware : RendererKind::Software;
}

RendererKind ChooseRenderer(SDL_Window* window) {
    const std::optional<RendererKind> setting = ParseRendererSetting(std::getenv("TORVELUN_RENDERER"));
    if (setting) return *setting;
    // Without direct rendering no node is tried, so direct alone tells the two software reasons
    // apart: true here with software chosen means that no node opened.
    const bool direct = DirectRendering(window), node = direct && RenderNode();
    const RendererKind kind = ChooseRendererKind(std::nullopt, direct, node);
    if (kind == RendererKind::Software)
        DiagLine(direct ? "renderer: software (no render node could be opened)"
                        : "renderer: software (the display offers no direct rendering)");
    return kind;
}

}  // namespace host
