/*
 * Runs two full-screen cross-fades with a hold between them: from the current screen to a drawn
 * date card, then back to the captured picture. Start makes the three surfaces and queues the
 * task; CaptureScreen must follow it, because Start frees m_Saved. EventProc steps m_nState from 0
 * to 5, and each fade blocks the card's wait link so that the next state waits for the effect to
 * end. Finish frees the surfaces and signals whoever waits on the card.
 */
#include "effects/date_display.h"

#include <cstdio>
#include <string>

#include "effects/cross_effect.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/text/encoding.h"
#include "host/text/sj_literal.h"
#include "platform/app/clock.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/app/tov_window.h"
#include "platform/draw/display_task.h"
#include "text/text_renderer.h"

namespace {

constexpr int kCardWidth = 800;
constexpr int kCardHeight = 600;
constexpr uint32_t kFadeMs = 1000;
constexpr uint32_t kHoldMs = 1000;

// The card's text, one character at a time: two-byte characters advance a
// whole cell, the others half of one.
void DrawLine(CTextRenderer* renderer, HDC dc, const std::string& text, int x, int y) {
    for (size_t i = 0; i < text.size();) {
        // A lead byte with nothing after it is drawn as a single byte, so the index never passes
        // the end of the text.
        const bool lead = host::IsLeadByte(text[i]) && i + 1 < text.size();
        const size_t n = lead ? 2 : 1;
        const std::string ch = text.substr(i, n);
        renderer->SetPos(x, y);
        renderer->DrawToDC(dc, ch.c_str());
        x += lead ? 48 : 24;
        i += n;
    }
}

}  // namespace

CDateDisplay::CDateDisplay()
    : m_bClicked(0), m_nState(0), m_nMonth(0), m_nDay(0), m_nWeekday(0), m_nStyle(0), m_dwShownTime(0),
      m_pTaskList(nullptr), m_pTargetList(nullptr), m_pRenderer(nullptr), m_pFade(nullptr), m_pBackBuffer(nullptr),
      m_pSkipping(nullptr), m_pQuickSwitch(nullptr) {
    SetName("CDateDisplay");
    SetHandler(0, &CDateDisplay::EventProc);
}

CDateDisplay::~CDateDisplay() = default;

// The card lives in the game application and runs only while it stands.
CTaskList* CDateDisplay::TaskList() const { return m_pTaskList ? m_pTaskList : GetApp()->GetTaskList(); }

CMessageTargetList* CDateDisplay::TargetList() const {
    return m_pTargetList ? m_pTargetList : GetApp()->GetWindow()->GetTargetList();
}

CTextRenderer* CDateDisplay::Renderer() const { return m_pRenderer ? m_pRenderer : GetGameApp()->GetTextRenderer(); }

CCrossEffect* CDateDisplay::Fade() const { return m_pFade ? m_pFade : GetGameApp()->GetCrossEffect(); }

CDirectDrawSurface* CDateDisplay::BackBuffer() const {
    return m_pBackBuffer ? m_pBackBuffer : GetApp()->GetDraw()->GetBackBuffer();
}

int32_t CDateDisplay::Skipping() const {
    return m_pSkipping ? *m_pSkipping : GetGameApp()->GetGameMain()->IsSkipping();
}

int32_t CDateDisplay::QuickSwitch() const {
    return m_pQuickSwitch ? *m_pQuickSwitch : GetGameApp()->GetGameSystem()->GetSystemData().GetSettings().nQuickSwitch;
}

int CDateDisplay::Start() {
    // A finished card can be started again: the marks Finish set are cleared here, and the card is
    // registered only when it is not listed already.
    SetRemoved(0);
    if (CMessageTargetList* targets = TargetList()) {
        if (!targets->IsListed(this)) targets->Register(this, 0);
    }
    m_bKilled = 0;
    if (CTaskList* list = TaskList()) list->AddTask(this, kPriorityScene);
    // Finish leaves the link blocked, and EventProc would go on returning at its first line if it
    // stayed so.
    m_WaitLink.SetBlocked(0);
    for (CDirectDrawSurface* s : {&m_Saved, &m_FadeSource, &m_Card}) {
        s->Free();
        if (s->Create(kCardWidth, kCardHeight, DDSCAPS_SYSTEMMEMORY) != 0)
            g_ErrorLog.Printf("date card: a %d x %d picture cannot be made", kCardWidth, kCardHeight);
    }
    m_bClicked = 0;
    m_nState = 0;
    return 1;
}

void CDateDisplay::SetDate(int month, int day, int weekday, int style) {
    m_nMonth = month;
    m_nDay = day;
    m_nWeekday = weekday;
    m_nStyle = style;
}

void CDateDisplay::CaptureScreen(CDirectDrawSurface* picture) {
    if (picture) m_Saved.Blt(0, 0, kCardWidth, kCardHeight, picture, 0, 0, 0);
}

