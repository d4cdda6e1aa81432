/*
 * Owns the primary and the back buffer, and shows the back buffer through the presenter once per
 * frame at the frame rate's pace. CDraw::Init must run first: it sets up the manager, both
 * surfaces and the presenter, falling back to GDI mode if the back buffer cannot be made. Flip is
 * the task handler that presents and then waits, while WndProc reacts to display changes, loss of
 * activation and window destruction. The picture is saved and put back around full-screen switches
 * and surface re-creation. CDisplayMode supplies the window placement and the menu bar shown in
 * full screen.
 */
#include "platform/draw/display_task.h"

#include "host/display/ddraw.h"
#include "host/display/presenter.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "host/window/window.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/app/tov_window.h"
#include "platform/draw/direct_draw_manager.h"

namespace {

// Shared by the whole process, while the matching m_nMenuOffset belongs to each CDisplayMode
// object.
int g_bMenuHidden = 0;

host::PresentFormat PresentFormatOf(PixelFormat f) {
    switch (f) {
        case kPixelFormat8888: return host::PresentFormat::Xrgb8888;
        case kPixelFormat565: return host::PresentFormat::Rgb565;
        case kPixelFormat555: return host::PresentFormat::Rgb555;
        default: return host::PresentFormat::Bgr24;  // 888 and GDI mode's DIB
    }
}

// What the presenter could not do, in the lines a failed Blt gives, with
// SDL's reason; each kind comes once.
void LogPresentFailures() {
    // Each failure gives three log lines. A Texture failure, for instance, writes "flip
    // DDERR_INVALIDOBJECT", then "Flip" with that code in hex, then "SDL texture:" with the
    // reason. Update and Copy share DDERR_GENERIC and differ only in the last line.
    for (const host::PresentFailureNote& f : host::GetPresenter().TakeFailures()) {
        const bool generic = f.kind == host::PresentFailure::Update || f.kind == host::PresentFailure::Copy;
        const HRESULT code = f.kind == host::PresentFailure::Renderer ? DDERR_UNSUPPORTED
                           : f.kind == host::PresentFailure::Texture  ? DDERR_INVALIDOBJECT
                                                                      : DDERR_GENERIC;
        g_ErrorLog.Write(code == DDERR_UNSUPPORTED ? "flip DDERR_UNSUPPORTED"
                         : generic                 ? "flip DDERR_GENERIC"
                                                   : "flip DDERR_INVALIDOBJECT");
        g_ErrorLog.Printf("Flip %x", static_cast<unsigned>(code));
        const char* step = f.kind == host::PresentFailure::Renderer ? "renderer"
                         : f.kind == host::PresentFailure::Texture  ? "texture"
                         : f.kind == host::PresentFailure::Update   ? "texture update"
                                                                    : "render copy";
        g_ErrorLog.Printf("SDL %s: %s", step, f.sdlError.c_str());
    }
}

// Copies one image into another through their DCs, as the backup copies do.
void CopyByDC(HDC dst, HDC src, int w, int h) {
    // Either handle may be null, in which case the copy is skipped.
    if (dst && src) host::BitBlt(dst, 0, 0, w, h, src, 0, 0, SRCCOPY);
}

}  // namespace

CDisplayMode::CDisplayMode()
    : m_nMenuOffset(0), m_nDesktopWidth(0), m_nDesktopHeight(0), m_nWidth(0), m_nHeight(0), m_hWnd(nullptr),
      m_bFullscreen(0) {
    m_strName = "CDisplayMode";
}

CDisplayMode::~CDisplayMode() = default;

int CDisplayMode::IsMenuHidden() { return g_bMenuHidden; }
void CDisplayMode::ResetMenuStateForTest() { g_bMenuHidden = 0; }

int CDisplayMode::Init(HWND window, int width, int height, int fullScreen) {
    m_hWnd = window;
    m_nWidth = width;
    m_nHeight = height;
    m_bFullscreen = fullScreen;
    m_nDesktopWidth = host::GetSystemMetrics(SM_CXSCREEN);
    m_nDesktopHeight = host::GetSystemMetrics(SM_CYSCREEN);
    return 0;
}

