// The primary surface's stand-in: one SDL renderer with one streaming texture
// in the back buffer's layout. Presenting a rectangle uploads that rectangle
// and shows the frame; the texture keeps the last picture for exposes. The
// menu bar strip is shown above the client area (or, in full screen, over its
// top rows while the game shows it there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/system/large_blocks.h"
#include "host/window/win_types.h"

namespace host {

// The layouts the presenter shows: codes as the game's pixel formats name them
// (888 also serves GDI mode's 24-bit DIB).
enum class PresentFormat { Xrgb8888, Bgr24, Rgb565, Rgb555 };
constexpr int PresentBytesPerPixel(PresentFormat f) {
    return f == PresentFormat::Xrgb8888 ? 4 : f == PresentFormat::Bgr24 ? 3 : 2;
}

// What can keep a frame from the screen; each kind is reported once.
enum class PresentFailure { Renderer, Texture, Update, Copy };
struct PresentFailureNote {
    PresentFailure kind;
    std::string sdlError;
};

class Presenter {
public:
    // Creates the renderer and the texture for a client of width × height.
    // Without a native window (tests) it only records what it is asked.
    bool Open(HWND window, int width, int height, PresentFormat format);
    // Frees the renderer and its textures; once the window is gone they went
    // with it, and only the handles are forgotten.
    void Close();
    bool IsOpen() const { return m_open; }
    HWND GetWindow() const { return m_window; }
    // The back buffer's layout changed: the texture is made again in it.
    void SetFormat(PresentFormat format);
    PresentFormat GetFormat() const { return m_format; }
    // The renderer lost its textures (targets reset) or itself (device reset):
    // both are made again and the next frame must bring the whole picture.
    void OnRenderReset(bool device);
    // True until a whole frame has been presented after a reset or a new
    // texture; the display task then marks its whole back buffer.
    bool NeedsWholeFrame() const { return m_needWhole; }
    // The failures not yet taken, each kind once per run.
    std::vector<PresentFailureNote> TakeFailures();

    // Copies the rectangle src of the buffer to the same place of the client,
    // clipped to the buffer and the client; false when nothing is left.
    bool Present(const uint8_t* bits, int pitch, int bufferWidth, int bufferHeight, const RECT& src);
    // Shows the last picture again (an expose).
    void Redraw();

    // What the client shows, as last presented: client-sized rows in the
    // presenter's layout, zero until something is presented; null while
    // closed. Window DCs draw into it and present from it, and the screen DC
    // reads it.
    uint8_t* PictureBits() { return m_picture.empty() ? nullptr : m_picture.data(); }
    int PicturePitch() const { return m_width * PresentBytesPerPixel(m_format); }
    int PictureWidth() const { return m_width; }
    int PictureHeight() const { return m_height; }
    // Presents a rectangle of the picture itself.
    bool PresentPicture(const RECT& r);

    bool SetFullscreen(bool on);
    // Draws the menu bar and its open list again from the window's menu.
    void RefreshMenu();

    // Tests see each presented rectangle here (after clipping).
    void SetPresentHookForTest(std::function<void(const RECT&)> hook) { m_hook = std::move(hook); }
    int GetPresentCount() const { return m_presents; }
    // How often the window was drawn (each a present of SDL's).
    int GetRenderCount() const { return m_renders; }
    // The window's frame buffer whose pages were last brought in ahead of
    // its first frame; null when none was.
    const void* FrameBufferFaultedAheadForTest() const { return m_faultedAhead ? m_faultedAhead->begin() : nullptr; }
    size_t FrameBufferFaultedAheadBytesForTest() const { return m_faultedAhead ? m_faultedAhead->size() : 0; }
    // Makes the given step fail as if SDL had refused it.
    void ForceFailureForTest(PresentFailure kind, bool on);
    void ResetFailuresForTest();

private:
    void Render();
    void RebuildBar();
    bool MakeRenderer();
    bool MakeTexture();
    void DestroyTextures();
    void FaultInFrameBuffer();
    bool Forced(PresentFailure kind) const { return (m_forced >> static_cast<int>(kind)) & 1u; }
    void Fail(PresentFailure kind);
    void ClearPicture();

    bool m_open = false;
    HWND m_window = nullptr;
    int m_width = 0, m_height = 0;
    PresentFormat m_format = PresentFormat::Xrgb8888;
    void* m_renderer = nullptr;  // SDL_Renderer
    void* m_texture = nullptr;   // SDL_Texture
    void* m_barTexture = nullptr;
    void* m_listTexture = nullptr;
    LargeBlock m_picture;
    std::vector<uint32_t> m_bar;
    std::vector<uint32_t> m_list;
    RECT m_listPlace{};
    bool m_fullscreen = false;
    int m_presents = 0;
    int m_renders = 0;
    bool m_needWhole = false;
    bool m_software = false;  // the renderer draws into the window's frame buffer
    std::unique_ptr<PagesFaultedAhead> m_faultedAhead;
    unsigned m_reported = 0;  // the kinds already reported
    unsigned m_forced = 0;
    std::vector<PresentFailureNote> m_failures;
    std::function<void(const RECT&)> m_hook;
};

Presenter& GetPresenter();

}  // namespace host
