// A task that ends after a given time, or earlier on Enter or a left click
// when skippable, and wakes the task that waits for it (the logo's hold).
// It has an effect's shape but starts unskippable and leaves the
// application's effect-running flag alone.
#pragma once

#include <cstdint>

#include "effects/effect_base.h"

class CWaitScene : public CEffectBase {
public:
    CWaitScene();
    ~CWaitScene() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Joins the frame; the caller links its own wait link and sets skippable.
    int Start(uint32_t durationMs);
    int EventProc();
    void Finish();

    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
};
