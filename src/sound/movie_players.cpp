/*
 * Plays movie files as frame tasks in two ways. CDxShowMovie has CDxShowPlayer decode into an
 * off-screen surface and copies each picture to the window itself, while CMciMovie hands the
 * window to an MCI device that draws on its own. Both follow one path: Open checks the file and
 * prepares playback, Start registers the object for messages and frames and suspends the
 * application's flips, EventProc watches for the end, and Close resumes the flips, signals the
 * waiting task and retires the object. A skip from the keyboard or mouse is only noted in WndProc,
 * and EventProc carries out the ending.
 */
#include "sound/movie_players.h"

#include "host/display/window_dc.h"
#include "host/movie/movie.h"
#include "host/system/files.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "host/window/window.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_manager.h"

namespace {

// Whether the game path names a file that can be opened for reading; a FIFO
// or a device is none, and is not waited on.
bool Readable(const std::string& path) {
    std::string hostPath;
    return host::ToHostPath(path, hostPath) && host::IsReadableRegularFile(hostPath);
}

void ErrorBox(const char* text, const char* caption) { host::MessageBox(GetAppWindow(), text, caption, MB_ICONERROR); }

// Null when there is no application object, so callers test the result.
CDraw* Draw() {
    CTOVApp* app = GetApp();
    return app ? app->GetDraw() : nullptr;
}

// Clears the pointer as well, which lets CDxShowPlayer::Close run on a half-opened player or twice
// in a row.
template <class T>
void ReleaseInterface(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

// ---- CDxShowPlayer ----

int CDxShowPlayer::Open(const std::string& file, LPDIRECTDRAW dd) {
    // The pointers below are overwritten, so an earlier movie has to be released first.
    Close();
    void* created = nullptr;
    if (FAILED(host::CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IAMMultiMediaStream, &created))) {
        return 0;
    }
    m_pMMStream = static_cast<IAMMultiMediaStream*>(created);
    // Both streams are added before OpenFile so that the file is connected to them. The video
    // stream gets the DirectDraw object, while sound goes to the default renderer and needs no
    // work per frame. The chain stops at the first failure, and Close later releases what was
    // obtained.
    bool ok = SUCCEEDED(m_pMMStream->Initialize(STREAMTYPE_READ, 0, nullptr)) &&
              SUCCEEDED(m_pMMStream->AddMediaStream(dd, &MSPID_PrimaryVideo, 0, nullptr)) &&
              SUCCEEDED(m_pMMStream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr)) &&
              SUCCEEDED(m_pMMStream->OpenFile(file.c_str(), 0)) &&
              SUCCEEDED(m_pMMStream->GetMediaStream(MSPID_PrimaryVideo, &m_pVideoStream));
    if (ok) {
        void* dds = nullptr;
        ok = SUCCEEDED(m_pVideoStream->QueryInterface(IID_IDirectDrawMediaStream, &dds));
        m_pDDStream = static_cast<IDirectDrawMediaStream*>(dds);
    }
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof(desc);
    ok = ok && SUCCEEDED(m_pDDStream->GetFormat(&desc, nullptr, nullptr, nullptr));
    if (ok) {
        // GetFormat has filled in the movie's width and height. Leaving DDSD_PIXELFORMAT out makes
        // DirectDraw ignore the format in desc and use that of the display, and system memory
        // keeps the surface out of video memory.
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        LPDIRECTDRAWSURFACE surface = nullptr;
        ok = dd && dd->CreateSurface(&desc, &surface, nullptr) == DD_OK;
        // Close releases only a surface that m_FrameSurface holds, so one that could not be
        // attached is released here.
        if (ok && m_FrameSurface.Attach(surface) != 0) {
            surface->Release();
            ok = false;
        }
    }
    // Binds the sample to the surface: each later Update decodes into it, and EventProc reads the
    // picture from there.
    ok = ok && SUCCEEDED(m_pDDStream->CreateSample(m_FrameSurface.GetDirectDrawSurface(), nullptr, 0, &m_pSample));
    if (!ok) {
        Close();
        return 0;
    }
    return 1;
}

