#include "sound/movie_players.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "host/display/presenter.h"
#include "host/system/files.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/tov_app.h"
#include "platform/draw/pixel_format.h"

namespace {

host::PresentFormat MovieLayout(PixelFormat f) {
    switch (f) {
    case kPixelFormat8888: return host::PresentFormat::Xrgb8888;
    case kPixelFormat565: return host::PresentFormat::Rgb565;
    case kPixelFormat555: return host::PresentFormat::Rgb555;
    default: return host::PresentFormat::Bgr24;
    }
}

// Whether the game path names a file that can be opened for reading; the
// host path for it.
bool Readable(const std::string& path, std::string& hostPath) {
    if (!host::ToHostPath(path, hostPath)) return false;
    std::ifstream f(hostPath, std::ios::binary);
    return f.good();
}

void ErrorBox(const char* text, const char* caption) { host::MessageBox(GetAppWindow(), text, caption, MB_ICONERROR); }

CDraw* Draw() {
    CTOVApp* app = GetApp();
    return app ? app->GetDraw() : nullptr;
}

}  // namespace

// ---- CDxShowPlayer ----

int CDxShowPlayer::Open(const std::string& hostPath) {
    Close();
    m_pMovie = host::OpenMovie(hostPath);
    if (!m_pMovie) return 0;
    if (m_FrameSurface.Create(m_pMovie->Width(), m_pMovie->Height(), 0x800) != 0) {
        Close();
        return 0;
    }
    return 1;
}

void CDxShowPlayer::Play() {
    if (!m_pMovie) return;
    m_pMovie->Seek(0);
    m_pMovie->Run();
}

int CDxShowPlayer::UpdateFrame() {
    if (!m_pMovie) return 0;
    uint8_t* bits = m_FrameSurface.Lock();
    if (!bits) return 1;
    const bool more = m_pMovie->Update(bits, m_FrameSurface.GetPitch(), m_FrameSurface.GetWidth(),
                                       m_FrameSurface.GetHeight(), MovieLayout(m_FrameSurface.GetPixelFormat()));
    m_FrameSurface.Unlock();
    return more ? 1 : 0;
}

int64_t CDxShowPlayer::GetTime() { return m_pMovie ? m_pMovie->Time() : 0; }
int64_t CDxShowPlayer::GetDuration() const { return m_pMovie ? m_pMovie->Duration() : 0; }
void CDxShowPlayer::Seek(int64_t time) {
    if (m_pMovie) m_pMovie->Seek(time);
}

// The frame buffer is ours and survives display changes.
void CDxShowPlayer::RecreateSample() {}

void CDxShowPlayer::Close() {
    m_pMovie.reset();
    m_FrameSurface.Free();
}

// ---- CDxShowMovie ----

CDxShowMovie::CDxShowMovie() : m_bSkipRequested(0), m_bSkippable(0), m_bNotifyWaiter(1) {
    SetHandler(0, &CDxShowMovie::EventProc);
}

CDxShowMovie::~CDxShowMovie() { m_Player.Close(); }

int CDxShowMovie::Open(const std::string& path) {
    std::string hostPath;
    if (!Readable(path, hostPath)) {
        ErrorBox(u8"ムービーファイルが見当たりません。"_sj, "ERROR");
        return 0;
    }
    if (!m_Player.Open(hostPath)) {
        ErrorBox(u8"ムービー再生で初期化エラーが発生しました。"_sj, "ERROR.DxShow");
        return 0;
    }
    Start();
    m_bSkipRequested = 0;
    return 1;
}

void CDxShowMovie::Start() {
    CTOVApp* app = GetApp();
    if (app) {
        app->GetWindow()->GetTargetList()->Register(this, 0);
        app->GetTaskList()->AddTask(this, kPriorityScene);
        app->GetDraw()->SetFlipSuspended(1);
        app->GetWindow()->SetSwallowMessage(WM_MOUSEMOVE);
    }
    m_Player.Play();
    m_WaitLink.SetBlocked(0);
}

void CDxShowMovie::Skip() {
    m_Player.Seek(m_Player.GetDuration());
    m_bSkipRequested = 1;
}

int CDxShowMovie::Close() {
    CTOVApp* app = GetApp();
    if (!app || !app->GetTaskList()->HasTask(this) || m_bKilled) return 0;
    app->GetDraw()->SetFlipSuspended(0);
    app->GetWindow()->SetSwallowMessage(0);
    m_Player.Close();
    if (m_bNotifyWaiter == 1) m_WaitLink.Signal();
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
    return 0;
}

void CDxShowMovie::PresentFrame() {
    CDirectDrawSurface* frame = m_Player.GetFrameSurface();
    uint8_t* bits = frame->Lock();
    if (!bits) return;
    // Unscaled at the client's origin; the presenter clips to the client, and
    // a smaller video leaves the rest of the window as it was.
    const RECT r{0, 0, frame->GetWidth(), frame->GetHeight()};
    host::GetPresenter().Present(bits, frame->GetPitch(), frame->GetWidth(), frame->GetHeight(), r);
    frame->Unlock();
}

