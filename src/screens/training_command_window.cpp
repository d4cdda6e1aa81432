/*
 * Shows a window over the current scene and drives it through numbered states. Open takes a
 * snapshot of the back buffer and loads the pictures, and the setters supply date, values and
 * enabled items. EventProc then composes m_Panel (1), fades it in (2), blinks the changes (3) or
 * waits for a choice (4), fades out after a choice (5), and finally stores the result and closes
 * (6). WndProc only records hover, button and skip requests and moves state 4 to 5. m_Panel serves
 * as the clean copy from which DrawParameters repairs the screen before drawing on it.
 */
#include "screens/training_command_window.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "effects/effects.h"
#include "game/data/game_names.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "host/text/encoding.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "platform/app/mouse.h"
#include "platform/app/tov_window.h"
#include "platform/draw/display_task.h"
#include "text/text_renderer.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kBlinkPhaseMs = 300;

// Entry 0 of the table is a filler, so a command's number is its index.
struct CommandRow {
    int y, h;
};
// Commands 1 to 10: where each is drawn, and the top and bottom of its area.
constexpr CommandRow kCommands[11] = {{0, 0},    {161, 14}, {176, 16}, {210, 14}, {224, 16}, {240, 16},
                                      {258, 14}, {272, 16}, {288, 16}, {306, 14}, {320, 16}};
constexpr int kCommandX = 474;
constexpr int kCommandW = 90;
// The hit areas' bottoms (exclusive); most equal y + h, not all.
constexpr int kCommandBottom[11] = {0, 175, 192, 224, 240, 256, 272, 288, 304, 320, 336};

constexpr int kParameterX = 150;
constexpr int kParameterY[6] = {154, 186, 218, 250, 282, 314};
constexpr int kStaminaX = 518;
constexpr int kStaminaY = 116;

struct Area {
    int x, y, w, h;
};
// Screen areas as x, y, width and height. The stamina panel reaches down to y 285 and so overlaps
// the command panel, which starts at 156; the drawing order has to put the commands last.
constexpr Area kDatePanel{70, 78, 120, 60};
constexpr Area kStaminaPanel{438, 75, 130, 210};
constexpr Area kParameterPanel{70, 146, 130, 210};
constexpr Area kCommandPanel{438, 156, 130, 210};
constexpr Area kEnd{438, 372, 130, 36};
// Backings for the date, the parameter numbers and the stamina number, each inside its panel. They
// are tinted before the panel pictures go on top.
constexpr Area kTints[3] = {{70, 84, 120, 48}, {138, 152, 56, 198}, {506, 114, 56, 29}};

CGameApp* App() { return GetGameApp(); }

}  // namespace

CTrainingCommandWindow::CTrainingCommandWindow()
    : m_nState(0), m_nHover(0), m_bEnabled{}, m_bButtonHeld(0), m_bLocked(0), m_nOld{}, m_nNew{},
      m_bShowChanges(0), m_nBlinkCount(0), m_dwBlinkTime(0), m_nMonth(0), m_nDay(0), m_nWeekday(0),
      m_bSkipRequest(0) {
    SetHandler(0, &CTrainingCommandWindow::EventProc);
}

// Takes this class's method out of slot 0, so the base's empty handler is what remains there
// during and after destruction.
CTrainingCommandWindow::~CTrainingCommandWindow() { m_pfnHandler[0] = &CTask::EmptyProc; }

void CTrainingCommandWindow::FreePictures() {
    for (CDirectDrawSurface* s : {&m_Background, &m_Panel, &m_FadeSource, &m_FadeTarget, &m_ParameterPanel,
                                  &m_CommandLook, &m_CommandPressed, &m_CommandPanel, &m_StaminaPanel, &m_DatePanel,
                                  &m_EndButton, &m_EndPressed})
        s->Free();
}

