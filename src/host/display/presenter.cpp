#include "host/display/presenter.h"

#include <SDL.h>

#include <algorithm>

#include "host/display/renderer_choice.h"
#include "host/graphics/menu_text.h"
#include "host/window/menu_bar.h"
#include "host/window/window.h"

namespace host {
namespace {

Uint32 SdlFormat(PresentFormat f) {
    switch (f) {
        case PresentFormat::Xrgb8888: return SDL_PIXELFORMAT_RGB888;  // the fourth byte is never shown
        case PresentFormat::Bgr24: return SDL_PIXELFORMAT_BGR24;
        case PresentFormat::Rgb565: return SDL_PIXELFORMAT_RGB565;
        case PresentFormat::Rgb555: return SDL_PIXELFORMAT_RGB555;
    }
    return SDL_PIXELFORMAT_RGB888;
}

int BytesPerPixel(PresentFormat f) {
    return f == PresentFormat::Xrgb8888 ? 4 : f == PresentFormat::Bgr24 ? 3 : 2;
}

}  // namespace

Presenter& GetPresenter() {
    static Presenter p;
    return p;
}

bool Presenter::Open(HWND window, int width, int height, PresentFormat format) {
    Close();
    m_window = window;
    m_width = width;
    m_height = height;
    m_format = format;
    m_open = true;
    auto* sdlWindow = static_cast<SDL_Window*>(WindowNativeHandle(window));
    if (!sdlWindow || SDL_GetWindowID(sdlWindow) == 0) return true;  // no native window: record only
    // No vsync: the frame clock paces. A renderer named in SDL_RENDER_DRIVER
    // is SDL's to pick; the software renderer draws into the window's own
    // framebuffer, not into a texture of another renderer.
    SDL_Renderer* r = nullptr;
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) || ChooseRenderer(sdlWindow) == RendererKind::Hardware)
        r = SDL_CreateRenderer(sdlWindow, -1, 0);
    if (!r) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        r = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r) return true;
    SDL_Texture* t = SDL_CreateTexture(r, SdlFormat(format), SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!t) {
        SDL_DestroyRenderer(r);
        return true;
    }
    m_renderer = r;
    m_texture = t;
    InstallMenuFontPainter();
    SetMenuRedrawHook([this](HWND w) {
        if (w == m_window) RefreshMenu();
    });
    RefreshMenu();
    return true;
}

void Presenter::Close() {
    if (m_renderer) SetMenuRedrawHook(nullptr);
    if (m_barTexture) SDL_DestroyTexture(static_cast<SDL_Texture*>(m_barTexture));
    if (m_listTexture) SDL_DestroyTexture(static_cast<SDL_Texture*>(m_listTexture));
    m_listTexture = nullptr;
    if (m_texture) SDL_DestroyTexture(static_cast<SDL_Texture*>(m_texture));
    if (m_renderer) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(m_renderer));
    m_barTexture = m_texture = m_renderer = nullptr;
    m_open = false;
    m_fullscreen = false;
}

bool Presenter::Present(const uint8_t* bits, int pitch, int bufferWidth, int bufferHeight, const RECT& src) {
    if (!m_open || !bits || !IsWindow(m_window)) return false;
    RECT r = src;
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(std::min<LONG>(r.right, bufferWidth), m_width);
    r.bottom = std::min<LONG>(std::min<LONG>(r.bottom, bufferHeight), m_height);
    if (r.right <= r.left || r.bottom <= r.top) return false;
    ++m_presents;
    if (m_hook) m_hook(r);
    if (!m_texture) return true;
    SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    const uint8_t* first = bits + static_cast<ptrdiff_t>(r.top) * pitch + r.left * BytesPerPixel(m_format);
    SDL_UpdateTexture(static_cast<SDL_Texture*>(m_texture), &rect, first, pitch);
    Render();
    return true;
}

void Presenter::Redraw() {
    if (m_texture && IsWindow(m_window)) Render();
}

namespace {
void Blit(SDL_Renderer* r, void** texture, const std::vector<uint32_t>& px, int w, int h, SDL_Rect dst) {
    if (px.empty() || w <= 0 || h <= 0) return;
    int tw = 0, th = 0;
    if (*texture) SDL_QueryTexture(static_cast<SDL_Texture*>(*texture), nullptr, nullptr, &tw, &th);
    if (*texture && (tw != w || th != h)) {
        SDL_DestroyTexture(static_cast<SDL_Texture*>(*texture));
        *texture = nullptr;
    }
    if (!*texture) *texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!*texture) return;
    SDL_UpdateTexture(static_cast<SDL_Texture*>(*texture), nullptr, px.data(), w * 4);
    SDL_Rect src{0, 0, dst.w, dst.h};
    SDL_RenderCopy(r, static_cast<SDL_Texture*>(*texture), &src, &dst);
}
}  // namespace

void Presenter::Render() {
    auto* r = static_cast<SDL_Renderer*>(m_renderer);
    const bool hasMenu = GetMenu(m_window) != nullptr;
    const int top = (!m_fullscreen && hasMenu) ? kMenuBarHeight : 0;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_Rect dst{0, top, m_width, m_height};
    SDL_RenderCopy(r, static_cast<SDL_Texture*>(m_texture), nullptr, &dst);
    const int barRows = !hasMenu ? 0 : m_fullscreen ? std::min(GetFullscreenMenuRows(m_window), kMenuBarHeight)
                                                    : kMenuBarHeight;
    if (barRows > 0) {
        Blit(r, &m_barTexture, m_bar, m_width, kMenuBarHeight, SDL_Rect{0, 0, m_width, barRows});
        const int w = m_listPlace.right - m_listPlace.left, h = m_listPlace.bottom - m_listPlace.top;
        Blit(r, &m_listTexture, m_list, w, h, SDL_Rect{m_listPlace.left, m_listPlace.top, w, h});
    }
    SDL_RenderPresent(r);
}

void Presenter::RefreshMenu() {
    HMENU menu = GetMenu(m_window);
    MenuBar& bar = GetMenuBar();
    bar.Layout(menu, m_width);
    m_bar = menu ? bar.RenderBar(m_width) : std::vector<uint32_t>{};
    MenuRect place{0, 0, 0, 0};
    m_list = bar.RenderDropDown(&place);
    m_listPlace = RECT{place.left, place.top, place.right, place.bottom};
    Redraw();
}

bool Presenter::SetFullscreen(bool on) {
    if (!m_open) return false;
    if (!SetEmulatedFullscreen(m_window, on)) return false;
    m_fullscreen = on;
    SetFullscreenMenuRows(m_window, 0);
    if (m_renderer) {
        auto* r = static_cast<SDL_Renderer*>(m_renderer);
        if (on)
            SDL_RenderSetLogicalSize(r, m_width, m_height);
        else
            SDL_RenderSetLogicalSize(r, 0, 0);
        Render();
    }
    return true;
}

}  // namespace host
