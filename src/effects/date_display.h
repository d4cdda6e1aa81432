// The date card: the screen cross-fades to a full-screen card with the date
// and the weekday, holds it for a second or until a click, and cross-fades
// back to the picture shown before. The waiter is always woken at the end.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

class CCrossEffect;
class CMessageTargetList;
class CTextRenderer;

class CDateDisplay : public CTask, public CMessageTarget {
public:
    CDateDisplay();
    ~CDateDisplay() override;

    int Start();
    // Weekday 0 = Sunday ... 6 = Saturday; style 1 black on white, 0 white on black.
    void SetDate(int month, int day, int weekday, int style);
    void CaptureScreen(CDirectDrawSurface* picture);
    void DrawCard(CDirectDrawSurface* picture);
    void Finish();
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    int EventProc();

    int GetState() const { return m_nState; }
    int GetMonth() const { return m_nMonth; }
    int GetDay() const { return m_nDay; }
    int GetWeekday() const { return m_nWeekday; }
    int GetStyle() const { return m_nStyle; }
    int IsClicked() const { return m_bClicked; }

    // What the card runs with; the application's unless set. The quick test
    // answers whether the holds and fades are cut short (the scene skipping,
    // or the settings' quick switch).
    void SetTaskList(CTaskList* list) { m_pTaskList = list; }
    void SetTargetList(CMessageTargetList* list) { m_pTargetList = list; }
    void SetTextRenderer(CTextRenderer* renderer) { m_pRenderer = renderer; }
    void SetCrossEffect(CCrossEffect* fade) { m_pFade = fade; }
    void SetBackBuffer(CDirectDrawSurface* back) { m_pBackBuffer = back; }
    void SetQuickTest(std::function<bool()> quick) { m_Quick = std::move(quick); }

    CTaskWaitLink m_WaitLink;

private:
    CTaskList* TaskList() const;
    CMessageTargetList* TargetList() const;
    CTextRenderer* Renderer() const;
    CCrossEffect* Fade() const;
    CDirectDrawSurface* BackBuffer() const;
    bool Quick() const;
    void StartFade(CDirectDrawSurface* to);

    CDirectDrawSurface m_Saved;
    CDirectDrawSurface m_FadeSource;
    CDirectDrawSurface m_Card;
    int32_t m_bClicked;
    int32_t m_nState;
    int32_t m_nMonth;
    int32_t m_nDay;
    int32_t m_nWeekday;
    int32_t m_nStyle;
    uint32_t m_dwShownTime;

    CTaskList* m_pTaskList;
    CMessageTargetList* m_pTargetList;
    CTextRenderer* m_pRenderer;
    CCrossEffect* m_pFade;
    CDirectDrawSurface* m_pBackBuffer;
    std::function<bool()> m_Quick;
};
