// Both movie players in a running application on the fake window backend and
// the fake movie backend: the DirectShow player's frames through the window
// DC at the client's origin, its end captured from the screen DC into the
// back buffer, its skip, its failures at every step; the MCI player's device
// painting from the message pump and on activation, its skip, its failures
// (a failed set-up leaves no device open) and the device closed with the
// window.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/display/presenter.h"
#include "host/display/window_dc.h"
#include "host/movie/dshow.h"
#include "host/movie/mci.h"
#include "host/movie/movie.h"
#include "host/timer/clock.h"
#include "host/window/fake_window_backend.h"
#include "host/window/window.h"
#include "platform/app/tov_app.h"
#include "platform/app/tov_window.h"
#include "platform/draw/direct_draw_manager.h"
#include "resources/resources.h"
#include "sound/movie_players.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

// Stands in for the application's own main loop: Init, called from RunApp, ends up in Run, so a
// test body works with a live window, task list and draw object.
class ScriptedApp : public CTOVApp {
public:
    int Run() override {
        // Only the players run in these frames: the display task would wait
        // for its frame on the test's clock.
        GetTaskList()->RemoveTask(GetDraw());
        // The game's window has its menu bar, as the screen capture's
        // arithmetic expects.
        host::SetMenu(GetWindowHandle(), &menu);
        // An empty std::function throws when called, so the body is optional.
        if (body) body();
        // A body may return with a movie still listed, as the last test does. The list is emptied
        // here, while the window is still there.
        GetTaskList()->RemoveAllTasks();
        // The menu is a member of this object, so the window lets go of it before Run returns and
        // the window is destroyed.
        host::SetMenu(GetWindowHandle(), nullptr);
        return 0;
    }
    // Set by RunApp before Init, because Init does not return until Run has finished.
    std::function<void()> body;
    host::Menu menu;
};

// Counts the pointer moves that reach the game's targets.
class MoveProbe : public CMessageTarget {
public:
    // Returns 0, the same answer the movies give for a message that is to go on to the window.
    LRESULT WndProc(HWND, UINT message, WPARAM, LPARAM) override {
        if (message == WM_MOUSEMOVE) ++moves;
        return 0;
    }
    int moves = 0;
};