// Gives a window rectangle that puts the client area at the screen's origin, with the frame,
// caption and menu lying outside. The size comes from AdjustWindowRectEx and the position from the
// system metrics. If border is 1, edge 2, and menu and caption 20 each, left is -3 and top is -43;
// a 640x480 client whose adjusted size is 646x526 then gives (-3,-43,643,483).
RECT CDisplayMode::GetFullscreenWindowRect() const {
    RECT r{0, 0, m_nWidth, m_nHeight};
    host::AdjustWindowRectEx(&r, host::GetWindowStyle(m_hWnd), true, host::GetWindowExStyle(m_hWnd));
    RECT out;
    out.left = -(host::GetSystemMetrics(SM_CXBORDER) + host::GetSystemMetrics(SM_CXEDGE));
    out.top = -(host::GetSystemMetrics(SM_CYEDGE) + host::GetSystemMetrics(SM_CYMENU) +
                host::GetSystemMetrics(SM_CYBORDER) + host::GetSystemMetrics(SM_CYCAPTION));
    out.right = out.left + (r.right - r.left);
    out.bottom = out.top + (r.bottom - r.top);
    return out;
}

void CDisplayMode::CenterWindow() {
    // Only the width and height of this rectangle are used; the position comes from
    // CenteredWindowOrigin.
    const RECT r = GetFullscreenWindowRect();
    const POINT at = CenteredWindowOrigin(m_hWnd, m_nWidth, m_nHeight);
    host::MoveWindow(m_hWnd, at.x, at.y, r.right - r.left, r.bottom - r.top, true);
}

void CDisplayMode::UpdateMenuBar(int, int y) {
    // Full screen is recognised by the screen being exactly as wide as the picture, not by
    // m_bFullscreen.
    if (host::GetSystemMetrics(SM_CXSCREEN) != m_nWidth) return;  // windowed
    const int menu = host::GetSystemMetrics(SM_CYMENU);
    if (g_bMenuHidden) {
        // While the bar is hidden, only a pointer within the bar's height brings it back: with a
        // height of 20, y = 19 shows it and y = 20 changes nothing.
        if (y >= menu) return;
        g_ErrorLog.Write("menu on");
        m_nMenuOffset = menu;
        g_bMenuHidden = 0;
    } else {
        g_ErrorLog.Write("menu off");
        m_nMenuOffset = 0;
        g_bMenuHidden = 1;
    }
    RECT r = GetFullscreenWindowRect();
    r.top += m_nMenuOffset;
    // The emulated screen keeps the window where it is; the bar is shown over
    // the client's top rows instead.
    host::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, false);
    // Present reads the same m_nMenuOffset to leave these rows out, so the offset must be set
    // before this point.
    host::SetFullscreenMenuRows(m_hWnd, m_nMenuOffset);
}

LRESULT CDisplayMode::WndProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETMINMAXINFO && lParam) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // Caps both the maximised size and the size reachable by dragging at 1024x1024.
        info->ptMaxSize = POINT{1024, 1024};
        info->ptMaxTrackSize = POINT{1024, 1024};
    } else if (message == WM_MOUSEMOVE && wParam == 0) {
        UpdateMenuBar(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    }
    return 0;
}

CDraw::CDraw() : m_bFlipSuspended(0), m_bSwitching(0) {
    SetName("CDraw::Flip");
    // Makes Flip the handler of state 0, so the task runs it without any direct call from here.
    SetHandler(0, &CDraw::Flip);
    CDisplayMode::m_strName = "CDraw";
}

CDraw::~CDraw() {
    // Harmless when the window's end closed it already.
    host::GetPresenter().Close();
}

