// The game's window as the player sees it: the application's display task on
// a window of the fake backend, listed last in phase 0 as the game lists it,
// so every frame presents what the frame marked. Tests read the window, not
// the back buffer: drawing that is never marked never reaches it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect_fixture.h"
#include "host/display/presenter.h"
#include "platform/draw/display_task.h"

namespace effecttest {

class WindowStage {
public:
    // After SetUpEffects(kPixelFormat8888): the application's display task
    // on its window, whose back buffer the effects draw into, listed so that
    // every frame presents.
    void Open(CGameApp* app) {
        draw = app->GetDraw();
        ASSERT_EQ(draw->GetBackBuffer()->GetPixelFormat(), kPixelFormat8888);
        ASSERT_TRUE(host::GetPresenter().PictureBits() != nullptr);
        draw->SetFrameRate(0);
        app->GetTaskList()->AddTask(draw, kPriorityDraw);
    }
    CDirectDrawSurface* Back() { return draw->GetBackBuffer(); }
    // What the window shows at (x, y).
    static Rgb Shown(int x, int y) {
        host::Presenter& p = host::GetPresenter();
        uint32_t v = 0;
        std::memcpy(&v, p.PictureBits() + static_cast<size_t>(y) * p.PicturePitch() + static_cast<size_t>(x) * 4, 4);
        return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
    }
    // The first pixel where the window does not show the back buffer, or "".
    std::string Unshown() {
        CDirectDrawSurface* back = Back();
        host::Presenter& p = host::GetPresenter();
        const uint8_t* b = back->Lock();
        std::string out;
        for (int y = 0; y < 600 && out.empty(); ++y) {
            const uint8_t* brow = b + static_cast<size_t>(y) * back->GetPitch();
            const uint8_t* prow = p.PictureBits() + static_cast<size_t>(y) * p.PicturePitch();
            for (int x = 0; x < 800; ++x) {
                uint32_t bv = 0, pv = 0;
                std::memcpy(&bv, brow + 4 * x, 4);
                std::memcpy(&pv, prow + 4 * x, 4);
                if (((bv ^ pv) & 0xFFFFFF) != 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d): back buffer %06X, window %06X", x, y,
                                  bv & 0xFFFFFF, pv & 0xFFFFFF);
                    out = text;
                    break;
                }
            }
        }
        back->Unlock();
        return out;
    }

    CDraw* draw = nullptr;
};

}  // namespace effecttest