int CDxShowMovie::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    m_Player.UpdateFrame();
    PresentFrame();
    if (m_Player.GetTime() < m_Player.GetDuration() && !m_bSkipRequested) return 0;
    // What the screen shows goes into the back buffer: the last frame over
    // the picture shown before the movie.
    if (CDraw* draw = Draw()) {
        CDirectDrawSurface* back = draw->GetBackBuffer();
        CDirectDrawSurface* frame = m_Player.GetFrameSurface();
        uint8_t* dst = back->Lock();
        uint8_t* src = frame->Lock();
        if (dst && src && back->GetPixelFormat() == frame->GetPixelFormat()) {
            const int bpp = BytesPerPixel(back->GetPixelFormat());
            const int w = std::min(back->GetWidth(), frame->GetWidth());
            const int h = std::min(back->GetHeight(), frame->GetHeight());
            for (int y = 0; y < h; ++y)
                std::memcpy(dst + static_cast<ptrdiff_t>(y) * back->GetPitch(),
                            src + static_cast<ptrdiff_t>(y) * frame->GetPitch(), static_cast<size_t>(w) * bpp);
        }
        if (src) frame->Unlock();
        if (dst) back->Unlock();
    }
    Close();
    return 0;
}

LRESULT CDxShowMovie::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (m_WaitLink.IsBlocked()) return 0;
    switch (message) {
    case WM_SYSCOLORCHANGE:
    case WM_DEVMODECHANGE:
    case WM_DISPLAYCHANGE:
    case WM_QUERYNEWPALETTE:
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
        m_Player.RecreateSample();
        break;
    case WM_KEYUP:
        if (m_bSkippable == 1 && wParam == VK_RETURN) Skip();
        break;
    case WM_LBUTTONUP:
        if (m_bSkippable == 1) Skip();
        break;
    default:
        break;
    }
    return 0;
}

// ---- CMciMovie ----

CMciMovie::CMciMovie() : m_bSkippable(0), m_bNotifyWaiter(1), m_Target{0, 0, 800, 600}, m_bEndRequested(0) {
    SetHandler(0, &CMciMovie::EventProc);
}

// The layer closes a device still open when the window goes.
CMciMovie::~CMciMovie() { m_pDevice.reset(); }

int CMciMovie::Open(const std::string& path) {
    std::string hostPath;
    if (!Readable(path, hostPath)) {
        ErrorBox(u8"ムービーファイルが見当たりません。"_sj, "ERROR.Mci");
        return 0;
    }
    int w = 800, h = 600;
    if (CTOVApp* app = GetApp()) app->GetScreenSize(&w, &h);
    if (w <= 0 || h <= 0) w = 800, h = 600;
    m_Target = RECT{0, 0, w, h};
    m_strElement = path;
    m_pDevice = host::OpenMovie(hostPath);
    if (!m_pDevice) {
        ErrorBox(u8"ムービー再生で初期化エラーが発生しました。"_sj, "ERROR.Mci.0x00");
        return 0;
    }
    m_Picture.assign(static_cast<size_t>(w) * h * 3, 0);
    m_pDevice->Seek(0);
    m_pDevice->Run();
    Start();
    return 1;
}

void CMciMovie::Start() {
    m_bEndRequested = 0;
    if (CTOVApp* app = GetApp()) {
        app->GetWindow()->GetTargetList()->Register(this, 0);
        app->GetTaskList()->AddTask(this, kPriorityScene);
        app->GetDraw()->SetFlipSuspended(1);
    }
    Paint();
    m_WaitLink.SetBlocked(0);
}

void CMciMovie::Paint() {
    if (!m_pDevice || m_Picture.empty()) return;
    const int w = m_Target.right - m_Target.left, h = m_Target.bottom - m_Target.top;
    m_pDevice->Update(m_Picture.data(), w * 3, w, h, host::PresentFormat::Bgr24);
    const RECT r{0, 0, w, h};
    host::GetPresenter().Present(m_Picture.data(), w * 3, w, h, r);
}

void CMciMovie::StopAndClose(HWND) {
    if (!m_pDevice) return;
    m_pDevice.reset();
}

int CMciMovie::Close() {
    CTOVApp* app = GetApp();
    if (!app || !app->GetTaskList()->HasTask(this) || m_bKilled) return 0;
    m_bEndRequested = 0;
    app->GetDraw()->SetFlipSuspended(0);
    if (m_bNotifyWaiter == 1) m_WaitLink.Signal();
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
    return 0;
}

int CMciMovie::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    // The device paints the window on its own until it is stopped.
    Paint();
    if (m_bEndRequested == 1) {
        StopAndClose(GetAppWindow());
        Close();
    }
    return 0;
}

LRESULT CMciMovie::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (m_WaitLink.IsBlocked()) return 0;
    if (message == WM_ACTIVATE && wParam != 0) Paint();
    if (m_bSkippable == 1 && ((message == WM_KEYUP && wParam == VK_RETURN) || message == WM_LBUTTONUP))
        m_bEndRequested = 1;
    return 0;
}
