// The demo's story played headless: the game application starts on the demo
// data, the title's new game is chosen with Enter twice once its menu is up,
// and a click goes in whenever a page is complete, and on the first offer of
// each choice, mask choice, place selection and training window. Chosen frames of the back
// buffer are written as BMP files into test-output/story/ (below the test's
// working folder, or below $TOV_TEST_OUTPUT):
//   page-01.bmp   the harbour at dusk, the window frame, the first page typed;
//   page-03.bmp   Akari over the harbour, her name on the plate, her line;
//   page-04.bmp   the page with the ruby over 灯台守;
//   page-05.bmp   the page with the inline star;
//   choices.bmp   the choices window over the last page before the choice;
//   choice-hovered.bmp  the same with the mouse over the first row;
//   page-07.bmp   the first page after the first choice was taken;
//   page-08.bmp   the harbour at night, after the next "UpDate";
//   page-09.bmp   the last page of the first evening;
// and so on through the next day, the keeper's tale and the ending, up to the
// ending's return to the title.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/timer/clock.h"
#include "host/window/fake_window_backend.h"
#include "host/window/window.h"
#include "platform/app/task.h"
#include "platform/app/tov_app.h"
#include "platform/draw/display_task.h"
#include "platform/files/archive.h"
#include "platform/files/scramble_keys.h"
#include "screens/screens.h"
#include "sound/movie_players.h"
#include "support/bmp_writer.h"
#include "support/colour.h"
#include "support/cp932.h"
#include "support/recorders.h"
#include "support/draw_fixture.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "text/message_page.h"
#include "screens/training_command_window.h"
#include "text/select.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Sj;

fs::path OutputFolder() { return testsupport::TestOutputFolder("story"); }

using testsupport::Rgb;
Rgb At(const testsupport::BmpPicture& p, int x, int y) {
    const uint8_t* px = const_cast<testsupport::BmpPicture&>(p).Pixel(x, y);
    return {px[2], px[1], px[0]};
}
int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Pixels of the rectangle that differ from the reference picture.
int Changed(const testsupport::BmpPicture& frame, CDirectDrawSurface& reference, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            n += Distance(At(frame, i, j), testsupport::RgbAt(reference, i, j)) > 24;
        }
    return n;
}