// Needs a running application with a window and a back buffer. Date, values, enabled flags and the
// show-changes mode are not reset here: what was set before stays until a setter replaces it.
int CTrainingCommandWindow::Open() {
    CGameApp* app = App();
    app->GetWindow()->GetTargetList()->Register(this, 0);
    app->GetTaskList()->AddTask(this, kPriorityScene);
    m_WaitLink.SetBlocked(0);
    FreePictures();
    for (CDirectDrawSurface* s : {&m_FadeTarget, &m_FadeSource, &m_Background, &m_Panel})
        s->Create(kWidth, kHeight, DDSCAPS_SYSTEMMEMORY);
    CDirectDrawSurface* back = app->GetDraw()->GetBackBuffer();
    // The scene as it stands on the back buffer becomes the default background; SetBackground can
    // replace it later.
    m_Background.Blt(0, 0, kWidth, kHeight, back, 0, 0, 0);
    m_Panel.Blt(0, 0, kWidth, kHeight, back, 0, 0, 0);
    CArchive* pictures = app->GetPictureArchive();
    const std::string stamina = std::string(heroines::kStaminaHeroine) + std::string(u8"体力.BMP"_sj);
    m_ParameterPanel.Load(u8"パラメータ.BMP"_sj, pictures);
    m_CommandLook.Load(u8"コマンドA.BMP"_sj, pictures);
    m_CommandPressed.Load(u8"コマンドB.BMP"_sj, pictures);
    m_CommandPanel.Load(u8"コマンドC.BMP"_sj, pictures);
    m_StaminaPanel.Load(stamina, pictures);
    m_DatePanel.Load(u8"日付.BMP"_sj, pictures);
    m_EndButton.Load(u8"調教終了A.BMP"_sj, pictures);
    m_EndPressed.Load(u8"調教終了B.BMP"_sj, pictures);
    m_nHover = 0;
    m_bButtonHeld = 0;
    m_bLocked = 0;
    m_nState = 1;
    return 1;
}

void CTrainingCommandWindow::SetDate(int32_t month, int32_t day, int32_t weekday) {
    m_nMonth = month;
    m_nDay = day;
    m_nWeekday = weekday;
}

// Copies the pixels into the window's own surface; null keeps the snapshot from Open. It has to
// come after Open and before state 1, which builds the panel from it; a later change would appear
// only as the target of the closing fade.
void CTrainingCommandWindow::SetBackground(CDirectDrawSurface* picture) {
    if (picture) m_Background.Blt(0, 0, kWidth, kHeight, picture, 0, 0, 0);
}

// Slots outside 0 to 12 are ignored. Slots 0 and 11 are stored but neither drawn nor hit.
void CTrainingCommandWindow::SetCommandEnabled(int slot, int32_t enabled) {
    if (slot >= 0 && slot < kSlots) m_bEnabled[slot] = enabled;
}
void CTrainingCommandWindow::SetOldValue(int i, int32_t value) {
    if (i >= 0 && i < kValues) m_nOld[i] = value;
}
void CTrainingCommandWindow::SetNewValue(int i, int32_t value) {
    if (i >= 0 && i < kValues) m_nNew[i] = value;
}

int CTrainingCommandWindow::QuickSwitch() const {
    return App()->GetGameSystem()->GetSystemData().GetSettings().nQuickSwitch;
}

// Result 2 is never produced: items 1 and 2 give 0 and 1, items 3 to 10 give their own number, and
// the end button, item 12, gives 11.
int32_t CTrainingCommandWindow::ResultOf(int item) {
    if (item == kEndButton) return 11;
    if (item == 1) return 0;
    if (item == 2) return 1;
    if (item >= 3 && item <= 10) return item;
    return -1;
}

// The buffer holds the longest 64-bit number, so only the copy shortens it: 7 becomes two spaces
// and "7", -5 becomes " -5", and 1234 becomes "123".
void CTrainingCommandWindow::FormatValue(int64_t value, char (&out)[4]) {
    char text[24];
    std::snprintf(text, sizeof text, "%3" PRId64, value);
    std::memcpy(out, text, 3);
    out[3] = '\0';
}

// All edges are exclusive, so a shared border belongs to neither row: y = 240 misses both command
// 4 (225 to 239) and command 5 (241 to 255). Disabled items are passed over as if they were not
// there.
int CTrainingCommandWindow::HitTest(int x, int y) const {
    for (int n = 1; n <= 10; ++n) {
        if (!m_bEnabled[n]) continue;
        if (x > kCommandX && x < kCommandX + kCommandW && y > kCommands[n].y && y < kCommandBottom[n]) return n;
    }
    if (m_bEnabled[kEndButton] && x > kEnd.x && x < kEnd.x + kEnd.w && y > kEnd.y && y < kEnd.y + kEnd.h)
        return kEndButton;
    return 0;
}

// Places each character itself, 26 pixels on for a two-byte one and 13 for a single byte; the
// limit counts characters, not bytes. A date of four digits and two wide characters is 4 * 13 + 2
// * 26 = 104 pixels wide. Without a renderer or a device context nothing is drawn.
void CTrainingCommandWindow::DrawText(CDirectDrawSurface* target, int x, int y, const char* text, int characters) {
    CTextRenderer* renderer = App()->GetTextRenderer();
    HDC dc = nullptr;
    if (!renderer || target->GetDC(&dc) != 0 || !dc) return;
    renderer->SetSize(24, 24);
    renderer->SetColor(255, 255, 255);
    renderer->SetMode(2);
    const char* p = text;
    for (int i = 0; *p && i < characters; ++i) {
        // A lead byte right before the terminator counts as a single byte, so p cannot step past
        // the end of the text.
        const bool wide = host::IsLeadByte(*p) && p[1] != '\0';
        const char ch[3] = {p[0], wide ? p[1] : '\0', '\0'};
        renderer->SetPos(x, y);
        renderer->DrawToDC(dc, ch);
        x += wide ? 26 : 13;
        p += wide ? 2 : 1;
    }
    target->ReleaseDC(dc);
}