void CDateDisplay::DrawCard(CDirectDrawSurface* picture) {
    if (!picture) return;
    // Ink and ground are complements: style 1 gives ink 0 on 255, any other value ink 255 on 0.
    const int ink = m_nStyle == 1 ? 0 : 255;
    // Filled before GetDC, because DirectDraw keeps a surface closed to blits until ReleaseDC.
    // Without a renderer or a DC the card stays a plain ground.
    picture->FillRect(0, 0, kCardWidth, kCardHeight, 255 - ink, 255 - ink, 255 - ink);
    CTextRenderer* renderer = Renderer();
    HDC dc = nullptr;
    if (!renderer || picture->GetDC(&dc) != 0 || !dc) return;
    renderer->SetColor(ink, ink, ink);
    renderer->SetSize(48, 48);
    renderer->SetMode(2);

    static const std::string format = u8"%2d月%2d日"_sj.str();
    char date[64];
    std::snprintf(date, sizeof date, format.c_str(), m_nMonth, m_nDay);
    // Two digits, a cell, two digits and a cell make 192 pixels, from 240 to 432; the weekday's
    // three cells run from 264 to 408, so both lines centre on x = 336.
    DrawLine(renderer, dc, date, 240, 180);

    static const std::string names[7] = {u8"日曜日"_sj.str(), u8"月曜日"_sj.str(), u8"火曜日"_sj.str(),
                                         u8"水曜日"_sj.str(), u8"木曜日"_sj.str(), u8"金曜日"_sj.str(),
                                         u8"土曜日"_sj.str()};
    if (m_nWeekday >= 0 && m_nWeekday <= 6) {
        DrawLine(renderer, dc, names[m_nWeekday], 264, 230);
    } else {
        g_ErrorLog.Printf("date card: weekday %d unknown; no weekday is shown", m_nWeekday);
    }
    picture->ReleaseDC(dc);
}

void CDateDisplay::Finish() {
    m_bKilled = 1;
    SetRemoved(1);
    // The blocked link makes WndProc let messages pass once the card is over; Signal then wakes
    // the waiter.
    m_WaitLink.SetBlocked(1);
    m_WaitLink.Signal();
    m_Saved.Free();
    m_FadeSource.Free();
    m_Card.Free();
}

LRESULT CDateDisplay::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    // The link is also blocked while a fade runs, so a click made then is left to others and does
    // not end the coming hold.
    if (m_WaitLink.IsBlocked()) return 0;
    // Key and left-button releases are the card's while it runs; a key
    // released with Alt held comes as WM_SYSKEYUP and passes.
    if (message == WM_KEYUP && wParam != VK_RETURN) return 1;
    if (message == WM_KEYUP || message == WM_LBUTTONUP) {
        if (m_nState == 3) m_bClicked = 1;
        return 1;
    }
    return 0;
}

void CDateDisplay::StartFade(CDirectDrawSurface* to, bool instant) {
    CDirectDrawSurface* back = BackBuffer();
    CCrossEffect* fade = Fade();
    // The fade draws into the back buffer itself, so it needs a copy of the old content to blend
    // from.
    if (back) m_FadeSource.Blt(0, 0, kCardWidth, kCardHeight, back, 0, 0, 0);
    // The link stays unblocked on this path, so the card moves on to its next state without a fade
    // instead of waiting for a wake-up.
    if (!fade || !back) return;
    fade->SetSkippable(1);
    fade->Start(instant ? 0 : kFadeMs, back, &m_FadeSource, to, 1, nullptr);
    fade->m_WaitLink.SetWaiter(&m_WaitLink);
    m_WaitLink.SetBlocked(1);
}

int CDateDisplay::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    switch (m_nState) {
        case 0:
            m_nState = 1;
            break;
        case 1:
            DrawCard(&m_Card);
            StartFade(&m_Card, Skipping() != 0 || QuickSwitch() == 1);
            m_nState = 2;
            break;
        case 2:
            // Reached only after the fade has released the link, so the hold counts from the fully
            // shown card, not from the start of the fade.
            m_dwShownTime = GetTime();
            m_nState = 3;
            break;
        case 3:
            // Unsigned difference: right across the wrap of the clock.
            if (Skipping() != 0 || QuickSwitch() == 1 || m_bClicked == 1 ||
                static_cast<uint32_t>(GetTime() - m_dwShownTime) >= kHoldMs) {
                m_nState = 4;
            }
            break;
        case 4:
            // The back buffer shows the card by now and StartFade copies it from there, so m_Card
            // is free to carry the saved picture as the fade's goal.
            m_Card.Blt(0, 0, kCardWidth, kCardHeight, &m_Saved, 0, 0, 0);
            StartFade(&m_Card, Skipping() != 0 || QuickSwitch() != 0);
            m_nState = 5;
            break;
        default:
            // State 5: the fade back has ended.
            Finish();
            break;
    }
    return 0;
}
