// The DirectDraw-mode movie player on the fake movie backend (its frames, the
// skip, the end, the message boxes) and one real generated movie through the
// file decoder with its sound in the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "host/codec/encoder.h"
#include "host/timer/clock.h"
#include "host/window/message_box.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_manager.h"
#include "sound/movie_players.h"
#include "support/sound_stage.h"
#include "support/temp_dir.h"

namespace {

class MoviePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        GetDirectDrawManager()->Init(nullptr, 0, 0);
        GetDirectDrawManager()->SetPixelFormat(kPixelFormat8888);
        SetAppForTest(&app);
        host::SetMessageBoxHook([this](const host::MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
        std::ofstream(temp.File("m.mpg")) << "movie";
        std::ofstream(temp.File("bad.mpg")) << "no movie";
        fake.colour = [](int frame) { return 0x00100000u * static_cast<uint32_t>(frame + 1); };
        fake.failPath = temp.File("bad.mpg");
    }
    void TearDown() override {
        app.GetTaskList()->RemoveAllTasks();
        host::SetMessageBoxHook(nullptr);
        SetAppForTest(nullptr);
        GetDirectDrawManager()->ClearSurfaceList();
        GetDirectDrawManager()->SetPixelFormat(kPixelFormatGdi);
    }
    void FrameAt(uint32_t ms) {
        clock.Set(kStart + ms);
        app.GetTaskList()->RunPhase(0);
    }
    uint32_t Pixel() {
        CDirectDrawSurface* s = movie.GetPlayer()->GetFrameSurface();
        const uint8_t* p = s->Lock();
        uint32_t v = 0;
        if (p) std::memcpy(&v, p, 4);
        s->Unlock();
        return v & 0xFFFFFF;
    }
    bool Listed() { return app.GetTaskList()->HasTask(&movie) && !movie.m_bKilled; }

    static constexpr uint32_t kStart = 1000;
    host::FakeClock clock{kStart};
    host::FakeMovies fake;
    CTOVApp app;
    testsupport::TempDir temp;
    std::vector<host::MessageBoxCall> boxes;
    CDxShowMovie movie;
};

TEST_F(MoviePlayer, AMissingOrUndecodableFileShowsItsBoxAndPlaysNothing) {
    struct Case {
        std::string file;
        const char* caption;
    } cases[] = {{temp.File("none.mpg"), "ERROR"}, {temp.File("bad.mpg"), "ERROR.DxShow"}};
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_EQ(movie.Open(c.file), 0) << c.caption;
        ASSERT_EQ(boxes.size(), 1u) << c.caption;
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_FALSE(Listed());
        EXPECT_EQ(app.GetDraw()->IsFlipSuspended(), 0);
    }
}

TEST_F(MoviePlayer, FramesFollowTheClockAndTheEndResumesPresenting) {
    CTaskWaitLink waiter;
    movie.m_WaitLink.SetWaiter(&waiter);
    ASSERT_EQ(movie.Open(temp.File("m.mpg")), 1);
    EXPECT_TRUE(Listed());
    EXPECT_EQ(app.GetDraw()->IsFlipSuspended(), 1);
    FrameAt(0);
    EXPECT_EQ(Pixel(), 0x100000u);
    FrameAt(550);
    EXPECT_EQ(Pixel(), 0x600000u);
    movie.WndProc(nullptr, WM_LBUTTONUP, 0, 0);
    FrameAt(600);
    EXPECT_TRUE(Listed()) << "not skippable";
    FrameAt(1000);
    EXPECT_FALSE(Listed());
    EXPECT_EQ(app.GetDraw()->IsFlipSuspended(), 0);
    EXPECT_EQ(waiter.IsSignaled(), 1);
}

TEST_F(MoviePlayer, ASkippableMovieEndsAtOnceOnEnterOrAClickKeepingItsLastFrame) {
    for (UINT message : {WM_KEYUP, WM_LBUTTONUP}) {
        clock.Set(kStart);
        ASSERT_EQ(movie.Open(temp.File("m.mpg")), 1);
        movie.SetSkippable(1);
        FrameAt(320);
        movie.WndProc(nullptr, WM_KEYUP, 'A', 0);
        FrameAt(330);
        ASSERT_TRUE(Listed());
        movie.WndProc(nullptr, message, VK_RETURN, 0);
        FrameAt(340);
        EXPECT_FALSE(Listed()) << message;
        app.GetTaskList()->RemoveKilledTasks();
    }
}

uint32_t Thirds(int frame) { return frame < 5 ? 0xFF0000u : frame < 10 ? 0x00FF00u : 0x0000FFu; }

TEST(RealMovie, DecodesItsFramesOnTheSoundClockWithItsSound) {
    testsupport::SoundStage stage;
    GetDirectDrawManager()->Init(nullptr, 0, 0);
    GetDirectDrawManager()->SetPixelFormat(kPixelFormat8888);
    std::string error;
    const std::string path = stage.temp.File("movie.mkv");
    ASSERT_TRUE(host::EncodeMovie(path, 64, 48, 10, 15, Thirds, 441, error)) << error;
    CDxShowPlayer player;
    ASSERT_EQ(player.Open(path), 1);
    EXPECT_NEAR(player.GetDuration() / 1e7, 1.5, 0.1);
    EXPECT_EQ(player.GetFrameSurface()->GetWidth(), 64);
    player.Play();
    auto colourAfter = [&](int outputFrames) {
        std::vector<int16_t> out;
        for (int done = 0; done < outputFrames; done += 441) {
            player.UpdateFrame();
            const std::vector<int16_t> part = stage.output.Render(441);
            out.insert(out.end(), part.begin(), part.end());
        }
        player.UpdateFrame();
        const uint8_t* p = player.GetFrameSurface()->Lock();
        uint32_t v;
        std::memcpy(&v, p + 20 * player.GetFrameSurface()->GetPitch() + 30 * 4, 4);
        player.GetFrameSurface()->Unlock();
        double sum = 0;
        for (int16_t s : out) sum += double(s) * s;
        return std::make_pair(v & 0xFFFFFF, std::sqrt(sum / std::max<size_t>(out.size(), 1)));
    };
    auto dominant = [](uint32_t v) {
        const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        return r > 200 && g < 60 && b < 60 ? 'r' : g > 200 && r < 60 && b < 60 ? 'g' : b > 200 && r < 60 && g < 60 ? 'b' : '?';
    };
    auto [first, level] = colourAfter(44100 / 4);
    EXPECT_EQ(dominant(first), 'r');
    EXPECT_GT(level, 3000) << "the movie's sound is mixed in";
    EXPECT_EQ(dominant(colourAfter(44100 / 2).first), 'g');
    EXPECT_EQ(dominant(colourAfter(44100 / 2).first), 'b');
    player.Seek(player.GetDuration());
    EXPECT_EQ(player.GetTime(), player.GetDuration());
    EXPECT_EQ(player.UpdateFrame(), 0);
    const std::vector<int16_t> after = stage.output.Render(441);
    EXPECT_EQ(after, std::vector<int16_t>(882, 0)) << "the sound stops with the end";
    player.Close();
    GetDirectDrawManager()->ClearSurfaceList();
    GetDirectDrawManager()->SetPixelFormat(kPixelFormatGdi);
}

}  // namespace