int CTrainingCommandWindow::DrawDate(CDirectDrawSurface* target) {
    // The background covers the whole target first, so this must run before DrawParameters when
    // the panel is composed.
    target->Blt(0, 0, kWidth, kHeight, &m_Background, 0, 0, 0);
    const SystemSettings& s = App()->GetGameSystem()->GetSystemData().GetSettings();
    for (const Area& a : kTints) target->TintRect(a.x, a.y, a.w, a.h, s.nWindowOpacity, s.nWindowRed, s.nWindowGreen, s.nWindowBlue);
    target->Blt(kDatePanel.x, kDatePanel.y, kDatePanel.w, kDatePanel.h, &m_DatePanel, 0, 0, 2);
    target->Blt(kStaminaPanel.x, kStaminaPanel.y, kStaminaPanel.w, kStaminaPanel.h, &m_StaminaPanel, 0, 0, 2);
    target->Blt(kParameterPanel.x, kParameterPanel.y, kParameterPanel.w, kParameterPanel.h, &m_ParameterPanel, 0, 0, 2);
    target->Blt(kCommandPanel.x, kCommandPanel.y, kCommandPanel.w, kCommandPanel.h, &m_CommandPanel, 0, 0, 2);
    char date[32];
    std::snprintf(date, sizeof date, "%2d%s%2d%s", m_nMonth, u8"月"_sj.c_str(), m_nDay, u8"日"_sj.c_str());
    DrawText(target, 80, 84, date, 64);
    // (day - 1) mod 7 of a day 0 is -1: no name then.
    static const char* const kWeekdays[7] = {u8"日曜日"_sj.c_str(), u8"月曜日"_sj.c_str(), u8"火曜日"_sj.c_str(),
                                             u8"水曜日"_sj.c_str(), u8"木曜日"_sj.c_str(), u8"金曜日"_sj.c_str(),
                                             u8"土曜日"_sj.c_str()};
    if (m_nWeekday >= 0 && m_nWeekday <= 6) DrawText(target, 94, 108, kWeekdays[m_nWeekday], 64);
    return 1;
}

// Restores the panel areas from m_Panel, then draws the numbers and the enabled items. Without
// blink it shows the new values; with blink it shows the differences on odd counts and no numbers
// on even ones.
int CTrainingCommandWindow::DrawParameters(CDirectDrawSurface* target, int blink) {
    for (const Area& a : {kDatePanel, kParameterPanel, kStaminaPanel})
        target->Blt(a.x, a.y, a.w, a.h, &m_Panel, a.x, a.y, 0);
    const bool blank = blink && (m_nBlinkCount % 2) == 0;
    if (!blank) {
        for (int i = 0; i < kValues; ++i) {
            // Widened before subtracting, since the difference of two 32-bit values may not fit
            // into 32 bits. Old 52 and new 49 show as " -3".
            const int64_t shown = blink ? static_cast<int64_t>(m_nNew[i]) - m_nOld[i] : m_nNew[i];
            char text[4];
            FormatValue(shown, text);
            if (i == 0)
                DrawText(target, kStaminaX, kStaminaY, text, 3);
            else
                DrawText(target, kParameterX, kParameterY[i - 1], text, 3);
        }
    }
    // Comes after the stamina panel's copy, which covers part of this area; commands drawn earlier
    // would be partly wiped out.
    target->Blt(kCommandPanel.x, kCommandPanel.y, kCommandPanel.w, kCommandPanel.h, &m_Panel, kCommandPanel.x,
                kCommandPanel.y, 0);
    for (int n = 1; n <= 10; ++n) {
        if (!m_bEnabled[n]) continue;
        CDirectDrawSurface* look = (m_bButtonHeld && m_nHover == n) ? &m_CommandPressed : &m_CommandLook;
        // The look pictures have their origin at the command panel's corner (438, 156): x 474
        // becomes 36, and command 3 at y 210 is taken from y 54.
        target->Blt(kCommandX, kCommands[n].y, kCommandW, kCommands[n].h, look, 36, kCommands[n].y - 156, 0);
    }
    if (m_bEnabled[kEndButton]) {
        CDirectDrawSurface* look = (m_bButtonHeld && m_nHover == kEndButton) ? &m_EndPressed : &m_EndButton;
        target->Blt(kEnd.x, kEnd.y, kEnd.w, kEnd.h, look, 0, 0, 1);
    }
    return 1;
}