int CDraw::Init(HWND window, int width, int height, int fullScreen, DWORD backBufferCaps, int gdi) {
    CDisplayMode::Init(window, width, height, fullScreen);
    // SetFullscreen sets the member again only if the presenter reports success, so until then the
    // drawing code treats the window as windowed.
    m_bFullscreen = 0;  // set by the switch below, once it has happened
    CDirectDrawManager* manager = GetDirectDrawManager();
    // A failure here or in CreatePrimary is only logged. Whether the layer can be used is decided
    // by the back buffer's creation below.
    if (manager->Init(window, fullScreen, gdi) != 0) g_ErrorLog.Write(u8"DirectDrawManagerの初期化に失敗"_sj.str());
    CMessageTargetList* targets = GetApp() ? GetApp()->GetWindow()->GetTargetList() : nullptr;
    if (targets) targets->Register(manager, 1);
    if (manager->CreatePrimary(&m_Primary) != 0) g_ErrorLog.Write(u8"PrimarySurfaceの作成に失敗"_sj.str());
    int r = 0;
    {
        host::WholeSurfaces whole;  // filled at once, then composed whole every frame
        r = manager->CreateSurface(&m_BackBuffer, width, height, backBufferCaps);
    }
    if (r != 0) {
        g_ErrorLog.Write(u8"SecondarySurfaceの作成に失敗"_sj.str());
        char text[64];
        std::snprintf(text, sizeof text, "%s%d", u8"SecondarySurfaceの作成に失敗"_sj.c_str(), r);
        host::MessageBox(nullptr, text, nullptr, MB_OK);
        // GDI mode has to be set in three places: the manager's format for surfaces made later,
        // the primary's because Present and WndProc test it, and the back buffer's, which
        // CreateWith sets and SetFullscreen tests.
        manager->SetPixelFormat(kPixelFormatGdi);
        m_Primary.SetPixelFormat(kPixelFormatGdi);
        m_BackBuffer.CreateWith(nullptr, width, height, backBufferCaps, kPixelFormatGdi);
        // CreateWith does not register the surface, so it is done by hand here.
        manager->RegisterSurface(&m_BackBuffer);
    }
    m_BackBuffer.SetBackBuffer(1);
    if (targets) targets->Register(static_cast<CDisplayMode*>(this), 1);
    SetFrameRate(30);
    // Comes after the fallback, because the presenter needs the format the back buffer finally
    // got, and before SetFullscreen, which works through the presenter.
    host::GetPresenter().Open(window, width, height, PresentFormatOf(m_BackBuffer.GetPixelFormat()));
    LogPresentFailures();
    if (fullScreen) SetFullscreen(1);
    // A 24-bit DIB outside the layer, so its picture survives when the surfaces are re-created.
    // WndProc fills it on deactivation.
    m_Backup.Create(width, height, 1, 24);
    return 1;
}

int CDraw::Flip() {
    if (!m_bFlipSuspended) Present();
    // The wait also runs while flipping is suspended, so the task keeps its pace instead of
    // spinning.
    m_FrameRate.WaitFrame();
    return 0;
}

void CDraw::PresentGdi() {
    // The whole picture goes out on each call, since GDI mode keeps no use of the dirty rectangle
    // here.
    host::GetPresenter().Present(m_BackBuffer.GetBits(), m_BackBuffer.GetPitch(), m_BackBuffer.GetWidth(),
                                 m_BackBuffer.GetHeight(), RECT{0, 0, m_nWidth, m_nHeight});
    LogPresentFailures();
}

void CDraw::Present() {
    if (m_Primary.GetPixelFormat() == kPixelFormatGdi) {
        PresentGdi();
        return;
    }
    const uint8_t* bits = m_BackBuffer.Lock();
    const int pitch = m_BackBuffer.GetPitch(), w = m_BackBuffer.GetWidth(), h = m_BackBuffer.GetHeight();
    // After a renderer reset or a new texture the screen holds nothing of ours.
    if (host::GetPresenter().NeedsWholeFrame()) m_BackBuffer.AddDirtyRect(0, 0, m_nWidth, m_nHeight);
    RECT dirty;
    m_BackBuffer.GetDirtyRect(&dirty);
    // A windowed frame without changes is skipped. In full screen the presenter is called every
    // frame, even with an empty rectangle.
    if (!m_bFullscreen) {
        if (m_BackBuffer.IsDirty()) host::GetPresenter().Present(bits, pitch, w, h, dirty);
    } else if (m_nMenuOffset <= 0) {
        host::GetPresenter().Present(bits, pitch, w, h, dirty);
    } else {
        // The picture keeps its place; its top rows stay under the bar.
        host::GetPresenter().Present(bits, pitch, w, h, RECT{0, m_nMenuOffset, m_nWidth, m_nHeight});
    }
    m_BackBuffer.Unlock();
    // Cleared only after presenting, so the next frame collects just what is drawn from now on.
    m_BackBuffer.ClearDirtyRect();
    LogPresentFailures();
}