// Runs in the application's frame, after the scene's logic: starts the new
// game, and clicks once a page has been complete for a few frames.
class StoryDriver : public CTask {
public:
    StoryDriver() { SetHandler(1, &StoryDriver::Proc); }
    int Proc() {
        CGameApp* app = GetGameApp();
        CGameMain* scene = app->GetGameMain();
        GameState* state = app->GetGameSystem()->GetSystemData().GetState();
        if (started && !scene->IsActive()) {
            ended = true;
            return Close();
        }
        if (++frames > 60000) return Close();
        if (!started) {
            if (scene->IsActive()) {
                started = true;
                // Enter moved the pointer onto the title's band, where the
                // choices window will have its first row.
                host::PostMessage(GetAppWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(790, 590));
            } else if (app->GetTitleScreen()->GetState() == CTitleScreen::kMenu && !chosen) {
                chosen = true;
                for (int i = 0; i < 2; ++i) host::PostMessage(GetAppWindow(), WM_KEYUP, VK_RETURN, 0);
            }
            return 0;
        }
        // The mask choice, the place selection and the training window take
        // a pick where the demo puts its first offer: over the lens, on the
        // second place, on the one command of the day. The pointer moves
        // there first, in a frame of its own.
        const bool training = app->GetTaskList()->HasTask(app->GetTrainingCommandWindow());
        if (state->nSelectionMode == 2 || state->nSelectionMode == 3 || training) {
            if (++waiting % 4 == 1)
                host::PostMessage(GetAppWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(kPickX + waiting / 4 % 2, kPickY));
            else if (waiting % 4 == 3)
                Click(MAKELPARAM(kPickX + waiting / 4 % 2, kPickY));
            return 0;
        }
        waiting = 0;
        // Ctrl held through the keeper's tale: the keyboard repeats its
        // press every frame, and nothing clicks until the movie.
        if (holdCtrl && !movieReached && std::string_view(state->szScript) == "mukashi.txt") {
            CTaskList* tasks = app->GetTaskList();
            if (tasks->HasTask(app->GetDxShowMovie()) || tasks->HasTask(app->GetMciMovie())) {
                movieReached = true;
                host::PostMessage(GetAppWindow(), WM_KEYUP, VK_CONTROL, 0);
                return Close();
            }
            if (state->nInputLock && scene->IsSkipping()) skippedUnderLock = true;
            if (++stuckFrames > 3000) return Close();
            host::PostMessage(GetAppWindow(), WM_KEYDOWN, VK_CONTROL, 0);
            return 0;
        }
        if (movieReached) return 0;
        const bool choosing = state->nSelectionMode == 1;
        const bool complete = scene->GetPageWait() == 1 && scene->GetRevealState() == -1 &&
                              !scene->GetTimedWait().nActive;
        if (!complete) {
            stable = 0;
            return 0;
        }
        // One more frame has drawn it into the back buffer.
        if (++stable < 3) return 0;
        stable = 0;
        CDirectDrawSurface* back = app->GetDraw()->GetBackBuffer();
        if (choosing) {
            if (!frames_["choices"].width) frames_["choices"] = testsupport::CapturePicture(*back);
            RECT row{};
            scene->GetSelect().GetRowRect(0, &row);
            row0Top = row.top;
            const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
            if (scene->GetHoverChoice() != 0) {
                host::PostMessage(GetAppWindow(), WM_MOUSEMOVE, 0, at);
                return 0;
            }
            if (!frames_["choice-hovered"].width) {
                frames_["choice-hovered"] = testsupport::CapturePicture(*back);
                return 0;
            }
            Click(at);
            return 0;
        }
        ++page;
        char name[24];
        snprintf(name, sizeof name, "page-%02d", page);
        frames_[name] = testsupport::CapturePicture(*back);
        Click(MAKELPARAM(400, 300));
        return 0;
    }
    void Click(LPARAM at) {
        host::PostMessage(GetAppWindow(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        host::PostMessage(GetAppWindow(), WM_LBUTTONUP, 0, at);
    }
    int Close() {
        if (!closing) host::PostMessage(GetAppWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
        closing = true;
        return 0;
    }

    static constexpr int kPickX = 520, kPickY = 262;
    bool holdCtrl = false;
    bool movieReached = false;
    bool skippedUnderLock = false;
    int stuckFrames = 0;
    int waiting = 0;
    bool chosen = false;
    bool started = false;
    bool closing = false;
    bool ended = false;
    int frames = 0;
    int stable = 0;
    int page = 0;
    int row0Top = 0;
    std::map<std::string, testsupport::BmpPicture> frames_;
};

// Builds the demo and plays it to its end with the driver; the exit
// question's box is the one box expected.
void PlayDemo(StoryDriver& driver, testsupport::TempDir& out) {
    testsupport::TempDir scratch;
    const std::string tools = fs::path(TOV_DEMO_TOOL).parent_path().string();
    ASSERT_TRUE(testsupport::RunTool("bash", {TOV_SOURCE_DIR "/scripts/build-demo.sh", out.Path()}, scratch.Path(),
                                     {"TOV_TOOLS_DIR=" + tools})
                    .ok);
    host::UseFakeWindowBackend();
    setenv("XDG_RUNTIME_DIR", scratch.Path().c_str(), 1);
    setenv("TORVELUN_INSTALL_INFO", (out.Path() + "/install.ini").c_str(), 1);
    host::FakeClock clock(1000);
    bool added = false;
    clock.onSleep = [&](uint32_t ms) {
        clock.Advance(ms);
        if (!added && GetApp() && GetAppWindow()) {
            GetApp()->GetTaskList()->AddTask(&driver, kPriorityDraw - 0x100);
            added = true;
        }
    };
    GameMain("");
    unsetenv("TORVELUN_INSTALL_INFO");
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(DemoStory, PlaysTheFirstScenePageByPageWithClicks) {
    testsupport::TempDir out;
    testsupport::BoxesAndLogs recorded;
    StoryDriver driver;
    PlayDemo(driver, out);

    ASSERT_TRUE(driver.started);
    ASSERT_EQ(recorded.boxes.size(), 1u) << "only the exit question";
    for (const auto& [name, picture] : driver.frames_)
        EXPECT_TRUE(testsupport::WriteBmpFile(picture, OutputFolder() / (name + ".bmp"))) << name;
    EXPECT_TRUE(driver.ended) << "the ending's return to the title stopped the scene";
    ASSERT_GE(driver.page, 30) << "pages complete before the end";
    ASSERT_TRUE(driver.frames_.count("choices"));

    CArchive pictures;
    pictures.SetKey(kDefaultArchiveKey);
    ASSERT_EQ(pictures.Open(Sj(out.Path() + "/Pict.arc")), 1);
    CDirectDrawSurface dusk, night;
    ASSERT_EQ(dusk.Load("bg_minato.bmp", &pictures), 0);
    ASSERT_EQ(night.Load("bg_minato_yoru.bmp", &pictures), 0);

    const auto& first = driver.frames_["page-01"];
    // The background above the window, untouched by anything else.
    EXPECT_LT(Changed(first, dusk, 0, 0, 200, 400), 10);
    // The window frame over its lower part, and white text on the first line.
    EXPECT_GT(Changed(first, dusk, 0, 440, 800, 150), 30000);
    int white = 0;
    for (int y = 482; y < 482 + 60; ++y)
        for (int x = 114; x < 114 + 22 * 16; ++x) white += Distance(At(first, x, y), {255, 255, 255}) < 30;
    EXPECT_GT(white, 150);

    const auto& akari = driver.frames_["page-03"];
    EXPECT_GT(Changed(akari, dusk, 220, 40, 360, 380), 20000) << "Akari over the harbour";
    // The name plate's area against the first page, whose plate shows no
    // name: only the name's glyphs differ there (the frame is the same).
    auto plateChanges = [&](const testsupport::BmpPicture& p) {
        int n = 0;
        for (int y = 448; y < 488; ++y)
            for (int x = 60; x < 260; ++x) n += Distance(At(p, x, y), At(first, x, y)) > 24;
        return n;
    };
    EXPECT_GT(plateChanges(akari), 150) << "the speaker's name";
    EXPECT_LT(plateChanges(driver.frames_["page-02"]), 5) << "a page without a speaker";
    EXPECT_LT(Changed(akari, dusk, 0, 0, 150, 400), 10);

    // After the choice the night has not come yet: the harbour at dusk still.
    const auto& after = driver.frames_["page-07"];
    EXPECT_LT(Changed(after, dusk, 0, 0, 150, 400), 10);
    EXPECT_LT(Changed(driver.frames_["page-08"], night, 0, 0, 150, 400), 10);

    // The ruby over 灯台守 on the second line, and the star of page 5.
    int ruby = 0;
    for (int y = 514; y < 522; ++y)
        for (int x = 380; x < 470; ++x)
            ruby += Distance(At(driver.frames_["page-04"], x, y), At(driver.frames_["page-03"], x, y)) > 24;
    EXPECT_GT(ruby, 15);
    auto stars = [](const testsupport::BmpPicture& p) {
        int n = 0;
        for (int y = 482; y < 600; ++y)
            for (int x = 114; x < 760; ++x) n += Distance(At(p, x, y), {0xFF, 0xD8, 0x4A}) < 40;
        return n;
    };
    EXPECT_GT(stars(driver.frames_["page-05"]), 40);
    EXPECT_LT(stars(driver.frames_["page-04"]), 5);

    const auto& choices = driver.frames_["choices"];
    EXPECT_GT(Changed(choices, dusk, 0, CSelect::kWindowY, 800, CSelect::kWindowHeight), 50000);
    // The hovered row looks different; the other row does not.
    const auto& hovered = driver.frames_["choice-hovered"];
    auto rowChanges = [&](int y0) {
        int n = 0;
        for (int y = y0; y < y0 + CSelect::kRowHeight; ++y)
            for (int x = 100; x < 700; ++x) n += Distance(At(hovered, x, y), At(choices, x, y)) > 24;
        return n;
    };
    EXPECT_GT(rowChanges(driver.row0Top), 1000);
    EXPECT_EQ(rowChanges(driver.row0Top + 2 * CSelect::kRowHeight), 0);
}

// The storm of the keeper's tale locks the player's input around its
// lightning, whose timed waits skipping passes by: with Ctrl held from the
// tale's start the story goes on through the storm to the movie.
TEST(DemoStory, CtrlHeldThroughTheStormReachesTheMovie) {
    testsupport::TempDir out;
    testsupport::BoxesAndLogs recorded;
    StoryDriver driver;
    driver.holdCtrl = true;
    PlayDemo(driver, out);
    EXPECT_TRUE(driver.skippedUnderLock) << "the storm was skipped, not waited through";
    EXPECT_TRUE(driver.movieReached) << "stuck " << driver.stuckFrames << " frames in the tale";
    EXPECT_EQ(recorded.boxes.size(), 1u) << "only the exit question";
}

}  // namespace