void CDxShowPlayer::Play() {
    if (!m_pMMStream) return;
    m_pMMStream->Seek(0);
    m_pMMStream->SetState(STREAMSTATE_RUN);
}

// Returns 1 after a new picture, and also when the back buffer is lost, in which case decoding is
// left out for that frame. It returns 0 without a sample or when Update gives anything but S_OK,
// as it does at the end of the stream.
int CDxShowPlayer::UpdateFrame() {
    if (CDraw* draw = Draw()) {
        LPDIRECTDRAWSURFACE back = draw->GetBackBuffer()->GetDirectDrawSurface();
        if (back && back->IsLost() != DD_OK) return 1;
    }
    if (!m_pSample) return 0;
    return m_pSample->Update(0, nullptr, nullptr, 0) == S_OK ? 1 : 0;
}

// Gives 0 for a closed player, as GetDuration does. CDxShowMovie::EventProc then finds 0 < 0 false
// and ends the movie, which is how a failed RecreateSample leads to a normal end.
int64_t CDxShowPlayer::GetTime() {
    STREAM_TIME t = 0;
    if (m_pMMStream) m_pMMStream->GetTime(&t);
    return t;
}

int64_t CDxShowPlayer::GetDuration() {
    STREAM_TIME t = 0;
    if (m_pMMStream) m_pMMStream->GetDuration(&t);
    return t;
}

void CDxShowPlayer::Seek(int64_t time) {
    if (m_pMMStream) m_pMMStream->Seek(time);
}

// Replaces only the sample; the streams, the position and the surface stay. If no new sample can
// be made the whole player is closed.
void CDxShowPlayer::RecreateSample() {
    if (!m_pDDStream) return;
    ReleaseInterface(m_pSample);
    if (FAILED(m_pDDStream->CreateSample(m_FrameSurface.GetDirectDrawSurface(), nullptr, 0, &m_pSample))) Close();
}

// Releases in the reverse order of Open, from the sample back to the stream object that everything
// came from.
void CDxShowPlayer::Close() {
    ReleaseInterface(m_pSample);
    ReleaseInterface(m_pDDStream);
    ReleaseInterface(m_pVideoStream);
    ReleaseInterface(m_pMMStream);
    // The attached surface is ours to release.
    LPDIRECTDRAWSURFACE surface = m_FrameSurface.GetDirectDrawSurface();
    m_FrameSurface.Free();
    if (surface) surface->Release();
}

// ---- CDxShowMovie ----

CDxShowMovie::CDxShowMovie() : m_bSkipRequested(0), m_bSkippable(0), m_bNotifyWaiter(1) {
    SetHandler(0, &CDxShowMovie::EventProc);
}

CDxShowMovie::~CDxShowMovie() { m_Player.Close(); }

int CDxShowMovie::Open(const std::string& path) {
    if (!Readable(path)) {
        ErrorBox(u8"ムービーファイルが見当たりません。"_sj, "ERROR");
        return 0;
    }
    if (!m_Player.Open(path, GetDirectDrawManager()->GetDirectDraw())) {
        ErrorBox(u8"ムービー再生で初期化エラーが発生しました。"_sj, "ERROR.DxShow");
        return 0;
    }
    Start();
    // Clears a skip left from an earlier showing, before the first EventProc call can see it.
    m_bSkipRequested = 0;
    return 1;
}

// Flips are suspended because EventProc paints straight into the window and a flip would cover the
// picture. The suspended flips and the swallowed mouse moves last until Close undoes both.
void CDxShowMovie::Start() {
    if (CTOVApp* app = GetApp()) {
        app->GetWindow()->GetTargetList()->Register(this, 0);
        app->GetTaskList()->AddTask(this, kPriorityScene);
        app->GetDraw()->SetFlipSuspended(1);
        app->GetWindow()->SetSwallowMessage(WM_MOUSEMOVE);
    }
    m_Player.Play();
    m_WaitLink.SetBlocked(0);
}

// The flag ends the movie even if the seek fails or the reported time stays short of the duration.
void CDxShowMovie::Skip() {
    m_Player.Seek(m_Player.GetDuration());
    m_bSkipRequested = 1;
}

