/*
 * Starts the application class on a fake window backend and checks what Init leaves behind: the
 * order of message targets, the window's placement, the error path and the start folder. Init
 * calls Run while the window exists and destroys it afterwards, so a subclass records the live
 * state inside Run and the tests compare it later. The current app is a global pointer, which has
 * to be cleared after each test that runs Init.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/text/sj_literal.h"
#include "host/window/fake_window_backend.h"
#include "host/window/message_box.h"
#include "host/window/window.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "resources/resources.h"
#include "support/recorders.h"

namespace {

class TestApp : public CTOVApp {
public:
    int Run() override {
        ran = true;
        for (CMessageTarget* t : m_Window.GetTargetList()->GetTargets()) targets.push_back(t->GetTargetName());
        host::GetClientRect(GetWindowHandle(), &client);
        host::GetWindowRect(GetWindowHandle(), &outer);
        visible = host::IsWindowVisible(GetWindowHandle());
        return 0;
    }
    bool ran = false;
    bool visible = false;
    std::vector<std::string> targets;
    RECT client{}, outer{};
};

class AppTest : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    void SetUp() override {
        fake = host::UseFakeWindowBackend();
        CTOVApp::SetAppInfo(nullptr, nullptr, "", SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE, IDS_WINDOW_CLASS);
    }
    // The test's app was a local and is already gone, so the global pointer must not keep its
    // address.
    void TearDown() override { SetAppForTest(nullptr); }
    host::FakeWindowBackend* fake = nullptr;
};

TEST_F(AppTest, InitBringsTheEngineUpInOrderAndCentresAnExactClient) {
    TestApp app;
    EXPECT_EQ(app.Init(800, 600, 0x800, 0), 0);
    ASSERT_TRUE(app.ran);
    EXPECT_TRUE(boxes.empty());
    // Comparing whole vectors pins the order and the count, so an extra or moved target fails too.
    EXPECT_EQ(app.targets,
              (std::vector<std::string>{"CTOVWindow", "CTOVApp", "CDirectDrawManager", "CDraw", "CDirectDrawSurface", "CSoundManager",
                                        "CMouse"}));
    EXPECT_EQ(app.client.right, 800);
    EXPECT_EQ(app.client.bottom, 600);
    const int w = app.outer.right - app.outer.left, h = app.outer.bottom - app.outer.top;
    // Integer halves: a screen 1920 wide and an outer width of 806 would give 557.
    EXPECT_EQ(app.outer.left, (fake->screenWidth - w) / 2);
    // Placed for the height the menu bar the game attaches next gives it.
    EXPECT_EQ(app.outer.top, (fake->screenHeight - h - host::GetSystemMetrics(SM_CYMENU)) / 2);
    EXPECT_TRUE(app.visible);
    EXPECT_EQ(fake->title, "『ぬるめら』");
    EXPECT_EQ(fake->iconWidth, 32);
    EXPECT_EQ(GetApp(), &app);
    EXPECT_FALSE(fake->created);  // destroyed once Run returned
    int sw = 0, sh = 0;
    app.GetScreenSize(&sw, &sh);
    EXPECT_EQ(sw, 800);
    EXPECT_EQ(sh, 600);
    EXPECT_EQ(std::string(CTOVApp::GetWindowClassName()), "TOV_ADV_SYSTEM_APP_TORVELUN_CLASS");
    // Held as the bytes the _sj literal makes, while the fake's title compares equal to the plain
    // literal.
    EXPECT_EQ(std::string(CTOVApp::GetWindowTitle()), std::string(u8"『ぬるめら』"_sj));
}

TEST_F(AppTest, WindowFailureShowsTheEnginesBoxAndRunsNothing) {
    fake->failCreate = true;
    TestApp app;
    // Init returns 0 on success as well, so only ran tells the two outcomes apart.
    EXPECT_EQ(app.Init(800, 600, 0x800, 0), 0);
    EXPECT_FALSE(app.ran);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Create Window error.");
    EXPECT_EQ(boxes[0].caption, "err");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(g_ErrorLog.GetLastMessage(), "CreateWindow");
}

TEST_F(AppTest, BaseProcedurePostsQuitOnDestroy) {
    TestApp app;
    app.CTOVApp::WndProc(nullptr, WM_DESTROY, 0, 0);
    MSG m;
    // PM_REMOVE takes the quit message off the queue, which leaves PumpMessage below nothing to
    // find.
    ASSERT_TRUE(host::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(app.PumpMessage(), 1);  // nothing waits
}

TEST(StartupFolder, EndsInOneBackslashByWholeCharacters) {
    EXPECT_EQ(WithTrailingBackslash("\\"), "\\");
    EXPECT_EQ(WithTrailingBackslash("\\home\\a"), "\\home\\a\\");
    const std::string hyo = u8"\\表"_sj;  // its trail byte is 0x5C
    // The bytes are 5C 95 5C: the last one is half a character, so a separator is still added.
    EXPECT_EQ(WithTrailingBackslash(hyo), hyo + "\\");
}

TEST(StartupFolder, RootGivesASingleBackslash) {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The working directory belongs to the whole process: set it before Init, restore it
    // afterwards.
    ASSERT_EQ(chdir("/"), 0);
    host::UseFakeWindowBackend();
    TestApp app;
    app.Init(800, 600, 0x800, 0);
    EXPECT_EQ(std::string(CTOVApp::GetCurrentDir()), "\\");
    ASSERT_EQ(chdir(old), 0);
    SetAppForTest(nullptr);
}

}  // namespace