// Turns 0xRRGGBB, as the fake frames and PaintClient use it, into a COLORREF, which keeps red in
// the low byte: 0x100000 becomes 0x000010.
COLORREF Ref(uint32_t rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

// BoxesAndLogs supplies the boxes list, in which the failure tests find the message boxes that
// were shown.
class MoviePlayers : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    void SetUp() override {
        host::UseFakeWindowBackend();
        CTOVApp::SetAppInfo(nullptr, nullptr, "", SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE, IDS_WINDOW_CLASS);
        // Both files exist on disk, so an opening that fails on bad.mpg fails in the decoder or
        // device, while none.mpg, which is not created, fails as a missing file.
        std::ofstream(temp.File("m.mpg")) << "movie";
        std::ofstream(temp.File("bad.mpg")) << "no movie";
        // The red byte tells which frame is on the screen: frame 0 is 0x100000, frame 5 is
        // 0x600000 and frame 9, the last, is 0xA00000. The tests count on 100 ms a frame, so the
        // frame at a given time is ms / 100.
        fake.colour = [](int frame) { return 0x00100000u * static_cast<uint32_t>(frame + 1); };
        fake.failPath = temp.File("bad.mpg");
    }
    // Armed failures, the application pointer and the draw manager's surfaces and pixel format
    // outlive the fixture, so they are reset here for the next test.
    void TearDown() override {
        host::ClearDxShowFailuresForTest();
        host::ClearMciFailuresForTest();
        SetAppForTest(nullptr);
        GetDirectDrawManager()->ClearSurfaceList();
        GetDirectDrawManager()->SetPixelFormat(kPixelFormatGdi);
    }
    // Runs the body inside the application, DirectDraw or GDI mode; the
    // window is destroyed when the body returns.
    void RunApp(int gdi, std::function<void()> body) {
        // The bodies capture locals of the test by reference. That holds because Init runs the
        // body to its end before RunApp returns.
        app.body = std::move(body);
        app.Init(800, 600, 0x800, gdi);
    }
    // Takes the time since kStart, not a step from the previous call, then runs the task list
    // once, which is where a listed movie advances or ends.
    void FrameAt(uint32_t ms) {
        clock.Set(kStart + ms);
        app.GetTaskList()->RunPhase(0);
    }
    // Reads what is on the window itself; BackBufferPixel reads the surface behind it, and the two
    // differ while a movie plays.
    COLORREF ClientPixel(int x, int y) {
        HDC dc = host::GetDC(GetAppWindow());
        const COLORREF c = host::GetPixel(dc, x, y);
        host::ReleaseDC(GetAppWindow(), dc);
        return c;
    }
    COLORREF BackBufferPixel(int x, int y) {
        HDC dc = nullptr;
        app.GetDraw()->GetBackBuffer()->GetDC(&dc);
        const COLORREF c = host::GetPixel(dc, x, y);
        app.GetDraw()->GetBackBuffer()->ReleaseDC(dc);
        return c;
    }
    // Paints the whole client area one colour through the window DC.
    void PaintClient(uint32_t rgb) {
        // One 32-bit value a pixel, so a row is 800 * 4 = 3200 bytes, the stride passed below. The
        // memory DC draws from this vector and is deleted before the vector goes.
        std::vector<uint32_t> px(800 * 600, rgb);
        HDC src = host::CreateMemoryDC(reinterpret_cast<uint8_t*>(px.data()), 800, 600, 3200, host::PixelLayout::Bgrx32);
        HDC dc = host::GetDC(GetAppWindow());
        host::BitBlt(dc, 0, 0, 800, 600, src, 0, 0, SRCCOPY);
        host::ReleaseDC(GetAppWindow(), dc);
        host::DeleteDC(src);
    }
    // Lets the window system do its work without taking a message off the queue. The MCI device
    // paints from here, so the clock must be set before the call.
    void Pump() {
        MSG msg;
        host::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    template <class Movie>
    bool Listed(Movie& movie) {
        // A killed task can stay in the list until it is purged, so being in the list is not
        // enough to count as playing.
        return app.GetTaskList()->HasTask(&movie) && !movie.m_bKilled;
    }

    // Movies are opened with the clock at this value, which makes FrameAt's argument the playing
    // time.
    static constexpr uint32_t kStart = 1000;
    // Members are destroyed in reverse order, so the application goes first, then the movies, and
    // the clock and the fakes outlast both.
    host::FakeClock clock{kStart};
    host::FakeMovies fake;
    testsupport::TempDir temp;
    CDxShowMovie dxMovie;
    CMciMovie mciMovie;
    ScriptedApp app;
};

// Plays one movie to its end on the 800 by 600 client. The video is only 64 by 48, so the blue
// painted beforehand shows which pixels the player touched and whether the final capture took in
// the whole client area.
TEST_F(MoviePlayers, DxShowShowsFramesAtTheClientOriginAndLeavesTheLastScreenInTheBackBuffer) {
    RunApp(0, [&] {
        CTaskWaitLink waiter;
        dxMovie.m_WaitLink.SetWaiter(&waiter);
        PaintClient(0x0000FF);
        std::vector<RECT> presented;
        // The hook refers to the local vector, so it has to be taken off again before the body
        // ends.
        host::GetPresenter().SetPresentHookForTest([&](const RECT& r) { presented.push_back(r); });
        ASSERT_EQ(dxMovie.Open(temp.File("m.mpg")), 1);
        EXPECT_EQ(app.GetDraw()->IsFlipSuspended(), 1);
        FrameAt(0);
        EXPECT_EQ(ClientPixel(10, 10), Ref(0x100000));
        EXPECT_EQ(ClientPixel(100, 100), Ref(0x0000FF)) << "a smaller video leaves the rest as it was";
        ASSERT_FALSE(presented.empty());
        EXPECT_EQ(presented.back().right, 64);
        EXPECT_EQ(presented.back().bottom, 48);
        // 550 ms falls in frame 5, so the colour is 0x600000; (63, 47) is the last pixel of the 64
        // by 48 video.
        FrameAt(550);
        EXPECT_EQ(ClientPixel(63, 47), Ref(0x600000));
        MoveProbe probe;
        app.GetWindow()->GetTargetList()->Register(&probe, 0);
        CTOVWindow::WindowProc(GetAppWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(probe.moves, 0) << "pointer moves are swallowed while the movie plays";
        // SetSkippable has not been called, so this click must have no effect; the next frame
        // would show a skip.
        dxMovie.WndProc(nullptr, WM_LBUTTONUP, 0, 0);
        FrameAt(600);
        EXPECT_TRUE(Listed(dxMovie)) << "not skippable";
        // Ten frames of 100 ms end at 1000 ms, and the frame run at that time ends the movie.
        FrameAt(1000);
        EXPECT_FALSE(Listed(dxMovie));
        // Compared with the window instead of a fixed colour, because the capture copies whatever
        // the screen held at the end.
        EXPECT_EQ(BackBufferPixel(10, 10), ClientPixel(10, 10));
        EXPECT_NE(BackBufferPixel(10, 10), Ref(0x0000FF));
        EXPECT_EQ(BackBufferPixel(100, 100), Ref(0x0000FF));
        // The far corner is still blue only if the capture starts at the client's origin, below
        // the menu bar and inside the frame; a shifted copy would miss it.
        EXPECT_EQ(BackBufferPixel(799, 599), Ref(0x0000FF));
        EXPECT_EQ(app.GetDraw()->IsFlipSuspended(), 0);
        EXPECT_EQ(waiter.IsSignaled(), 1);
        EXPECT_EQ(host::LiveDxShowObjectsForTest(), 0);
        CTOVWindow::WindowProc(GetAppWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(probe.moves, 1) << "and reach the game again after it";
        // The probe is a local of this body, so it must be out of the target list before it is
        // destroyed. Marking it is not enough: the dispatch that follows drops it.
        probe.SetRemoved(1);
        app.GetWindow()->GetTargetList()->Dispatch(GetAppWindow(), WM_NULL, 0, 0);  // purges it
        host::GetPresenter().SetPresentHookForTest(nullptr);
    });
}

TEST_F(MoviePlayers, DxShowSkipsOnEnterOrAClickOnlyWhenSkippable) {
    RunApp(0, [&] {
        // The 2 shows that the flag is compared with 1, and that not every nonzero value allows a
        // skip.
        for (int skippable : {1, 0, 2}) {
            for (UINT message : {WM_KEYUP, WM_LBUTTONUP}) {
                SCOPED_TRACE(testing::Message() << "skippable " << skippable << ", message " << message);
                // Earlier rounds moved the clock on, so it is set back for the new movie to start
                // at time 0.
                clock.Set(kStart);
                ASSERT_EQ(dxMovie.Open(temp.File("m.mpg")), 1);
                dxMovie.SetSkippable(skippable);
                FrameAt(320);
                // Another key must not skip, even when the movie is skippable.
                dxMovie.WndProc(nullptr, WM_KEYUP, 'A', 0);
                FrameAt(330);
                ASSERT_TRUE(Listed(dxMovie));
                EXPECT_EQ(dxMovie.WndProc(nullptr, message, VK_RETURN, 0), 0) << "the message goes on to the window";
                FrameAt(340);
                if (skippable == 1) {
                    EXPECT_FALSE(Listed(dxMovie));
                    // The skip at 340 ms is still within frame 3, whose colour is 0x100000 * 4.
                    EXPECT_EQ(BackBufferPixel(5, 5), Ref(0x400000)) << "the frame on the screen at the skip";
                } else {
                    EXPECT_TRUE(Listed(dxMovie)) << "only a skippable movie skips";
                    FrameAt(1000);
                    EXPECT_FALSE(Listed(dxMovie)) << "it plays to its end";
                }
                // The same movie object is opened again in the next round, so its killed entry is
                // purged first.
                app.GetTaskList()->RemoveKilledTasks();
            }
        }
    });
}

TEST_F(MoviePlayers, DxShowFailuresShowTheirBoxAndLeaveNothingOpen) {
    RunApp(0, [&] {
        struct Case {
            const char* what;
            // Arms the fault just before the opening, so that the opening is what uses it up.
            std::function<void()> arrange;
            std::string file;
            const char* caption;
        } cases[] = {
            {"missing file", [] {}, temp.File("none.mpg"), "ERROR"},
            {"undecodable file", [] {}, temp.File("bad.mpg"), "ERROR.DxShow"},
            {"frame surface", [] { host::FailNextSurfaceCreations(1, DDERR_OUTOFMEMORY); }, temp.File("m.mpg"), "ERROR.DxShow"},
        };
        // Opens the same movie object each time, so a case that left something behind would also
        // disturb the next one.
        auto check = [&](const char* what, const std::string& file, const char* caption) {
            boxes.clear();
            EXPECT_EQ(dxMovie.Open(file), 0) << what;
            ASSERT_EQ(boxes.size(), 1u) << what;
            EXPECT_EQ(boxes[0].caption, caption) << what;
            EXPECT_FALSE(Listed(dxMovie)) << what;
            EXPECT_EQ(app.GetDraw()->IsFlipSuspended(), 0) << what;
            EXPECT_EQ(host::LiveDxShowObjectsForTest(), 0) << what;
        };
        for (const Case& c : cases) {
            c.arrange();
            check(c.what, c.file, c.caption);
        }
        using S = host::DxShowStep;
        // The file is a good one, so only the armed step can make the opening fail. The steps run
        // from creating the stream object to creating the sample, and the later they fail, the
        // more there is to release.
        for (S step : {S::CoCreate, S::Initialize, S::AddVideo, S::AddAudio, S::OpenFile, S::GetMediaStream,
                       S::QueryInterface, S::GetFormat, S::CreateSample}) {
            host::FailDxShowStepForTest(step);
            check(("step " + std::to_string(static_cast<int>(step))).c_str(), temp.File("m.mpg"), "ERROR.DxShow");
        }
    });
}

// Display and palette changes both make the player create its sample anew. The first succeeds and
// playback continues; the second meets an armed failure.
TEST_F(MoviePlayers, DxShowDisplayChangeRecreatesTheSampleAndAFailedOneEndsTheMovie) {
    RunApp(0, [&] {
        CTaskWaitLink waiter;
        dxMovie.m_WaitLink.SetWaiter(&waiter);
        ASSERT_EQ(dxMovie.Open(temp.File("m.mpg")), 1);
        FrameAt(100);
        dxMovie.WndProc(nullptr, WM_DISPLAYCHANGE, 0, 0);
        // 250 ms is in frame 2, so 0x300000 shows that the new sample received the current frame,
        // not the first one.
        FrameAt(250);
        EXPECT_TRUE(Listed(dxMovie));
        EXPECT_EQ(ClientPixel(1, 1), Ref(0x300000)) << "playback goes on";
        host::FailDxShowStepForTest(host::DxShowStep::CreateSample);
        dxMovie.WndProc(nullptr, WM_PALETTECHANGED, 0, 0);
        FrameAt(300);
        EXPECT_FALSE(Listed(dxMovie));
        // A scene waiting on the movie would hang if a failed movie did not signal its link.
        EXPECT_EQ(waiter.IsSignaled(), 1) << "the scene goes on";
        EXPECT_EQ(host::LiveDxShowObjectsForTest(), 0);
    });
}

TEST_F(MoviePlayers, MciDevicePaintsTheStretchedFrameFromThePumpAndHoldsTheLastUntilSkipped) {
    RunApp(1, [&] {
        CTaskWaitLink waiter;
        mciMovie.m_WaitLink.SetWaiter(&waiter);
        // A window with nothing left to paint: the start must repaint it.
        host::UpdateWindow(GetAppWindow());
        PaintClient(0x0000FF);
        ASSERT_EQ(mciMovie.Open(temp.File("m.mpg")), 1);
        mciMovie.SetSkippable(1);
        EXPECT_EQ(host::OpenMciDevicesForTest(), 1);
        EXPECT_EQ(app.GetDraw()->IsFlipSuspended(), 1);
        EXPECT_EQ(ClientPixel(0, 0), Ref(0x100000)) << "painted at the start";
        // Unlike the DirectShow picture, which keeps its 64 by 48 pixels, this one reaches the far
        // corner of the client area.
        EXPECT_EQ(ClientPixel(799, 599), Ref(0x100000)) << "stretched over the screen";
        clock.Set(kStart + 550);
        // No task is run here, so the new picture can only have come from the pump.
        Pump();
        EXPECT_EQ(ClientPixel(400, 300), Ref(0x600000));
        // Far beyond the tenth frame, so the picture stays at frame 9, 0xA00000, and only a skip
        // can end the movie.
        clock.Set(kStart + 5000);
        Pump();
        FrameAt(5000);
        EXPECT_TRUE(Listed(mciMovie)) << "the device never ends by itself";
        EXPECT_EQ(ClientPixel(400, 300), Ref(0xA00000)) << "its last frame";
        mciMovie.WndProc(nullptr, WM_KEYUP, VK_RETURN, 0);
        FrameAt(5010);
        EXPECT_FALSE(Listed(mciMovie));
        EXPECT_EQ(host::OpenMciDevicesForTest(), 0);
        EXPECT_FALSE(mciMovie.IsDeviceOpen());
        EXPECT_EQ(app.GetDraw()->IsFlipSuspended(), 0);
        EXPECT_EQ(waiter.IsSignaled(), 1);
    });
}

TEST_F(MoviePlayers, MciIgnoresEnterAndClicksUnlessSkippableAndOtherKeysAlways) {
    RunApp(1, [&] {
        ASSERT_EQ(mciMovie.Open(temp.File("m.mpg")), 1);
        // The movie is opened once for all three values, so 1 comes last: the earlier values must
        // leave it playing.
        for (int skippable : {0, 2, 1}) {
            SCOPED_TRACE(skippable);
            mciMovie.SetSkippable(skippable);
            mciMovie.WndProc(nullptr, WM_KEYUP, 'A', 0);
            FrameAt(100);
            ASSERT_TRUE(Listed(mciMovie));
            // Leaves the movie running for the click after the loop, the one that must skip it.
            if (skippable == 1) break;
            EXPECT_EQ(mciMovie.WndProc(nullptr, WM_KEYUP, VK_RETURN, 0), 0);
            EXPECT_EQ(mciMovie.WndProc(nullptr, WM_LBUTTONUP, 0, 0), 0);
            FrameAt(200);
            EXPECT_TRUE(Listed(mciMovie));
            EXPECT_EQ(host::OpenMciDevicesForTest(), 1) << "the device plays on";
        }
        EXPECT_EQ(mciMovie.WndProc(nullptr, WM_LBUTTONUP, 0, 0), 0) << "the message goes on to the window";
        FrameAt(300);
        EXPECT_FALSE(Listed(mciMovie)) << "a click skips a skippable movie";
        EXPECT_EQ(host::OpenMciDevicesForTest(), 0);
    });
}

TEST_F(MoviePlayers, MciRepaintsItsFrameWhenTheWindowIsActivatedAgain) {
    RunApp(1, [&] {
        ASSERT_EQ(mciMovie.Open(temp.File("m.mpg")), 1);
        clock.Set(kStart + 220);
        // Paints frame 2, due at 220 ms. The clock then stands still, so the next pump has no new
        // frame to paint over the black.
        Pump();
        PaintClient(0x000000);
        Pump();
        EXPECT_EQ(ClientPixel(300, 300), Ref(0x000000)) << "no new frame, nothing painted";
        // For WM_ACTIVATE a wParam of 0 means the window is being deactivated, which must not
        // repaint.
        mciMovie.WndProc(nullptr, WM_ACTIVATE, 0, 0);
        EXPECT_EQ(ClientPixel(300, 300), Ref(0x000000));
        // The repaint happens within this call, without a pump, and brings back frame 2.
        mciMovie.WndProc(nullptr, WM_ACTIVATE, 1, 0);
        EXPECT_EQ(ClientPixel(300, 300), Ref(0x300000));
    });
}

TEST_F(MoviePlayers, MciFailuresShowTheirBoxAndLeaveNoDeviceOpen) {
    RunApp(1, [&] {
        struct Case {
            std::string file;
            // The MCI command to make fail, or 0 when the file itself is the cause.
            UINT failing;
            const char* caption;
        } cases[] = {
            {temp.File("none.mpg"), 0, "ERROR.Mci"},
            {temp.File("bad.mpg"), 0, "ERROR.Mci.0x00"},
            {temp.File("m.mpg"), MCI_OPEN, "ERROR.Mci.0x00"},
            {temp.File("m.mpg"), MCI_SET, "ERROR.Mci.0x01"},
            {temp.File("m.mpg"), MCI_PLAY, "ERROR.Mci.0x03"},
        };
        for (const Case& c : cases) {
            boxes.clear();
            if (c.failing) host::FailMciCommandForTest(c.failing, MCIERR_HARDWARE);
            EXPECT_EQ(mciMovie.Open(c.file), 0) << c.caption;
            ASSERT_EQ(boxes.size(), 1u) << c.caption;
            EXPECT_EQ(boxes[0].caption, c.caption);
            // MCI_SET and MCI_PLAY fail when the device is already open, so the failing path has
            // to close it again.
            EXPECT_EQ(host::OpenMciDevicesForTest(), 0) << c.caption;
            EXPECT_FALSE(mciMovie.IsDeviceOpen()) << c.caption;
            EXPECT_FALSE(Listed(mciMovie)) << c.caption;
            EXPECT_EQ(app.GetDraw()->IsFlipSuspended(), 0) << c.caption;
        }
    });
}

// The body returns in the middle of playback, without a skip. The checks stand after RunApp
// because the window exists until the body has returned.
TEST_F(MoviePlayers, AnMciDeviceStillOpenIsClosedWithTheWindow) {
    RunApp(1, [&] {
        ASSERT_EQ(mciMovie.Open(temp.File("m.mpg")), 1);
        EXPECT_EQ(host::OpenMciDevicesForTest(), 1);
    });
    EXPECT_FALSE(host::IsWindow(GetAppWindow()));
    EXPECT_EQ(host::OpenMciDevicesForTest(), 0);
}

}  // namespace