LRESULT CDraw::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CDisplayMode::WndProc(window, message, wParam, lParam);
    const char* name = nullptr;
    switch (message) {
        case WM_DESTROY:
            // Full screen is left before the list is cleared, because the switch still creates,
            // checks and copies surfaces.
            if (m_bFullscreen) SetFullscreen(0);
            GetDirectDrawManager()->ClearSurfaceList();
            break;
        case WM_SYSCOLORCHANGE: name = "WM_SYSCOLORCHANGE"; break;
        case WM_DEVMODECHANGE: name = "WM_DEVMODECHANGE"; break;
        case WM_DISPLAYCHANGE: name = "WM_DISPLAYCHANGE"; break;
        case WM_QUERYNEWPALETTE: name = "WM_QUERYNEWPALETTE"; break;
        case WM_PALETTEISCHANGING: name = "WM_PALETTEISCHANGING"; break;
        case WM_PALETTECHANGED: name = "WM_PALETTECHANGED"; break;
        case WM_ACTIVATEAPP:
            // A wParam of 0 means the application is losing activation. The picture is saved
            // first, since leaving full screen may re-create the surfaces.
            if (wParam == 0) {
                HDC dc = nullptr;
                if (m_BackBuffer.GetDC(&dc) == 0) {
                    CopyByDC(m_Backup.GetDC(), dc, m_nWidth, m_nHeight);
                    m_BackBuffer.ReleaseDC(dc);
                }
                if (m_bFullscreen) SetFullscreen(0);
            }
            break;
        default:
            break;
    }
    // name doubles as the sign that a display or palette message arrived; for other messages it
    // stays null and nothing is re-created.
    if (name) {
        g_ErrorLog.Write(u8"CDraw::WndProcに"_sj.str());
        g_ErrorLog.Write(name);
        g_ErrorLog.Write(u8"が来たよ"_sj.str());
        // SetFullscreen saves and restores the picture itself, so messages that arrive during a
        // switch are logged but must not start a second re-creation.
        if (!m_bSwitching) {
            GetDirectDrawManager()->Reload();
            // The back buffer may now be in another layout.
            if (m_Primary.GetPixelFormat() != kPixelFormatGdi)
                host::GetPresenter().SetFormat(PresentFormatOf(m_BackBuffer.GetPixelFormat()));
            LogPresentFailures();
            HDC dc = nullptr;
            if (m_BackBuffer.GetDC(&dc) == 0) {
                // Reload may have made the back buffer anew, so its picture is put back from the
                // copy taken at the last deactivation, and then marked dirty to reach the screen.
                CopyByDC(dc, m_Backup.GetDC(), m_Backup.GetWidth(), m_Backup.GetHeight());
                m_BackBuffer.ReleaseDC(dc);
            }
            m_BackBuffer.AddDirtyRect(0, 0, m_nWidth, m_nHeight);
        }
    }
    return 0;
}

int CDraw::SetFullscreen(int on) {
    if (m_BackBuffer.GetPixelFormat() == kPixelFormatGdi) return SetFullscreenGdi(on);
    m_bSwitching = 1;
    // This temporary surface is in the manager's list too, because Create registers it; Free at
    // the end takes it out again. If it cannot be made, the switch goes on without preserving the
    // picture.
    CDirectDrawSurface saved;
    const bool haveSaved = saved.Create(m_BackBuffer.GetWidth(), m_BackBuffer.GetHeight(), DDSCAPS_SYSTEMMEMORY) == 0;
    if (haveSaved) saved.Blt(0, 0, m_BackBuffer.GetWidth(), m_BackBuffer.GetHeight(), &m_BackBuffer, 0, 0, 0);
    if (on) g_ErrorLog.Write("setdisplaymode fullscreen");
    // The real display mode never changes: the window covers the desktop and
    // shows the picture letterboxed. The mode is what the switch achieved.
    if (host::GetPresenter().SetFullscreen(on != 0)) m_bFullscreen = on;
    // Surfaces lost in the switch are restored or re-created here, so the saved picture can only
    // be copied back afterwards.
    GetDirectDrawManager()->CheckSurfaceLost();
    if (haveSaved) m_BackBuffer.Blt(0, 0, m_BackBuffer.GetWidth(), m_BackBuffer.GetHeight(), &saved, 0, 0, 0);
    m_BackBuffer.AddDirtyRect(0, 0, m_nWidth, m_nHeight);
    if (on) {
        RECT r = GetFullscreenWindowRect();
        host::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
    } else {
        CenterWindow();
        // When the screen is just as wide as the picture, the window returns to full screen. The
        // nested call takes the other branch, so it goes one level deep. IsWindow covers a window
        // that is already gone.
        if (host::IsWindow(m_hWnd) && host::GetSystemMetrics(SM_CXSCREEN) == m_nWidth) SetFullscreen(1);
    }
    saved.Free();
    m_bSwitching = 0;
    return 0;
}

// Needs no saving, surface check or dirty rectangle: the DIB is not touched by the switch, and
// PresentGdi sends all of it each frame.
int CDraw::SetFullscreenGdi(int on) {
    m_bSwitching = 1;
    if (host::GetPresenter().SetFullscreen(on != 0)) m_bFullscreen = on;
    if (on) {
        RECT r = GetFullscreenWindowRect();
        host::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
    } else {
        CenterWindow();
        if (host::IsWindow(m_hWnd) && host::GetSystemMetrics(SM_CXSCREEN) == m_nWidth) SetFullscreen(1);
    }
    m_bSwitching = 0;
    return 0;
}
