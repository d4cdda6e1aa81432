// The two movie players, one for each drawing mode. While a movie plays the
// display task presents nothing, the player draws the window itself and the
// scene waits on the player's wait link; at the end (or a skip) the last
// picture is left in the back buffer so the next frame continues from it.
#pragma once

#include <cstdint>
#include <string>

#include "host/movie/dshow.h"
#include "host/movie/mci.h"
#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

// Keeps the component system initialised for a movie object's life.
class CDxShowHost {
public:
    CDxShowHost() { host::CoInitialize(nullptr); }
    virtual ~CDxShowHost() { host::CoUninitialize(); }
};

// The multimedia stream: the video decoded frame by frame into a system-memory
// surface of the video's size, the sound to the default renderer.
class CDxShowPlayer {
public:
    CDxShowPlayer() = default;
    virtual ~CDxShowPlayer() { Close(); }
    CDxShowPlayer(const CDxShowPlayer&) = delete;
    CDxShowPlayer& operator=(const CDxShowPlayer&) = delete;

    // file in the game's form. 1 opened; 0 (everything closed) on any failure.
    int Open(const std::string& file, LPDIRECTDRAW dd);
    void Play();
    // 0 once the stream has ended (or on any other answer but S_OK), else 1.
    int UpdateFrame();
    int64_t GetTime();
    int64_t GetDuration();
    void Seek(int64_t time);
    void RecreateSample();
    void Close();
    CDirectDrawSurface* GetFrameSurface() { return &m_FrameSurface; }
    bool IsOpen() const { return m_pMMStream != nullptr; }

private:
    IAMMultiMediaStream* m_pMMStream = nullptr;
    IMediaStream* m_pVideoStream = nullptr;
    IDirectDrawMediaStream* m_pDDStream = nullptr;
    IDirectDrawStreamSample* m_pSample = nullptr;
    CDirectDrawSurface m_FrameSurface;
};

class CDxShowMovie : public CTask, public CMessageTarget {
public:
    CDxShowMovie();
    ~CDxShowMovie() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // path in the game's form. 1 playing; 0 after its message box.
    int Open(const std::string& path);
    void SetSkippable(int value) { m_bSkippable = value; }
    void Start();
    void Skip();
    int Close();

    CTaskWaitLink m_WaitLink;
    CDxShowPlayer* GetPlayer() { return &m_Player; }

private:
    int EventProc();

    int m_bSkipRequested;
    int m_bSkippable;
    int m_bNotifyWaiter;
    CDxShowHost m_Host;
    CDxShowPlayer m_Player;
};

// The GDI mode's player: the device draws the movie stretched over the
// client area and holds its last frame until the player ends it.
class CMciMovie : public CTask, public CMessageTarget {
public:
    CMciMovie();
    ~CMciMovie() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // path in the game's form. 1 playing; 0 after its message box.
    int Open(const std::string& path);
    void SetSkippable(int value) { m_bSkippable = value; }
    void Start();
    void StopAndClose(HWND window);
    int Close();
    bool IsDeviceOpen() const { return m_OpenParms.wDeviceID != 0; }

    CTaskWaitLink m_WaitLink;

private:
    int EventProc();

    int m_bSkippable;
    int m_bNotifyWaiter;
    MCI_OPEN_PARMSA m_OpenParms;  // the device id is 0 while no device is open
    std::string m_strElement;
    RECT m_Target;
    int m_bEndRequested;
};
