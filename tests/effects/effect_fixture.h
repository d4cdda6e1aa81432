// The game stood up (see GameStage) to list effects in, and pictures in the
// layout under test, solid or with structure; effects run frame by frame
// through the application's task list and receive input through its target
// list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "effects/effect_base.h"
#include "game/game_app.h"
#include "host/system/system.h"
#include "host/timer/clock.h"
#include "host/window/message_box.h"
#include "platform/app/tov_app.h"
#include "platform/draw/dib.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/draw/lookup_tables.h"
#include "platform/files/archive.h"
#include "support/archive_writer.h"
#include "support/bmp_writer.h"
#include "support/colour.h"
#include "support/draw_fixture.h"
#include "support/game_stage.h"
#include "support/pictures.h"
#include "support/tasks.h"
#include "support/temp_dir.h"

namespace effecttest {

using testsupport::Rgb;

// The two layouts the game draws in: GDI mode and 8888.
inline std::vector<PixelFormat> GameFormats() { return {kPixelFormatGdi, kPixelFormat8888}; }
inline std::string LayoutName(const ::testing::TestParamInfo<PixelFormat>& info) {
    return testsupport::FormatName(info.param);
}

// The floor formula of the cross-fade; the table path may round one higher.
inline int Blend(int a, int b, int rate) { return (a * (255 - rate) + b * rate) / 256; }

class EffectFixture : public testsupport::GameStage {
public:
    void SetUpEffects(PixelFormat format) {
        m_format = format;
        StandUp(format, false);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(g_LookupTables.Build(kEffectScreenWidth, kEffectScreenHeight), 0);
    }
    // The application's picture archive holding these pictures.
    void UsePictures(const testsupport::Pictures& list) { OpenPictures(list); }
    // Whether any pixel of the surface has this colour.
    static bool AnyPixel(CDirectDrawSurface* s, Rgb c) {
        for (int y = 0; y < s->GetHeight(); ++y)
            for (int x = 0; x < s->GetWidth(); ++x)
                if (At(s, x, y) == c) return true;
        return false;
    }
    void TearDownEffects() { TakeDown(); }

    static constexpr int W = kEffectScreenWidth;
    static constexpr int H = kEffectScreenHeight;
    // A picture of one colour in the layout under test.
    CDirectDrawSurface* Solid(int w, int h, Rgb c) {
        auto s = std::make_unique<CDirectDrawSurface>();
        EXPECT_TRUE(testsupport::MakeSurface(*s, m_format, w, h));
        s->FillRect(0, 0, w, h, c.r, c.g, c.b);
        s->ClearDirtyRect();
        surfaces.push_back(std::move(s));
        return surfaces.back().get();
    }
    // A picture with structure, so that a pixel taken from elsewhere shows:
    // red rises with x, green with y, blue is a checker of 8-pixel squares.
    static Rgb GradientAt(int w, int h, int x, int y) {
        return {x * 255 / std::max(w - 1, 1), y * 255 / std::max(h - 1, 1), ((x / 8 + y / 8) & 1) ? 200 : 40};
    }
    CDirectDrawSurface* Gradient(int w, int h) {
        CDirectDrawSurface* s = Solid(w, h, {0, 0, 0});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Put(s, x, y, GradientAt(w, h, x, y));
        return s;
    }
    // A picture whose every pixel tells where it stands: red and green step by
    // 8 a pixel along x and y (repeating every 32), blue counts the 32-pixel
    // squares, so a pixel taken from one place off shows even after a blend.
    static Rgb CodedAt(int x, int y) { return {(x % 32) * 8, (y % 32) * 8, ((x / 32) * 16 + (y / 32) * 5) & 0xFF}; }
    // A picture of the given pixels, by default the coded ones.
    template <class PixelAt = Rgb (*)(int, int)>
    CDirectDrawSurface* Coded(int w, int h, PixelAt at = CodedAt) {
        CDirectDrawSurface* s = Solid(w, h, {0, 0, 0});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Put(s, x, y, at(x, y));
        return s;
    }
    static void Put(CDirectDrawSurface* s, int x, int y, Rgb c) { testsupport::PutRgb(*s, x, y, c); }
    static Rgb At(CDirectDrawSurface* s, int x, int y) { return testsupport::RgbAt(*s, x, y); }
    static void Set(CDirectDrawSurface* s, int x, int y, Rgb c) { s->FillRect(x, y, 1, 1, c.r, c.g, c.b); }

    // One frame of the task list's phase 0.
    void Frame() { app->GetTaskList()->RunPhase(0); }
    // Frames after moving the clock by ms each time.
    void FrameAfter(uint32_t ms) {
        clock.Advance(ms);
        Frame();
    }
    LRESULT Send(UINT message, WPARAM wParam = 0) {
        return app->GetWindow()->GetTargetList()->Dispatch(nullptr, message, wParam, 0);
    }
    // A waiter linked to the effect, as the scene links its own.
    void Wait(CEffectBase* effect) {
        waiter = CTaskWaitLink();
        effect->m_WaitLink.SetWaiter(&waiter);
        waiter.SetBlocked(1);
    }

    PixelFormat m_format = kPixelFormat8888;
    std::vector<std::unique_ptr<CDirectDrawSurface>> surfaces;
    CTaskWaitLink waiter;
};

}  // namespace effecttest
