// The two movie players, one for each drawing mode. While a movie plays the
// display task presents nothing, the player draws the window itself and the
// scene waits on the player's wait link; at the end (or a skip) the last
// picture is left in the back buffer so the next frame continues from it.
#pragma once

#include <memory>
#include <string>

#include "host/movie/movie.h"
#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

// Keeps the component system initialised for a movie object's life; our
// layer needs nothing of it.
class CDxShowHost {
public:
    CDxShowHost() = default;
    virtual ~CDxShowHost() = default;
};

// The multimedia stream: the video decoded frame by frame into a system-memory
// surface of the video's size in the back buffer's layout.
class CDxShowPlayer {
public:
    CDxShowPlayer() = default;
    virtual ~CDxShowPlayer() { Close(); }
    CDxShowPlayer(const CDxShowPlayer&) = delete;
    CDxShowPlayer& operator=(const CDxShowPlayer&) = delete;

    // 1 opened; 0 (everything closed) when the file is no movie with video.
    int Open(const std::string& hostPath);
    void Play();
    // 0 once the stream has ended, else 1.
    int UpdateFrame();
    int64_t GetTime();
    int64_t GetDuration() const;
    void Seek(int64_t time);
    void RecreateSample();
    void Close();
    CDirectDrawSurface* GetFrameSurface() { return &m_FrameSurface; }
    bool IsOpen() const { return m_pMovie != nullptr; }

private:
    std::unique_ptr<host::Movie> m_pMovie;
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
    void PresentFrame();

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

    int Open(const std::string& path);
    void SetSkippable(int value) { m_bSkippable = value; }
    void Start();
    void StopAndClose(HWND window);
    int Close();
    bool IsDeviceOpen() const { return m_pDevice != nullptr; }

    CTaskWaitLink m_WaitLink;

private:
    int EventProc();
    void Paint();

    int m_bSkippable;
    int m_bNotifyWaiter;
    std::unique_ptr<host::Movie> m_pDevice;  // the open device; null when none
    std::string m_strElement;
    RECT m_Target;
    int m_bEndRequested;
    std::vector<uint8_t> m_Picture;  // the device's 24-bit window picture
};
