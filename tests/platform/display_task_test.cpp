/*
 * Checks how the engine draws to and switches its display, by running the real application object
 * against a fake window backend. A test hands RunApp a lambda; Init brings the engine up and
 * reaches Run, which calls the lambda with the live app. The lambda draws or sends window
 * messages, then compares surfaces, the fake window's state and the rectangles that the
 * presenter's hook stored in the fixture. Failures, the fake's screen size and other startup
 * conditions have to be set before RunApp. Presenter and host state outlives a single app, so
 * TearDown puts back what tests commonly change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/display/ddraw.h"
#include "host/display/presenter.h"
#include "host/system/large_blocks.h"
#include "host/window/fake_window_backend.h"
#include "host/window/window.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/files/archive.h"
#include "resources/main_menu.h"
#include "resources/resources.h"
#include "support/archive_writer.h"
#include "support/bmp_writer.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

// Runs a test body inside the application's Run, with the engine up.
class DisplayApp : public CTOVApp {
public:
    // An empty body is skipped because calling an empty std::function throws. The body returns
    // void, so a failed ASSERT in it leaves just the lambda: Run still returns 0 and the test goes
    // on after RunApp.
    int Run() override {
        if (body) body(*this);
        return 0;
    }
    // Has to be set before Init, since Run is called from within it.
    std::function<void(DisplayApp&)> body;
};

class DisplayTaskTest : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    void SetUp() override {
        // The fake must be in place before an app creates its window. SetUp only prepares the
        // host; the app itself is made later, in RunApp, so a test can still change the screen or
        // inject failures.
        fake = host::UseFakeWindowBackend();
        CDisplayMode::ResetMenuStateForTest();
        CTOVApp::SetAppInfo(nullptr, nullptr, "", SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE, IDS_WINDOW_CLASS);
        host::GetPresenter().SetPresentHookForTest([this](const RECT& r) { presented.push_back(r); });
    }
    void TearDown() override {
        // The hook captured this fixture, and the presenter outlives it. Without the reset a later
        // present would write into a destroyed vector.
        host::GetPresenter().SetPresentHookForTest(nullptr);
        host::SetDisplayLayoutOverride(0);
        // A count of zero cancels injected failures that the test did not use up, so they cannot
        // hit the next test's surfaces.
        host::FailNextSurfaceCreations(0, DD_OK);
        SetAppForTest(nullptr);
    }
    // The app is local and is destroyed on return. Checks written after RunApp therefore see what
    // remains once the app has ended, while checks in the body see it running.
    void RunApp(int gdi, std::function<void(DisplayApp&)> body) {
        DisplayApp app;
        app.body = std::move(body);
        app.Init(800, 600, DDSCAPS_SYSTEMMEMORY, gdi);
    }
    static bool Same(const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    host::FakeWindowBackend* fake = nullptr;
    // Rectangles in the order they were presented. Tests clear it just before the step they
    // measure, because startup may present too.
    std::vector<RECT> presented;
};

TEST_F(DisplayTaskTest, PresentsOnlyTheDirtyPartAndACleanFrameNothing) {
    RunApp(0, [&](DisplayApp& app) {
        CDraw* draw = app.GetDraw();
        CDirectDrawSurface* back = draw->GetBackBuffer();
        EXPECT_EQ(back->GetPixelFormat(), 8888);
        EXPECT_EQ(draw->GetFrameRate(), 30u);
        draw->SetFrameRate(0);
        // Clears the mark left from startup along with the recorded presents, so that the Flip
        // below really meets a clean buffer.
        back->ClearDirtyRect();
        presented.clear();
        draw->Flip();
        EXPECT_TRUE(presented.empty());
        // FillRect takes position and size, while the presented RECT holds edges: x 10 plus width
        // 30 gives right 40, y 20 plus height 40 gives bottom 60.
        back->FillRect(10, 20, 30, 40, 255, 0, 0);
        draw->Flip();
        ASSERT_EQ(presented.size(), 1u);
        EXPECT_TRUE(Same(presented[0], RECT{10, 20, 40, 60}));
        // Flip must use up the mark, or the same part would be presented again on the next frame.
        EXPECT_FALSE(back->IsDirty());
        draw->SetFlipSuspended(1);
        back->FillRect(0, 0, 5, 5, 0, 0, 0);
        draw->Flip();
        EXPECT_EQ(presented.size(), 1u);  // a movie owns the window meanwhile
        // A marked rectangle past the buffer is clipped to it.
        draw->SetFlipSuspended(0);
        // The fill made while flipping was suspended was never presented. Its mark is dropped so
        // that it cannot widen the rectangle tested next.
        back->ClearDirtyRect();
        // Unlike FillRect this takes edges, not sizes: right 900 and bottom 700 are cut to 800 and
        // 600, leaving the 10 by 10 corner.
        back->AddDirtyRect(790, 590, 900, 700);
        draw->Flip();
        ASSERT_EQ(presented.size(), 2u);
        EXPECT_TRUE(Same(presented[1], RECT{790, 590, 800, 600}));
    });
}

// The back buffer is filled whole at once and composed whole every frame:
// its pixels lie on a block of their own, on large pages.
TEST_F(DisplayTaskTest, TheBackBufferLiesOnABlockOfItsOwn) {
    RunApp(0, [&](DisplayApp& app) {
        CDirectDrawSurface* back = app.GetDraw()->GetBackBuffer();
        const uint8_t* bits = back->Lock();
        ASSERT_NE(bits, nullptr);
        // A zero remainder means the first pixel sits exactly on a large page boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bits) % host::kLargePageBytes, 0u);
        back->Unlock();
    });
}

// The start has blocks of its screen's layout readied beside it, taken by
// the blocks of that layout it asks for; what it did not take goes when the
// app ends.
TEST_F(DisplayTaskTest, TheStartReadiesBlocksOfItsScreenAndTheRestGoWithTheApp) {
    RunApp(0, [&](DisplayApp&) {
        // The wait comes before the count so that the number is settled; a block readied later
        // would upset the comparison with ready - 1.
        host::WaitForReadyPictureMemory();
        const size_t ready = host::CountLargeBlocks().readyMappings;
        ASSERT_GT(ready, 0u);
        // Leaves only the lambda; the check after RunApp still runs.
        if (host::CountLargeBlocks().keptMappings != 0) return;  // a kept block would go first
        // 800 by 600 pixels at 4 bytes each, 1,920,000 bytes, is the size of the 8888 screen. The
        // readied count falls by one only if a readied block fits this request.
        uint8_t* block = host::AllocateLargeBlock(800 * 600 * 4);
        EXPECT_EQ(host::CountLargeBlocks().readyMappings, ready - 1) << "another layout was readied";
        host::FreeLargeBlock(block, 800 * 600 * 4);
    });
    // Read after RunApp has destroyed the app, so it covers the blocks nobody took.
    EXPECT_EQ(host::CountLargeBlocks().readyMappings, 0u);
}

TEST_F(DisplayTaskTest, GdiModePresentsTheWholeBufferEveryFrame) {
    RunApp(1, [&](DisplayApp& app) {
        CDraw* draw = app.GetDraw();
        EXPECT_EQ(draw->GetBackBuffer()->GetPixelFormat(), 0);
        EXPECT_EQ(draw->GetPrimary()->GetPixelFormat(), 0);
        draw->SetFrameRate(0);
        presented.clear();
        // Nothing is drawn between the two flips. In the other mode the second would present
        // nothing; here both must present.
        draw->Flip();
        draw->Flip();
        ASSERT_EQ(presented.size(), 2u);
        EXPECT_TRUE(Same(presented[1], RECT{0, 0, 800, 600}));
    });
}

TEST_F(DisplayTaskTest, FailedBackBufferFallsBackToGdiModeWithTheEnginesBox) {
    // Set before RunApp because the surfaces are created during startup.
    host::FailNextSurfaceCreations(2, DDERR_OUTOFMEMORY, 1);  // both tries of the back buffer
    RunApp(0, [&](DisplayApp& app) {
        EXPECT_EQ(app.GetDraw()->GetBackBuffer()->GetPixelFormat(), 0);
        // The fallback buffer must have pixels of its own, so drawing code can go on using it.
        EXPECT_TRUE(app.GetDraw()->GetBackBuffer()->HasPixels());
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].nullCaption);
    EXPECT_EQ(boxes[0].owner, nullptr);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the text free.
    EXPECT_EQ(boxes[0].text.rfind("SecondarySurface", 0), 0u);
}

TEST_F(DisplayTaskTest, FullScreenShowsTheBarOverTheTopRowsWhileThePointerIsThere) {
    RunApp(0, [&](DisplayApp& app) {
        CDraw* draw = app.GetDraw();
        HWND w = app.GetWindowHandle();
        // The menu is attached before the switch, since the bar shown in full screen is this
        // menu's.
        app.GetWindow()->SetMenu(LoadMainMenu());
        draw->SetFrameRate(0);
        draw->WndProc(w, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));  // windowed: never moves anything
        EXPECT_EQ(draw->GetMenuOffset(), 0);
        draw->SetFullscreen(1);
        ASSERT_TRUE(draw->IsFullscreen());
        EXPECT_TRUE(host::IsEmulatedFullscreen(w));
        EXPECT_TRUE(fake->fullscreen);
        // In full screen the reported screen width is the game's 800, whatever the desktop
        // measures.
        EXPECT_EQ(host::GetSystemMetrics(SM_CXSCREEN), 800);
        draw->WndProc(w, WM_MOUSEMOVE, 0, MAKELPARAM(300, 300));  // the bar starts shown: hide it
        EXPECT_EQ(draw->GetMenuOffset(), 0);
        draw->WndProc(w, WM_MOUSEMOVE, 0, MAKELPARAM(300, 3));
        EXPECT_EQ(draw->GetMenuOffset(), host::GetSystemMetrics(SM_CYMENU));
        // The engine's offset and the host's count of menu rows must agree, or the picture and the
        // bar would overlap or leave a gap.
        EXPECT_EQ(host::GetFullscreenMenuRows(w), draw->GetMenuOffset());
        presented.clear();
        draw->Flip();  // with the bar shown the rows below it are presented, dirty or not
        ASSERT_EQ(presented.size(), 1u);
        EXPECT_TRUE(Same(presented[0], RECT{0, draw->GetMenuOffset(), 800, 600}));
        draw->WndProc(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 300));  // a drag changes nothing
        EXPECT_NE(draw->GetMenuOffset(), 0);
        // The same point as in the drag, now without the button: the bar goes, which shows that
        // the held button was what kept it.
        draw->WndProc(w, WM_MOUSEMOVE, 0, MAKELPARAM(300, 300));
        EXPECT_EQ(draw->GetMenuOffset(), 0);
        // Losing activation saves the picture and leaves full screen.
        draw->GetBackBuffer()->FillRect(0, 0, 800, 600, 10, 20, 30);
        draw->WndProc(w, WM_ACTIVATEAPP, 0, 0);
        EXPECT_FALSE(draw->IsFullscreen());
        EXPECT_FALSE(fake->fullscreen);
        // The fill was red 10, green 20, blue 30, and blue is the first byte of a pixel in this
        // layout. Looking at row 599 shows that the copy reached the last line.
        EXPECT_EQ(draw->GetBackup()->GetRow(599)[0], 30);
        RECT c;
        host::GetClientRect(w, &c);
        EXPECT_EQ(c.right, 800);
        EXPECT_EQ(c.bottom, 600);
    });
}

// Pointer moves as the window system reports them, each followed by the frame
// loop's dispatch of what they queued; the menu offset after each.
std::vector<int> OffsetsAfterMoves(CDraw* draw, HWND w, const std::vector<POINT>& moves) {
    std::vector<int> offsets;
    for (const POINT& p : moves) {
        host::NativeEvent e{host::NativeEvent::MouseMove};
        e.x = p.x;
        e.y = p.y;
        host::TranslateNativeEvent(w, e);
        // The loop below stops at WM_PAINT because a paint message keeps being offered until the
        // window is validated; draining until the queue is empty could go on forever.
        MSG m;
        while (host::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_PAINT) host::DispatchMessage(&m);
        // Recorded after each move rather than at the end, so a bar that flickers off for one move
        // shows up in the result.
        offsets.push_back(draw->GetMenuOffset());
    }
    return offsets;
}

TEST_F(DisplayTaskTest, PointerOverTheTopLetterboxShowsTheFullScreenBarOnceAndKeepsIt) {
    RunApp(0, [&](DisplayApp& app) {
        CDraw* draw = app.GetDraw();
        HWND w = app.GetWindowHandle();
        app.GetWindow()->SetMenu(LoadMainMenu());
        draw->SetFrameRate(0);
        draw->SetFullscreen(1);
        ASSERT_TRUE(draw->IsFullscreen());
        const int bar = host::GetSystemMetrics(SM_CYMENU);
        // A taller screen letterboxes the picture: the band above it maps to
        // negative client rows.
        EXPECT_EQ(OffsetsAfterMoves(draw, w, {{300, 300}}), std::vector<int>{0});
        std::vector<POINT> band;
        // Eight points from (100, -90) to (380, -20), all above client row 0. The bar must appear
        // at the first and stay through the last.
        for (int i = 0; i < 8; ++i) band.push_back(POINT{100 + 40 * i, -90 + 10 * i});
        EXPECT_EQ(OffsetsAfterMoves(draw, w, band), std::vector<int>(8, bar));
        // Over the shown bar itself the pointer is the bar's, too.
        EXPECT_EQ(OffsetsAfterMoves(draw, w, {{400, 2}, {400, bar - 1}}), std::vector<int>(2, bar));
        EXPECT_EQ(OffsetsAfterMoves(draw, w, {{400, bar + 40}}), std::vector<int>{0});
    });
}

// The start centres the window before the game attaches its menu; leaving
// full screen centres it with the menu. The window the player sees comes back
// where it was, centred, on every screen.
TEST_F(DisplayTaskTest, AFullScreenRoundTripPutsTheWindowBackWhereItStarted) {
    // The odd height 767 makes the centring division round, so a position computed differently on
    // the way back would be off by a pixel.
    for (const POINT screen : {POINT{1280, 1024}, POINT{1024, 768}, POINT{1366, 767}}) {
        SCOPED_TRACE(screen.x);
        // Each screen gets a fresh fake, sized before RunApp because the window is centred during
        // startup. The member is replaced too, as the lambda reads the window's position through
        // it.
        fake = host::UseFakeWindowBackend();
        fake->screenWidth = screen.x;
        fake->screenHeight = screen.y;
        RunApp(0, [&](DisplayApp& app) {
            CDraw* draw = app.GetDraw();
            HWND w = app.GetWindowHandle();
            app.GetWindow()->SetMenu(LoadMainMenu());
            MSG m;
            host::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // the first look puts it on screen
            // Two records of the place are kept, the backend's own position and the rectangle the
            // host reports, and both must survive the switch.
            const POINT native{fake->x, fake->y};
            RECT before;
            host::GetWindowRect(w, &before);
            EXPECT_EQ(before.left, (screen.x - (before.right - before.left)) / 2);
            EXPECT_EQ(before.top, (screen.y - (before.bottom - before.top)) / 2);
            // A second round catches a shift that appears only when starting from an already
            // restored window.
            for (int round = 0; round < 2; ++round) {
                draw->SetFullscreen(1);
                ASSERT_TRUE(draw->IsFullscreen());
                draw->SetFullscreen(0);
                ASSERT_FALSE(draw->IsFullscreen());
                EXPECT_EQ(fake->x, native.x);
                EXPECT_EQ(fake->y, native.y);
                RECT after;
                host::GetWindowRect(w, &after);
                EXPECT_TRUE(Same(after, before));
            }
            EXPECT_EQ(fake->width, 800);
            // The menu adds its height outside the picture, so the client area keeps its full 600
            // rows.
            EXPECT_EQ(fake->height, 600 + host::GetSystemMetrics(SM_CYMENU));
        });
    }
}

TEST_F(DisplayTaskTest, DesktopOfTheGamesSizeStaysInFullScreen) {
    // The desktop is made exactly as large as the game's picture before startup; a request to
    // leave full screen is then expected to have no effect.
    fake->screenWidth = 800;
    fake->screenHeight = 600;
    RunApp(0, [&](DisplayApp& app) {
        CDraw* draw = app.GetDraw();
        draw->SetFullscreen(1);
        draw->SetFullscreen(0);
        EXPECT_TRUE(draw->IsFullscreen());
        EXPECT_TRUE(fake->fullscreen);
        fake->failFullscreen = true;
        host::SetEmulatedFullscreen(app.GetWindowHandle(), false);  // the player's desktop changes
    });
}

TEST_F(DisplayTaskTest, DisplayChangeReloadsEverySurfaceInTheNewFormat) {
    testsupport::BmpPicture pic = testsupport::MakeTestPicture(7, 5, 11, true);
    testsupport::TempDir dir;
    testsupport::ArchiveWriter writer;
    writer.SetKey("TESTKEYS");
    writer.Add("p.bmp", testsupport::WriteBmp24(pic));
    ASSERT_TRUE(writer.WriteTo(dir.File("Pict.arc")));
    RunApp(0, [&](DisplayApp& app) {
        // Declared before the surfaces, so it is destroyed after them. The manager keeps a pointer
        // to it for reloading, which is why that pointer is cleared at the end of the body.
        CArchive archive;
        archive.SetKey("TESTKEYS");
        ASSERT_EQ(archive.Open(dir.File("Pict.arc")), 1);
        CDirectDrawManager* manager = GetDirectDrawManager();
        manager->SetArchive(&archive);
        CDirectDrawSurface picture, blank;
        ASSERT_EQ(picture.Load("p.bmp", &archive), 0);
        ASSERT_EQ(blank.Create(13, 9, DDSCAPS_SYSTEMMEMORY), 0);
        blank.FillRect(0, 0, 13, 9, 200, 200, 200);
        CDraw* draw = app.GetDraw();
        // The order matters: the fill must come before the deactivation, which copies the buffer
        // into the backup that the display change later restores from.
        draw->GetBackBuffer()->FillRect(0, 0, 800, 600, 1, 2, 3);
        draw->WndProc(app.GetWindowHandle(), WM_ACTIVATEAPP, 0, 0);  // the backup is taken

        // The override has to precede WM_DISPLAYCHANGE, whose handling reads the new layout and
        // rebuilds the surfaces with it.
        host::SetDisplayLayoutOverride(565);
        draw->WndProc(app.GetWindowHandle(), WM_DISPLAYCHANGE, 16, 0);
        EXPECT_EQ(manager->GetPixelFormat(), 565);
        EXPECT_EQ(draw->GetPrimary()->GetPixelFormat(), 565);
        EXPECT_EQ(picture.GetPixelFormat(), 565);
        EXPECT_EQ(picture.GetWidth(), 7);
        EXPECT_EQ(picture.GetHeight(), 5);
        ASSERT_TRUE(picture.HasAlpha());
        // The alpha plane must come back along with the colours when the picture is loaded again.
        EXPECT_EQ(picture.GetAlphaPlane()->GetBuffer()[3], pic.alpha[3]);
        EXPECT_EQ(blank.GetPixelFormat(), 565);
        EXPECT_EQ(blank.GetWidth(), 13);
        const uint8_t* b = blank.Lock();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b[0], 0);  // blank surfaces come back blank
        blank.Unlock();
        // The back buffer holds the backup's picture again, in the new format.
        const uint8_t* back = draw->GetBackBuffer()->Lock();
        ASSERT_NE(back, nullptr);
        // A 565 pixel takes two bytes, low byte first.
        const uint16_t px = static_cast<uint16_t>(back[0] | back[1] << 8);
        EXPECT_EQ(px, static_cast<uint16_t>((3 >> 3) << 11 | (2 >> 2) << 5 | (1 >> 3)));
        draw->GetBackBuffer()->Unlock();
        EXPECT_EQ(host::GetPresenter().GetFormat(), host::PresentFormat::Rgb565);  // shown as it is now laid out
        manager->SetArchive(nullptr);
    });
}

TEST_F(DisplayTaskTest, LostSurfacesAreReCreatedOnceEach) {
    RunApp(0, [&](DisplayApp& app) {
        CDirectDrawSurface a, b;
        ASSERT_EQ(a.Create(4, 4, DDSCAPS_SYSTEMMEMORY), 0);
        ASSERT_EQ(b.Create(6, 6, DDSCAPS_SYSTEMMEMORY), 0);
        a.FillRect(0, 0, 4, 4, 9, 9, 9);
        b.FillRect(0, 0, 6, 6, 9, 9, 9);
        // Only b is lost. The differing results for a and b below show that the check leaves
        // intact surfaces alone.
        b.GetDirectDrawSurface()->SimulateLost(DDERR_SURFACELOST);
        const size_t before = GetDirectDrawManager()->GetSurfaceList().size();
        GetDirectDrawManager()->CheckSurfaceLost();
        // Re-creating a surface must not list it a second time or drop it; a duplicate would be
        // handled twice on the next pass.
        EXPECT_EQ(GetDirectDrawManager()->GetSurfaceList().size(), before);
        EXPECT_EQ(a.Lock()[0], 9);  // restored surfaces keep their contents
        a.Unlock();
        EXPECT_EQ(b.GetWidth(), 6);
        // b was filled with 9, so a 0 here shows its pixels were made anew, while its size of 6
        // was kept.
        EXPECT_EQ(b.Lock()[0], 0);
        b.Unlock();
        (void)app;
    });
}

TEST_F(DisplayTaskTest, WindowLimitsAndTheSwitchAfterTheWindowIsGone) {
    RunApp(0, [&](DisplayApp& app) {
        // Zeroed first, so the limits checked below can only come from the message's handler.
        MINMAXINFO info{};
        app.GetDraw()->WndProc(app.GetWindowHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.ptMaxTrackSize.x, 1024);
        EXPECT_EQ(info.ptMaxSize.y, 1024);
        app.GetWindow()->Destroy();
        EXPECT_FALSE(host::GetPresenter().IsOpen());  // closed before its window went
        app.GetDraw()->SetFullscreen(1);  // harmless once the window is gone
        EXPECT_FALSE(app.GetDraw()->IsFullscreen());
        // A frame may still be asked for after the window is destroyed; Flip has to return without
        // a window or an open presenter.
        app.GetDraw()->Flip();
    });
}

TEST_F(DisplayTaskTest, ADibPaintsItsWholeImageAndValidatesTheWindow) {
    RunApp(1, [&](DisplayApp& app) {
        HWND w = app.GetWindowHandle();
        CDIB dib;
        ASSERT_EQ(dib.Create(800, 600, 1, 24), 0);
        host::InvalidateRect(w, nullptr, false);
        MSG m;
        // Looks without removing, to prove that a paint is pending before the DIB handles it;
        // otherwise the later check for none waiting would prove nothing.
        ASSERT_TRUE(host::PeekMessage(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
        presented.clear();
        EXPECT_EQ(dib.WndProc(w, WM_PAINT, 0, 0), 0);
        ASSERT_EQ(presented.size(), 1u);
        EXPECT_TRUE(Same(presented[0], RECT{0, 0, 800, 600}));
        EXPECT_FALSE(host::PeekMessage(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));  // painted: no WM_PAINT waits
        dib.WndProc(w, WM_SIZE, 0, 0);
        EXPECT_EQ(presented.size(), 1u);  // other messages paint nothing
    });
}

TEST_F(DisplayTaskTest, AfterARendererResetTheNextFrameBringsTheWholePicture) {
    for (auto type : {host::NativeEvent::RenderTargetsReset, host::NativeEvent::RenderDeviceReset}) {
        SCOPED_TRACE(type);
        RunApp(0, [&](DisplayApp& app) {
            CDraw* draw = app.GetDraw();
            draw->SetFrameRate(0);
            // Uses up what startup left dirty, so the present counted below can come only from the
            // reset.
            draw->Flip();
            presented.clear();
            host::TranslateNativeEvent(app.GetWindowHandle(), host::NativeEvent{type});
            draw->Flip();  // nothing was drawn, yet the screen lost its picture
            draw->Flip();
            // Two flips but one present: the first brings the whole picture back and uses up the
            // mark, the second finds a clean frame.
            ASSERT_EQ(presented.size(), 1u);
            EXPECT_TRUE(Same(presented[0], RECT{0, 0, 800, 600}));
        });
    }
}

TEST_F(DisplayTaskTest, PresentationFailuresAreLoggedOnceEachWithSdlsReason) {
    host::Presenter& presenter = host::GetPresenter();
    // Forced before RunApp so that startup itself meets the renderer failure; its log lines are
    // checked first thing in the body.
    presenter.ForceFailureForTest(host::PresentFailure::Renderer, true);
    presenter.ForceFailureForTest(host::PresentFailure::Update, true);
    // Captures by reference, so each call counts the log as it stands at that moment.
    auto count = [&](const std::string& line) { return std::count(logs.begin(), logs.end(), line); };
    RunApp(0, [&](DisplayApp& app) {
        EXPECT_EQ(count("flip DDERR_UNSUPPORTED"), 1);
        EXPECT_EQ(count("Flip 80004001"), 1);
        EXPECT_EQ(count("SDL renderer: refused for a test"), 1);
        CDraw* draw = app.GetDraw();
        draw->SetFrameRate(0);
        for (int i = 0; i < 3; ++i) {
            // Each frame is dirtied because a clean one presents nothing and would never reach the
            // failing update. Three failures in a row must still leave one line of each kind.
            draw->GetBackBuffer()->FillRect(0, 0, 10, 10, 1, 2, 3);
            draw->Flip();
        }
        EXPECT_EQ(count("flip DDERR_GENERIC"), 1);
        EXPECT_EQ(count("Flip 80004005"), 1);
        EXPECT_EQ(count("SDL texture update: refused for a test"), 1);
    });
    // The presenter is shared between tests and TearDown does not clear forced failures, so this
    // test has to do it.
    presenter.ResetFailuresForTest();
}

}  // namespace