// Does nothing without an application, when the object is not in the task list or once it is
// killed, so a second call cannot signal the waiter again. In those cases the player is left for
// the destructor to close.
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

int CDxShowMovie::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    m_Player.UpdateFrame();
    const HWND window = GetAppWindow();
    RECT client{};
    host::GetClientRect(window, &client);
    if (HDC windowDC = host::GetDC(window)) {
        HDC frameDC = nullptr;
        // The picture is copied at its own size from the top left corner; nothing is scaled to the
        // client area. Each DC obtained is released within the same frame.
        if (m_Player.GetFrameSurface()->GetDC(&frameDC) == 0 && frameDC) {
            host::BitBlt(windowDC, 0, 0, client.right, client.bottom, frameDC, 0, 0, SRCCOPY);
            m_Player.GetFrameSurface()->ReleaseDC(frameDC);
        }
        host::ReleaseDC(window, windowDC);
    }
    if (m_Player.GetTime() < m_Player.GetDuration() && m_bSkipRequested == 0) return 0;
    // What the screen shows under the client area goes into the back buffer.
    if (CDraw* draw = Draw()) {
        RECT r{};
        host::GetWindowRect(window, &r);
        HDC screen = host::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
        HDC backDC = nullptr;
        if (screen && draw->GetBackBuffer()->GetDC(&backDC) == 0 && backDC) {
            // Finds the client area's origin from the outer window rectangle. With the window at
            // (100, 50), a frame of 3, a caption of 19 and a menu of 19, the copy starts at (103,
            // 91).
            host::BitBlt(backDC, 0, 0, 800, 600, screen, r.left + host::GetSystemMetrics(SM_CXDLGFRAME),
                         r.top + host::GetSystemMetrics(SM_CYCAPTION) + host::GetSystemMetrics(SM_CYMENU) +
                             host::GetSystemMetrics(SM_CYDLGFRAME),
                         SRCCOPY);
            draw->GetBackBuffer()->ReleaseDC(backDC);
        }
        if (screen) host::DeleteDC(screen);
    }
    // Comes after the copy, because Close lets flips run again and the back buffer should hold the
    // last picture by then.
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
            // A change of display mode or palette can make the sample unusable, so it is made anew
            // on the same surface.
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

CMciMovie::CMciMovie()
    : m_bSkippable(0), m_bNotifyWaiter(1), m_OpenParms{}, m_Target{0, 0, 800, 600}, m_bEndRequested(0) {
    SetHandler(0, &CMciMovie::EventProc);
}

