#include "host/display/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "host/display/renderer_choice.h"
#include "host/graphics/menu_text.h"
#include "host/window/menu_bar.h"
#include "host/window/sdl_window_backend.h"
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

int BytesPerPixel(PresentFormat f) { return PresentBytesPerPixel(f); }

}  // namespace

Presenter& GetPresenter() {
    static Presenter p;
    return p;
}

void Presenter::Fail(PresentFailure kind) {
    const unsigned bit = 1u << static_cast<int>(kind);
    if (m_reported & bit) return;
    m_reported |= bit;
    const char* error = Forced(kind) ? "refused for a test" : SDL_GetError();
    m_failures.push_back(PresentFailureNote{kind, error ? error : ""});
}

std::vector<PresentFailureNote> Presenter::TakeFailures() {
    std::vector<PresentFailureNote> out;
    out.swap(m_failures);
    return out;
}

void Presenter::ForceFailureForTest(PresentFailure kind, bool on) {
    const unsigned bit = 1u << static_cast<int>(kind);
    m_forced = on ? (m_forced | bit) : (m_forced & ~bit);
}

void Presenter::ResetFailuresForTest() {
    m_forced = m_reported = 0;
    m_failures.clear();
}

// Without a native window (tests) nothing is made; a forced failure is still
// reported where the real step would have failed.
bool Presenter::MakeRenderer() {
    auto* sdlWindow = static_cast<SDL_Window*>(WindowNativeHandle(m_window));
    const bool native = sdlWindow && SDL_GetWindowID(sdlWindow) != 0;
    if (Forced(PresentFailure::Renderer)) {
        Fail(PresentFailure::Renderer);
        return false;
    }
    if (!native) return false;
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
    if (!r) {
        Fail(PresentFailure::Renderer);
        return false;
    }
    m_renderer = r;
    SDL_RendererInfo info{};
    m_software = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (m_fullscreen) SDL_RenderSetLogicalSize(r, m_width, m_height);
    return true;
}

bool Presenter::MakeTexture() {
    if (Forced(PresentFailure::Texture)) {
        Fail(PresentFailure::Texture);
        return false;
    }
    if (!m_renderer) return false;
    SDL_Texture* t = SDL_CreateTexture(static_cast<SDL_Renderer*>(m_renderer), SdlFormat(m_format),
                                       SDL_TEXTUREACCESS_STREAMING, m_width, m_height);
    if (!t) {
        Fail(PresentFailure::Texture);
        return false;
    }
    m_texture = t;
    m_needWhole = true;  // a new texture holds nothing yet
    return true;
}

void Presenter::DestroyTextures() {
    for (void** t : {&m_barTexture, &m_listTexture, &m_texture}) {
        if (*t) SDL_DestroyTexture(static_cast<SDL_Texture*>(*t));
        *t = nullptr;
    }
}

bool Presenter::Open(HWND window, int width, int height, PresentFormat format) {
    Close();
    m_window = window;
    m_width = width;
    m_height = height;
    m_format = format;
    m_open = true;
    ClearPicture();
    SetRenderResetHook([this](HWND w, bool device) {
        if (w == m_window) OnRenderReset(device);
    });
    SetNativeDestroyHook([this](HWND w) {
        if (w == m_window) Close();
    });
    if (!MakeRenderer()) return true;  // record only
    if (!MakeTexture()) {
        SDL_DestroyRenderer(static_cast<SDL_Renderer*>(m_renderer));
        m_renderer = nullptr;
        return true;
    }
    InstallMenuFontPainter();
    SetMenuRedrawHook([this](HWND w) {
        if (w == m_window) RefreshMenu();
    });
    RefreshMenu();
    return true;
}

void Presenter::Close() {
    if (m_open) {
        SetRenderResetHook(nullptr);
        SetNativeDestroyHook(nullptr);
    }
    if (m_renderer) SetMenuRedrawHook(nullptr);
    // A renderer outlived by its window points at freed memory: leave it be.
    if (IsWindow(m_window)) {
        DestroyTextures();
        if (m_renderer) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(m_renderer));
    }
    m_barTexture = m_listTexture = m_texture = m_renderer = nullptr;
    m_software = false;
    m_faultedAhead.reset();
    m_open = false;
    m_fullscreen = false;
    m_needWhole = false;
    m_picture = LargeBlock();
}

void Presenter::ClearPicture() {
    m_picture = LargeBlock();
    m_picture = LargeBlock(static_cast<size_t>(std::max(m_width, 0)) * static_cast<size_t>(std::max(m_height, 0)) *
                           static_cast<size_t>(BytesPerPixel(m_format)));
}

bool Presenter::PresentPicture(const RECT& r) {
    if (m_picture.empty()) return false;
    return Present(m_picture.data(), PicturePitch(), m_width, m_height, r);
}

void Presenter::SetFormat(PresentFormat format) {
    if (!m_open || format == m_format) return;
    m_format = format;
    ClearPicture();
    if (!m_renderer) return;
    if (m_texture) SDL_DestroyTexture(static_cast<SDL_Texture*>(m_texture));
    m_texture = nullptr;
    MakeTexture();
}

