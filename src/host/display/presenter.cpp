#include "host/display/presenter.h"

#include <SDL.h>

#include <algorithm>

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
    SDL_Renderer* r = SDL_CreateRenderer(sdlWindow, -1, 0);  // no vsync: the frame clock paces
    if (!r) r = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!r) return true;
    SDL_Texture* t = SDL_CreateTexture(r, SdlFormat(format), SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!t) {
        SDL_DestroyRenderer(r);
        return true;
    }
    m_renderer = r;
    m_texture = t;
    return true;
}

void Presenter::Close() {
    if (m_barTexture) SDL_DestroyTexture(static_cast<SDL_Texture*>(m_barTexture));
    if (m_texture) SDL_DestroyTexture(static_cast<SDL_Texture*>(m_texture));
    if (m_renderer) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(m_renderer));
    m_barTexture = m_texture = m_renderer = nullptr;
    m_open = false;
    m_fullscreen = false;
    m_fullscreenBarRows = 0;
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

void Presenter::Render() {
    auto* r = static_cast<SDL_Renderer*>(m_renderer);
    const bool windowedBar = !m_fullscreen && GetMenu(m_window) && !m_bar.empty();
    const int top = (!m_fullscreen && GetMenu(m_window)) ? kMenuBarHeight : 0;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_Rect dst{0, top, m_width, m_height};
    SDL_RenderCopy(r, static_cast<SDL_Texture*>(m_texture), nullptr, &dst);
    const int barRows = windowedBar ? kMenuBarHeight : (m_fullscreen ? m_fullscreenBarRows : 0);
    if (barRows > 0 && !m_bar.empty()) {
        if (!m_barTexture)
            m_barTexture = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, m_barWidth,
                                             m_barRows);
        if (m_barTexture) {
            SDL_UpdateTexture(static_cast<SDL_Texture*>(m_barTexture), nullptr, m_bar.data(), m_barWidth * 4);
            SDL_Rect bar{0, 0, m_barWidth, std::min(barRows, m_barRows)};
            SDL_RenderCopy(r, static_cast<SDL_Texture*>(m_barTexture), &bar, &bar);
        }
    }
    SDL_RenderPresent(r);
}

bool Presenter::SetFullscreen(bool on) {
    if (!m_open) return false;
    if (!SetEmulatedFullscreen(m_window, on)) return false;
    m_fullscreen = on;
    m_fullscreenBarRows = 0;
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

void Presenter::SetFullscreenBarRows(int rows) {
    m_fullscreenBarRows = rows;
    Redraw();
}

void Presenter::SetMenuBarPixels(const uint32_t* xrgb, int width, int rows) {
    if (!xrgb || width <= 0 || rows <= 0) return;
    if (width != m_barWidth || rows != m_barRows) {
        if (m_barTexture) SDL_DestroyTexture(static_cast<SDL_Texture*>(m_barTexture));
        m_barTexture = nullptr;
    }
    m_bar.assign(xrgb, xrgb + static_cast<size_t>(width) * rows);
    m_barWidth = width;
    m_barRows = rows;
}

}  // namespace host
