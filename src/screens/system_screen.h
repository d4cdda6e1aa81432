// The system settings screen: volumes, auto-mode wait, text speed and the
// switches, with sliders and samples; from it back to the game, to the
// title (or the extras gallery) or out of the program. Everything behind
// it stands still while it is open.
#pragma once

#include <cstdint>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

class CSystemScreen : public CTask, public CMessageTarget {
public:
    enum State : int32_t { kOpen = 1, kReleased = 2, kAnswerPending = 3 };
    enum Action : int32_t { kActionTitle = 0, kActionBack = 1, kActionExit = 2 };
    // Items under the pointer.
    static constexpr int kMusicSlider = 1;
    static constexpr int kSeSlider = 2;
    static constexpr int kFirstVoiceSlider = 3;
    static constexpr int kAutoWaitSlider = 9;
    static constexpr int kBackButton = 22;
    static constexpr int kTitleButton = 23;
    static constexpr int kExitButton = 24;

    CSystemScreen();
    ~CSystemScreen() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int Prepare();
    int Open();
    int Draw(CDirectDrawSurface* target);
    // The item at the point (0 for none); for a slider also its value there.
    static int HitTest(int x, int y, int32_t* value);
    void ApplySettings();
    int ConfirmReturnToTitle();
    static void StoreSceneSkip(int on);
    int EventProc();
    void Close();
    void LoadSettings();
    void LoadImages();

    int32_t GetState() const { return m_nState; }
    int32_t GetPressedItem() const { return m_nPressed; }
    // 0..7: music, sound effects, voices 1..6; 8: auto wait.
    int32_t GetSliderValue(int index) const;
    int32_t GetTextSpeedChoice() const { return m_nTextSpeedChoice; }

    CTaskWaitLink m_WaitLink;

private:
    int32_t* Slider(int item);
    void SetMusicVolumeNow(int32_t volume);
    void PlaySample(int item);
    void LeaveTowardTitle();

    CDirectDrawSurface m_Base;
    CDirectDrawSurface m_Parts;
    int32_t m_nState;
    uint8_t m_bSceneSkip;
    int32_t m_nMusic;
    int32_t m_nSe;
    int32_t m_nVoice[6];
    int32_t m_nAutoWait;
    uint8_t m_bSkipUnread;
    int32_t m_nEffects;
    int32_t m_nTextSpeedChoice;
    uint8_t m_bFullScreen;
    int32_t m_nPressed;
    int32_t m_nAction;
    int32_t m_bTitleQuestionPending;
    int32_t m_bButtonHeld;
    // Answers copied right after their questions.
    int32_t m_nTitleAnswer;
    int32_t m_nAnswer;
};