void Presenter::OnRenderReset(bool device) {
    if (!m_open) return;
    m_needWhole = true;
    if (!m_renderer || !IsWindow(m_window)) return;
    DestroyTextures();
    if (device) {
        SDL_DestroyRenderer(static_cast<SDL_Renderer*>(m_renderer));
        m_renderer = nullptr;
        if (!MakeRenderer()) return;
    }
    MakeTexture();
    RefreshMenu();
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
    if (!m_picture.empty() && bits != m_picture.data()) {
        const int bpp = BytesPerPixel(m_format);
        const size_t rowBytes = static_cast<size_t>(r.right - r.left) * bpp;
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memcpy(m_picture.data() + static_cast<ptrdiff_t>(y) * PicturePitch() + r.left * bpp,
                        bits + static_cast<ptrdiff_t>(y) * pitch + r.left * bpp, rowBytes);
    }
    if (m_hook) m_hook(r);
    if (Forced(PresentFailure::Update)) Fail(PresentFailure::Update);
    const bool whole = r.left == 0 && r.top == 0 && r.right == m_width && r.bottom == m_height;
    if (!m_texture) {
        if (whole) m_needWhole = false;
        return true;
    }
    SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    const uint8_t* first = bits + static_cast<ptrdiff_t>(r.top) * pitch + r.left * BytesPerPixel(m_format);
    if (SDL_UpdateTexture(static_cast<SDL_Texture*>(m_texture), &rect, first, pitch) != 0) {
        Fail(PresentFailure::Update);
        return true;
    }
    if (whole) m_needWhole = false;
    Render();
    return true;
}

void Presenter::Redraw() {
    if (m_renderer && m_texture && IsWindow(m_window)) Render();
}

void Presenter::RebuildBar() {
    HMENU menu = GetMenu(m_window);
    MenuBar& bar = GetMenuBar();
    bar.Layout(menu, m_width);
    m_bar = menu ? bar.RenderBar(m_width) : std::vector<uint32_t>{};
    MenuRect place{0, 0, 0, 0};
    m_list = bar.RenderDropDown(&place);
    m_listPlace = RECT{place.left, place.top, place.right, place.bottom};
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

// Nothing is drawn into a native window that is off screen: what the texture
// holds is drawn when it goes on screen.
void Presenter::Render() {
    if (!PrepareNativeForDrawing(m_window)) return;
    if (TakeMenuRedraw(m_window)) RebuildBar();
    auto* r = static_cast<SDL_Renderer*>(m_renderer);
    const bool hasMenu = GetMenu(m_window) != nullptr;
    const int top = (!m_fullscreen && hasMenu) ? kMenuBarHeight : 0;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_Rect dst{0, top, m_width, m_height};
    if (SDL_RenderCopy(r, static_cast<SDL_Texture*>(m_texture), nullptr, &dst) != 0) Fail(PresentFailure::Copy);
    const int barRows = !hasMenu ? 0 : m_fullscreen ? std::min(GetFullscreenMenuRows(m_window), kMenuBarHeight)
                                                    : kMenuBarHeight;
    if (barRows > 0) {
        Blit(r, &m_barTexture, m_bar, m_width, kMenuBarHeight, SDL_Rect{0, 0, m_width, barRows});
        const int w = m_listPlace.right - m_listPlace.left, h = m_listPlace.bottom - m_listPlace.top;
        Blit(r, &m_listTexture, m_list, w, h, SDL_Rect{m_listPlace.left, m_listPlace.top, w, h});
    }
    SDL_RenderPresent(r);
    ++m_renders;
    NoteDisplayTouched();
}

// Until a whole frame has come the texture holds nothing of the game's: that
// frame brings the bar with it, and the next frame always brings it (the
// display task marks its whole back buffer for it). Drawing the window before
// would show one black frame, at the cost of a present that on a window just
// mapped is the dearest of all: the window's shared memory is fresh for this
// process and for the display server both.
void Presenter::RefreshMenu() {
    RebuildBar();
    if (!m_needWhole)
        Redraw();
    else
        FaultInFrameBuffer();
}

// That present's own share, the faults of the fresh frame buffer's pages on
// this side, need not wait for it: a software renderer draws into the
// window's frame buffer, which SDL makes for the window's size at the first
// present after the window took it. Made here, once the window is mapped at
// its size (the menu's redraw comes after both), its pages are brought in on
// a thread of their own while the game starts, and the first frame finds
// them in. SDL hands the renderer the same buffer for as long as the
// window keeps its size.
void Presenter::FaultInFrameBuffer() {
    if (!m_software || !m_renderer || !PrepareNativeForDrawing(m_window)) return;
    auto* sdlWindow = static_cast<SDL_Window*>(WindowNativeHandle(m_window));
    SDL_Surface* buffer = sdlWindow ? SDL_GetWindowSurface(sdlWindow) : nullptr;
    if (!buffer || !buffer->pixels) return;
    if (m_faultedAhead && m_faultedAhead->begin() == buffer->pixels) return;
    m_faultedAhead.reset();
    m_faultedAhead = std::make_unique<PagesFaultedAhead>(
        buffer->pixels, static_cast<size_t>(buffer->pitch) * static_cast<size_t>(buffer->h));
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