// The layer closes a device still open when the window goes; one that
// outlived no window (tests) is closed here.
CMciMovie::~CMciMovie() {
    if (m_OpenParms.wDeviceID) host::mciSendCommandA(m_OpenParms.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
}

// The caption doubles as the progress state: while it is null the next step runs, and once set it
// names the failed step in the error box.
int CMciMovie::Open(const std::string& path) {
    if (!Readable(path)) {
        ErrorBox(u8"ムービーファイルが見当たりません。"_sj, "ERROR.Mci");
        return 0;
    }
    int w = 800, h = 600;
    if (CTOVApp* app = GetApp()) app->GetScreenSize(&w, &h);
    m_Target = RECT{0, 0, w, h};
    const HWND window = GetAppWindow();
    const char* caption = nullptr;

    // The open parameters keep a pointer to the name, so the path is stored in a member that lives
    // as long as they do.
    m_strElement = path;
    m_OpenParms = MCI_OPEN_PARMSA{};
    m_OpenParms.lpstrElementName = m_strElement.c_str();
    if (host::mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, reinterpret_cast<uintptr_t>(&m_OpenParms))) {
        m_OpenParms.wDeviceID = 0;
        caption = "ERROR.Mci.0x00";
    }
    if (!caption) {
        MCI_SET_PARMS set{};
        set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
        if (host::mciSendCommandA(m_OpenParms.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT,
                                  reinterpret_cast<uintptr_t>(&set))) {
            // A failed open leaves no device open.
            host::mciSendCommandA(m_OpenParms.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
            m_OpenParms.wDeviceID = 0;
            caption = "ERROR.Mci.0x01";
        }
    }
    // An open that reports success but gives no device id counts as a failure too.
    if (!caption && m_OpenParms.wDeviceID == 0) caption = "ERROR.Mci.0x02";
    if (!caption) {
        const MCIDEVICEID id = m_OpenParms.wDeviceID;
        MCI_DGV_PUT_PARMS put{};
        // MCI wants width and height in the right and bottom fields: a target of {10, 20, 810,
        // 620} would be sent as {10, 20, 800, 600}.
        put.rc = RECT{m_Target.left, m_Target.top, m_Target.right - m_Target.left, m_Target.bottom - m_Target.top};
        host::mciSendCommandA(id, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT, reinterpret_cast<uintptr_t>(&put));
        MCI_DGV_WINDOW_PARMSA win{};
        win.hWnd = window;
        host::mciSendCommandA(id, MCI_WINDOW, MCI_DGV_WINDOW_HWND | MCI_WAIT, reinterpret_cast<uintptr_t>(&win));
        MCI_SEEK_PARMS seek{};
        host::mciSendCommandA(id, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, reinterpret_cast<uintptr_t>(&seek));
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<uintptr_t>(window);
        // With MCI_NOTIFY and no MCI_WAIT the call returns at once and playback goes on beside the
        // frame loop. The object joins the task list only after the play command was accepted, so
        // a failed Open leaves no task behind.
        if (host::mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<uintptr_t>(&play)) == 0) {
            Start();
            return 1;
        }
        StopAndClose(window);
        caption = "ERROR.Mci.0x03";
    }
    ErrorBox(u8"ムービー再生で初期化エラーが発生しました。"_sj, caption);
    return 0;
}

void CMciMovie::Start() {
    m_bEndRequested = 0;
    if (CTOVApp* app = GetApp()) {
        app->GetWindow()->GetTargetList()->Register(this, 0);
        app->GetTaskList()->AddTask(this, kPriorityScene);
        app->GetDraw()->SetFlipSuspended(1);
    }
    host::InvalidateRect(GetAppWindow(), nullptr, false);
    host::UpdateWindow(GetAppWindow());
    m_WaitLink.SetBlocked(0);
}

// The device id is cleared only when the close command succeeds. An id that is left over makes the
// destructor send the command again.
void CMciMovie::StopAndClose(HWND window) {
    if (!m_OpenParms.wDeviceID) return;
    MCI_GENERIC_PARMS stop{};
    stop.dwCallback = reinterpret_cast<uintptr_t>(window);
    host::mciSendCommandA(m_OpenParms.wDeviceID, MCI_STOP, MCI_WAIT, reinterpret_cast<uintptr_t>(&stop));
    CTOVApp* app = GetApp();
    if (app) app->GetWindow()->SetSwallowMessage(WM_NCACTIVATE);
    if (host::mciSendCommandA(m_OpenParms.wDeviceID, MCI_CLOSE, MCI_WAIT, 0) == 0) {
        if (app) app->GetWindow()->SetSwallowMessage(0);
        m_OpenParms.wDeviceID = 0;
    }
}

// Leaves the device alone, so StopAndClose has to come first, as in EventProc. The checks at the
// top keep the waiter from being signalled twice.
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
    if (m_bEndRequested == 1) {
        if (m_OpenParms.wDeviceID) host::mciSendCommandA(m_OpenParms.wDeviceID, MCI_STOP, MCI_WAIT, 0);
        StopAndClose(GetAppWindow());
        Close();
    }
    return 0;
}

LRESULT CMciMovie::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (m_WaitLink.IsBlocked()) return 0;
    if (message == WM_ACTIVATE && wParam != 0) {
        host::InvalidateRect(GetAppWindow(), nullptr, false);
        host::UpdateWindow(GetAppWindow());
    }
    // Only the flag is set here, so no device is stopped or closed in the middle of handling a
    // message.
    if (m_bSkippable == 1 && ((message == WM_KEYUP && wParam == VK_RETURN) || message == WM_LBUTTONUP))
        m_bEndRequested = 1;
    return 0;
}
