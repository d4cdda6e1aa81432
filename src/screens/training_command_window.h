// The training part's command window, drawn over the scene: the date, the
// heroine's six parameters and her stamina, and up to ten commands and the
// end button. In choose mode it waits for a click on an enabled item; in
// show-changes mode it blinks the day's changes and closes by itself. The
// choice goes into the script variable "SEL_PID" and the scene wakes.
#pragma once

#include <cstdint>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

class CTrainingCommandWindow : public CTask, public CMessageTarget {
public:
    static constexpr int kValues = 7;      // 0 the stamina, 1 to 6 the parameters
    static constexpr int kSlots = 13;      // 1 to 10 the commands, 12 the end button
    static constexpr int kEndButton = 12;

    CTrainingCommandWindow();
    ~CTrainingCommandWindow() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    int EventProc();

    int Open();
    void SetDate(int32_t month, int32_t day, int32_t weekday);
    void SetBackground(CDirectDrawSurface* picture);
    // What the script executor fills before the first frame.
    void SetCommandEnabled(int slot, int32_t enabled);
    void SetOldValue(int i, int32_t value);
    void SetNewValue(int i, int32_t value);
    void SetShowChanges(int32_t on) { m_bShowChanges = on; }

    int DrawDate(CDirectDrawSurface* target);
    int DrawParameters(CDirectDrawSurface* target, int blink);
    int Close();
    // The enabled item whose area holds the point: 1 to 10, 12, or 0.
    int HitTest(int x, int y) const;

    int32_t GetState() const { return m_nState; }
    int32_t GetHoverItem() const { return m_nHover; }
    int32_t GetBlinkCount() const { return m_nBlinkCount; }
    int32_t IsShowingChanges() const { return m_bShowChanges; }
    int32_t IsCommandEnabled(int slot) const { return slot >= 0 && slot < kSlots ? m_bEnabled[slot] : 0; }
    int32_t GetOldValue(int i) const { return i >= 0 && i < kValues ? m_nOld[i] : 0; }
    int32_t GetNewValue(int i) const { return i >= 0 && i < kValues ? m_nNew[i] : 0; }
    int32_t GetMonth() const { return m_nMonth; }
    int32_t GetDay() const { return m_nDay; }
    int32_t GetWeekday() const { return m_nWeekday; }
    // The picture the window stands over.
    CDirectDrawSurface* GetBackground() { return &m_Background; }
    // "SEL_PID" for an item; -1 for one that writes nothing.
    static int32_t ResultOf(int item);
    // The three characters drawn for a value: "%3d" of it, cut to three.
    static void FormatValue(int64_t value, char (&out)[4]);

    CTaskWaitLink m_WaitLink;

private:
    void FreePictures();
    void StartFade();
    int QuickSwitch() const;
    void DrawText(CDirectDrawSurface* target, int x, int y, const char* text, int characters);

    CDirectDrawSurface m_Background;
    CDirectDrawSurface m_Panel;
    CDirectDrawSurface m_FadeSource;
    CDirectDrawSurface m_FadeTarget;
    CDirectDrawSurface m_ParameterPanel;
    CDirectDrawSurface m_CommandLook;
    CDirectDrawSurface m_CommandPressed;
    CDirectDrawSurface m_CommandPanel;
    CDirectDrawSurface m_StaminaPanel;
    CDirectDrawSurface m_DatePanel;
    CDirectDrawSurface m_EndButton;
    CDirectDrawSurface m_EndPressed;
    int32_t m_nState;
    int32_t m_nHover;
    int32_t m_bEnabled[kSlots];
    int32_t m_bButtonHeld;
    int32_t m_bLocked;
    int32_t m_nOld[kValues];
    int32_t m_nNew[kValues];
    int32_t m_bShowChanges;
    int32_t m_nBlinkCount;
    uint32_t m_dwBlinkTime;
    int32_t m_nMonth;
    int32_t m_nDay;
    int32_t m_nWeekday;
    int32_t m_bSkipRequest;
};
