/*
 * Tests the menu bar that the host draws and hit-tests itself, driving it with native mouse events
 * and reading the results from the message queue. The fixture builds a window with the main menu
 * on a fake backend. A test then clicks, drains the queue and checks which messages came out: a
 * command from the menu, mouse messages for the client, or nothing. The bar is reached through a
 * global accessor, so its open or closed state carries over from one click to the next within a
 * test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/text/sj_literal.h"
#include "host/window/fake_window_backend.h"
#include "host/window/menu_bar.h"
#include "host/window/window.h"
#include "resources/main_menu.h"

namespace {

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return host::DefWindowProc(w, m, wp, lp); }

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = host::UseFakeWindowBackend();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "menu";
        host::RegisterClass(wc);
        hwnd = host::CreateWindowEx(0, "menu", "m", WS_CAPTION, 0, 0, 800, 640, nullptr, nullptr, nullptr, nullptr);
        menu = LoadMainMenu();
        host::SetMenu(hwnd, menu);
        host::DrawMenuBar(hwnd);
    }
    // Coordinates are those of the native window, bar included, so y = 10 lands on the bar. The
    // release copies the press, which keeps both at one point with one button.
    void Click(int x, int y) {
        using E = host::NativeEvent;
        E down{E::ButtonDown, x, y};
        down.button = 1;
        E up = down;
        up.type = E::ButtonUp;
        host::TranslateNativeEvent(hwnd, down);
        host::TranslateNativeEvent(hwnd, up);
    }
    std::vector<MSG> Drain() {
        std::vector<MSG> out;
        MSG m;
        // Paint messages are validated instead of collected: a window with an invalid area keeps
        // yielding WM_PAINT, and the loop would not end.
        while (host::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_PAINT) out.push_back(m); else host::ValidateRect(m.hwnd, nullptr);
        return out;
    }
    int CentreX(int top) {
        const auto& r = host::GetMenuBar().TopRects()[top];
        return (r.left + r.right) / 2;
    }
    host::FakeWindowBackend* fake = nullptr;
    HWND hwnd = nullptr;
    HMENU menu = nullptr;
};

TEST_F(MenuBarTest, PlainItemSendsItsCommandAndGrayedItemsSendNothing) {
    Click(CentreX(1), 10);
    auto msgs = Drain();
    // Exactly one message also proves that the press and release did not leak through as mouse
    // messages.
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, WM_COMMAND);
    EXPECT_EQ(msgs[0].wParam, IDM_SYSTEM);
    host::EnableMenuItem(menu, IDM_SYSTEM, MF_GRAYED);
    Click(CentreX(1), 10);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(MenuBarTest, ListOpensOnClickAndItsItemSendsTheCommand) {
    Click(CentreX(0), 10);
    ASSERT_TRUE(host::GetMenuBar().IsOpen());
    EXPECT_TRUE(Drain().empty());  // the bar's clicks are not the client's
    host::MenuRect list = host::GetMenuBar().DropDownRect();
    // The second entry (load) lies 20 rows below the first.
    Click(list.left + 10, list.top + 2 + 20 + 10);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].wParam, IDM_LOAD);
    EXPECT_FALSE(host::GetMenuBar().IsOpen());
}

TEST_F(MenuBarTest, ClickOutsideAnOpenListOnlyClosesIt) {
    Click(CentreX(2), 10);
    ASSERT_TRUE(host::GetMenuBar().IsOpen());
    // This click is used up by closing the list, so neither its press nor its release reaches the
    // queue.
    Click(700, 400);
    EXPECT_FALSE(host::GetMenuBar().IsOpen());
    EXPECT_TRUE(Drain().empty());
    Click(700, 400);  // now the client's again
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(msgs[1].message, WM_LBUTTONDOWN);
    // Client rows start below the bar, so native y = 400 arrives reduced by the bar's height.
    EXPECT_EQ(GET_Y_LPARAM(msgs[1].lParam), 400 - host::kMenuBarHeight);
}

TEST_F(MenuBarTest, RendersTheBarAndShowsTextWithoutMnemonics) {
    EXPECT_EQ(host::MenuDisplayText(u8"セーブ(&S)"_sj), std::string(u8"セーブ(S)"_sj));
    // A single ampersand marks a mnemonic and is dropped, while a doubled one stands for a literal
    // ampersand.
    EXPECT_EQ(host::MenuDisplayText("a&&b"), "a&b");
    std::vector<uint32_t> px = host::GetMenuBar().RenderBar(800);
    EXPECT_EQ(px.size(), 800u * host::kMenuBarHeight);
}

TEST_F(MenuBarTest, FullScreenBarWorksOnlyWhileShown) {
    ASSERT_TRUE(host::SetEmulatedFullscreen(hwnd, true));
    // While full screen is emulated, the reported screen width is the window's own 800, not the
    // backend's.
    EXPECT_EQ(host::GetSystemMetrics(SM_CXSCREEN), 800);
    Click(CentreX(1), 5);  // hidden: the top rows are the client's
    auto msgs = Drain();
    ASSERT_FALSE(msgs.empty());
    EXPECT_NE(msgs.back().message, WM_COMMAND);
    // Showing all of the bar's rows gives them back to the menu, so the same click now yields the
    // command alone.
    host::SetFullscreenMenuRows(hwnd, host::kMenuBarHeight);
    Click(CentreX(1), 5);
    msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].wParam, IDM_SYSTEM);
    ASSERT_TRUE(host::SetEmulatedFullscreen(hwnd, false));
    EXPECT_EQ(host::GetSystemMetrics(SM_CXSCREEN), fake->screenWidth);
}

}  // namespace