// The caller fills m_FadeSource and m_FadeTarget and sets the next state first, because the window
// then stays blocked until the fade wakes it. With the quick switch set to 1 the fade has length
// 0.
void CTrainingCommandWindow::StartFade() {
    CGameApp* app = App();
    CCrossEffect* fade = app->GetCrossEffect();
    fade->Start(QuickSwitch() == 1 ? 0 : 500, app->GetDraw()->GetBackBuffer(), &m_FadeSource, &m_FadeTarget, 1,
                nullptr);
    fade->m_WaitLink.SetWaiter(&m_WaitLink);
    fade->SetSkippable(1);
    m_WaitLink.SetBlocked(1);
}

int CTrainingCommandWindow::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    CDirectDrawSurface* back = App()->GetDraw()->GetBackBuffer();
    switch (m_nState) {
        case 1:
            DrawDate(&m_Panel);
            // Count 0 is a blank phase, so m_Panel is kept free of numbers. Any drawn into it here
            // would show through each blank phase later.
            if (m_bShowChanges) m_nBlinkCount = 0;
            DrawParameters(&m_Panel, m_bShowChanges);
            m_nState = 2;
            break;
        case 2:
            m_FadeSource.Blt(0, 0, kWidth, kHeight, back, 0, 0, 0);
            m_FadeTarget.Blt(0, 0, kWidth, kHeight, &m_Panel, 0, 0, 0);
            if (m_bShowChanges) {
                m_nState = 3;
                m_nBlinkCount = 0;
                // Taken before the fade starts, so the fade's own time counts towards the first
                // blank phase.
                m_dwBlinkTime = host::TimeMs();
            } else {
                m_nState = 4;
            }
            StartFade();
            break;
        case 3:
            // A skip shows the plain new values for a last frame and goes directly to closing,
            // without the fade of state 5.
            if (m_bSkipRequest == 1 || QuickSwitch() == 1) {
                m_bSkipRequest = 0;
                m_nState = 6;
                DrawParameters(back, 0);
                break;
            }
            // Unsigned difference: the clock's wrap neither ends nor stalls the blinking.
            if (static_cast<uint32_t>(host::TimeMs() - m_dwBlinkTime) > kBlinkPhaseMs) {
                // Counts 0 to 4 give blank, shown, blank, shown, blank; when the phase of count 4
                // has run out, the window closes.
                if (m_nBlinkCount > 3) {
                    m_nState = 6;
                } else {
                    m_dwBlinkTime = host::TimeMs();
                    ++m_nBlinkCount;
                }
            }
            DrawParameters(back, 1);
            break;
        case 4:
            // Redrawn on each call so that the pressed look follows the button and the hover;
            // WndProc ends this state.
            DrawParameters(back, 0);
            break;
        case 5:
            m_nState = 6;
            m_FadeSource.Blt(0, 0, kWidth, kHeight, back, 0, 0, 0);
            m_FadeTarget.Blt(0, 0, kWidth, kHeight, &m_Background, 0, 0, 0);
            StartFade();
            break;
        case 6: {
            const int32_t result = ResultOf(m_nHover);
            // Stored before Close signals the waiter, so the choice is in place when the scene
            // goes on. With no item hovered the result is -1 and the variable keeps its value.
            if (result >= 0) App()->GetGameSystem()->GetVariables().SetValue("SEL_PID", result);
            Close();
            break;
        }
        default:
            break;
    }
    return 0;
}

// Blocks its own link before signalling the waiter, so EventProc and WndProc do nothing more if
// they are still called. State 0 has no step in EventProc either, and Open is needed to load the
// freed pictures again.
int CTrainingCommandWindow::Close() {
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
    m_WaitLink.Signal();
    FreePictures();
    m_nState = 0;
    return 1;
}

LRESULT CTrainingCommandWindow::WndProc(HWND, UINT message, WPARAM, LPARAM) {
    if (m_WaitLink.IsBlocked()) return 0;
    switch (message) {
        case WM_MOUSEMOVE:
            // After a pick the hover stays fixed, because state 6 reads the result from it; a
            // pointer moved in the meantime must not change the choice.
            if (!m_bLocked) {
                const auto [x, y] = g_Mouse.GetPosition();
                m_nHover = HitTest(x, y);
            }
            return 0;
        case WM_LBUTTONDOWN:
            m_bButtonHeld = 1;
            return 0;
        case WM_LBUTTONUP:
            m_bButtonHeld = 0;
            if (m_nState == 3) {
                m_bSkipRequest = 1;
                return 0;
            }
            // Only the choose state picks: before the window is seen and
            // while it closes, a release does nothing else.
            if (m_nState == 4 && m_nHover != 0) {
                m_bLocked = 1;
                m_nState = 5;
            }
            return 1;
        default:
            return 0;
    }
}
