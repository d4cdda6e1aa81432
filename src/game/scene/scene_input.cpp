// The scene's keys, mouse wheel and buttons: each turns into a request or a
// pending command that the logic handler serves in its next frame. Also the
// button bar and the icons with their looks, the wait icon, and the player's
// ways to the save, load and system screens and back to the title.
#include <algorithm>

#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/text/sj_literal.h"
#include "host/window/window.h"
#include "platform/app/mouse.h"
#include "platform/app/tov_app.h"
#include "screens/confirm_scene.h"
#include "screens/screens.h"
#include "sound/movie_players.h"
#include "text/history.h"
#include "text/text_drawing.h"

namespace {

// The bar's buttons have the codes 6 to 12. They are the numbers of the commands too: PressButton
// stores the code it is given as the pending command.
constexpr int kButtonSave = 6;
constexpr int kButtonExit = 12;
// The icons stand in one column from x 704 to 800. HitTestButtons uses these x values but has its
// y limits written out, for example 491 to 520 for an icon at 491 that is 29 high, so a move has
// to be made in both places.
constexpr int kIconX = 704;
constexpr int kIconWidth = 96;
constexpr int kIconHeight = 29;
constexpr int kIconSourceY = 226;
constexpr int kHideIconY = 491;
constexpr int kAutoIconY = 525;
constexpr int kSkipIconY = 559;
constexpr int kWaitIconWidth = 40;
constexpr int kWaitIconHeight = 44;
// Frame 0 of the wait icon lasts this many calls, frames 1 to 8 two each.
constexpr int kWaitIconRest = 35;
// 35 calls of rest and 8 frames of two calls make a cycle of 51.
constexpr int kWaitIconCycle = kWaitIconRest + 8 * 2;

bool IsBarButton(int code) { return code >= kButtonSave && code <= kButtonExit; }

// A task counts as running when it is in the task list; a null pointer does not.
bool TaskRuns(CTask* task) { return task && GetApp()->GetTaskList()->HasTask(task); }

bool MoviePlaying() { return TaskRuns(GetGameApp()->GetDxShowMovie()); }

bool InMenuMode() { return GetGameApp()->GetMenuMode(); }

// A title that waits on another screen does not count, so the load and system requests go to it
// only while it can act on them.
bool TitleRunsUnblocked() {
    CTitleScreen* title = GetGameApp()->GetTitleScreen();
    return TaskRuns(title) && !title->m_WaitLink.IsBlocked();
}

bool SaveLoadOrSystemRuns() {
    CGameApp* app = GetGameApp();
    return TaskRuns(app->GetSaveLoadScreen()) || TaskRuns(app->GetSystemScreen());
}

void FlushInput() { GetGameApp()->FlushInput(); }

}  // namespace

// --- messages ------------------------------------------------------------------

LRESULT CGameMain::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    // Every release ends the held look, also one during a transition, or the
    // buttons would keep their pressed look and the frame would be redrawn
    // every frame.
    if (message == WM_LBUTTONUP) m_bLeftButtonHeld = 0;
    // A waiting scene takes no input. Only the release of the left button, handled above, gets
    // through.
    if (m_WaitLink.IsBlocked()) return 0;
    GameState* state = LiveState();
    if (!state) return 0;
    switch (message) {
    case WM_ACTIVATEAPP:
        // kCommandSkip is a toggle, so queueing it during skipping ends the skipping.
        if (m_bSkipping && !m_bBarOpen) m_nPendingCommand = kCommandSkip;
        break;
    case WM_KEYDOWN:
        // Windows repeats this message while the key is held. Once skipping runs, the repeats are
        // ignored; before that they only set the same pending command again, which is still served
        // once.
        if (wParam == VK_CONTROL && !m_bSkipping) StartSkipByKey();
        break;
    case WM_KEYUP:
        // Ctrl's press is never locked, so neither is its release: skipping
        // must be able to end.
        if (state->nInputLock && wParam != VK_CONTROL) break;
        OnKeyUp(*state, wParam);
        break;
    case WM_MOUSEMOVE: {
        const int button = HitTestButtons();
        // A redraw is asked for only when the cursor enters or leaves a button, not for each
        // movement.
        if (button != m_nHoverButton) {
            m_nHoverButton = button;
            m_nRedrawRequest = 1;
        }
        break;
    }
    case WM_LBUTTONDOWN:
        // Only keys: a release queued behind this press is its own.
        host::RemoveMessages(WM_KEYDOWN);
        m_bLeftButtonHeld = 1;
        break;
    case WM_LBUTTONUP:
        FlushInput();
        // The click becomes an advance only if StopAutoOrSkip answers true; otherwise stopping is
        // all it does. The other keys and buttons that test this result follow the same rule.
        if (!state->nInputLock && StopAutoOrSkip()) m_bAdvanceRequest = 1;
        break;
    case WM_RBUTTONUP:
        if (!state->nInputLock && StopAutoOrSkip()) m_bBarRequest = 1;
        m_nRedrawRequest = 1;
        break;
    case WM_MOUSEWHEEL: {
        // With the message window off, a turn in either direction asks for the advance and the bar
        // together, and this comes before the input lock is looked at.
        if (!IsMessageWindowEnabled()) {
            m_bAdvanceRequest = m_bBarRequest = 1;
            break;
        }
        if (state->nInputLock) break;
        // The upper word is signed. Without the cast a turn of -120 would read as 65416 and pass
        // for an upward one.
        const auto delta = static_cast<int16_t>(HIWORD(wParam));
        if (delta > 0) {
            if (StopAutoOrSkip()) m_bBacklogRequest = 1;
        } else {
            m_bAdvanceRequest = 1;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// Ends what is running, then queues the skip toggle for DispatchCommand. With the bar open only
// the first part happens.
void CGameMain::StartSkipByKey() {
    StopAutoOrSkip();
    if (!m_bBarOpen) m_nPendingCommand = kCommandSkip;
}

void CGameMain::OnKeyUp(GameState& state, WPARAM key) {
    switch (key) {
    case VK_RETURN:
        // Enter works in steps: with a choice open and no row hovered, it first brings the cursor
        // to a row that can be chosen. With the bar open and none of its buttons hovered, it goes
        // to the first button. Only otherwise does it count as an advance.
        if (state.nSelectionMode == 1 && m_nHoverChoice == -1) {
            HoverChoiceRow(state, FirstEnabledRow(state));
            break;
        }
        if (m_bBarOpen && !IsBarButton(m_nHoverButton)) {
            HoverBarButton(kButtonSave);
            break;
        }
        FlushInput();
        if (StopAutoOrSkip()) m_bAdvanceRequest = 1;
        break;
    case VK_CONTROL:
        // Releasing Ctrl ends skipping however it was started. With the bar open it does nothing.
        if (m_bSkipping && !m_bBarOpen) m_nPendingCommand = kCommandSkip;
        break;
    case VK_ESCAPE:
        if (StopAutoOrSkip()) m_bBarRequest = 1;
        break;
    case VK_SPACE:
        if (StopAutoOrSkip()) m_nPendingCommand = kCommandHideWindow;
        break;
    case VK_PRIOR:
        if (StopAutoOrSkip()) m_bBacklogRequest = 1;
        break;
    case VK_LEFT:
        // Steps left and wraps round: 8 goes to 7, and 6 goes to 12. From outside the bar it
        // enters at 6.
        if (m_bBarOpen) HoverBarButton(IsBarButton(m_nHoverButton) && m_nHoverButton > kButtonSave ? m_nHoverButton - 1
                                       : m_nHoverButton == kButtonSave                             ? kButtonExit
                                                                                                   : kButtonSave);
        break;
    case VK_RIGHT:
        // Steps right: 6 goes to 7. From 12, and from outside the bar, it goes to 6.
        if (m_bBarOpen)
            HoverBarButton(m_nHoverButton >= kButtonSave && m_nHoverButton < kButtonExit ? m_nHoverButton + 1
                                                                                       : kButtonSave);
        break;
    case VK_UP:
    case VK_DOWN:
        // A move recorded outside a choice would act on the next one.
        if (state.nSelectionMode == 1) m_nChoiceMove = key == VK_UP ? -1 : 1;
        break;
    case VK_F5:
        if (MoviePlaying() || InMenuMode()) break;
        if (m_nRevealState > 0) m_nRevealState = 0;
        StopAutoOrSkip();
        m_nPendingCommand = kCommandSave;
        break;
    case VK_F7:
        // Refused during a choice, just as HitTestButtons offers no auto icon then. The queued
        // command flips nAutoMode, so a second press turns it off again.
        if (MoviePlaying() || state.nSelectionMode != 0) break;
        StopSkip();
        if (!m_bBarOpen) m_nPendingCommand = kCommandAuto;
        break;
    case VK_F8:
        if (MoviePlaying()) break;
        // Unlike Ctrl, this key switches skipping on with one press and off with the next.
        if (!m_bSkipping)
            StartSkipByKey();
        else
            StopAutoOrSkip();
        break;
    default:
        break;
    }
}

// --- the cursor ------------------------------------------------------------------

void CGameMain::MoveCursorTo(int x, int y) {
    // The game's own mouse position is set first, in picture coordinates, because the hit tests
    // read it and need not wait for a message from Windows.
    g_Mouse.SetPosition(x, y);
    RECT window{};
    if (HWND w = GetAppWindow(); w && host::GetWindowRect(w, &window)) {
        const int menu = host::GetSystemMetrics(SM_CYMENU);
        // Turns the picture position into a screen position, taking twice the menu height as the
        // strip above the picture. With a menu height of 20 and a window at 100, 50, the point 70,
        // 421 becomes 170, 511.
        host::SetCursorPos(window.left + x, window.top + 2 * menu + y);
    }
    m_nRedrawRequest = 1;
}

// Moves the cursor into the button as well as marking it, so the hit test that follows a mouse
// move finds the same code. For code 6 the point is 70, 421, inside the area from 40 to 128 and
// from 391 to 437.
void CGameMain::HoverBarButton(int code) {
    RECT r{};
    if (GetButtonRect(code, &r) != 0) return;
    m_nHoverButton = code;
    MoveCursorTo(r.left + 30, r.top + 30);
}

// Goes from the row on screen to the choice behind it. Both numbers are checked, the second
// because it indexes the state's array of choices.
bool CGameMain::IsChoiceRowEnabled(const GameState& state, int row) const {
    if (row < 0 || row >= m_Select.GetRowCount()) return false;
    const int32_t choice = m_Select.GetRowChoice(row);
    return choice >= 0 && choice < kTextChoices && state.choices[choice].nDisabled == 0;
}

// Gives -1 when no row can be chosen; HoverChoiceRow ignores that value.
int CGameMain::FirstEnabledRow(const GameState& state) const {
    for (int row = 0; row < m_Select.GetRowCount(); ++row)
        if (IsChoiceRowEnabled(state, row)) return row;
    return -1;
}

void CGameMain::HoverChoiceRow(const GameState&, int row) {
    RECT r{};
    if (row < 0 || !m_Select.GetRowRect(row, &r)) return;
    m_nHoverChoice = row;
    MoveCursorTo(r.left + 200, r.top + 20);
}

// Carries out the arrow key that OnKeyUp recorded.
void CGameMain::ServeChoiceMove(GameState& state) {
    const int32_t move = m_nChoiceMove;
    // Cleared before any of the exits, so a move is used at most once and cannot act on a later
    // choice.
    m_nChoiceMove = 0;
    if (move == 0 || state.nSelectionMode != 1) return;
    const int count = m_Select.GetRowCount();
    int row = -1;
    // Without a valid hovered row the direction does not matter: both keys go to the first enabled
    // row.
    if (m_nHoverChoice < 0 || m_nHoverChoice >= count) {
        row = FirstEnabledRow(state);
    } else {
        // The nearest enabled row that way, wrapping round; the hovered row
        // itself when it is the only one.
        for (int step = 1; step <= count && row < 0; ++step) {
            // The added count keeps the remainder from going negative: with 4 rows, going up from
            // row 0 gives (-1 + 4) % 4 = 3. The last step comes back to the hovered row. If no row
            // is enabled, row stays -1 and the cursor does not move.
            const int candidate = ((m_nHoverChoice + move * step) % count + count) % count;
            if (IsChoiceRowEnabled(state, candidate)) row = candidate;
        }
    }
    HoverChoiceRow(state, row);
}

// --- buttons -----------------------------------------------------------------------

void CGameMain::ResetButtonState() {
    m_nHoverButton = 0;
    // Also drops an arrow key that has not been served yet.
    m_nChoiceMove = 0;
}

int CGameMain::HitTestButtons() {
    const auto [x, y] = g_Mouse.GetPosition();
    return HitTestButtons(x, y);
}

// Gives the code under a point, or 0 for none. While the bar is open only its buttons count, and
// the icons cannot be hit.
int CGameMain::HitTestButtons(int x, int y) const {
    if (m_bBarOpen) {
        if (y <= 391 || y >= 437) return 0;
        for (int code = kButtonSave; code <= kButtonExit; ++code) {
            // The buttons are 88 wide and start every 104 pixels, so 16 pixels between two of them
            // hit nothing. Code 7 begins at 144 and answers for x from 145 to 231, since the edges
            // are left out.
            const int left = 40 + (code - kButtonSave) * 104;
            if (x > left && x < left + 88) return code;
        }
        return 0;
    }
    if (x <= kIconX || x >= kIconX + kIconWidth) return 0;
    const GameState* state = LiveState();
    // The auto and skip icons can be hit only outside a choice. Without a live state they cannot
    // be hit either, while the hide icon still can.
    const bool noSelection = state && state->nSelectionMode == 0;
    if (y > 491 && y < 520) return kCommandHideWindow;
    if (noSelection && y > 525 && y < 554) return kCommandAuto;
    if (noSelection && y > 559 && y < 588) return kCommandSkip;
    return 0;
}

// Uses the same geometry as the bar part of HitTestButtons, and the two must stay in step. The
// result is 0 for success and -1 for a code outside the bar or a null rectangle. It does not ask
// whether the bar is open.
int CGameMain::GetButtonRect(int code, RECT* rect) {
    if (!IsBarButton(code) || !rect) return -1;
    const LONG left = 40 + (code - kButtonSave) * 104;
    *rect = RECT{left, 391, left + 88, 437};
    return 0;
}

// Checks a code and queues it; DispatchCommand carries it out later. A result of 0 means it was
// refused and an earlier pending command stands.
int CGameMain::PressButton(int code) {
    switch (code) {
    case kCommandAuto:
    case kCommandSkip:
        if (m_bBarOpen) return 0;
        break;
    case kCommandSave:
    case kCommandLoad:
        // Saving and loading are not offered in menu mode; DrawButtons leaves their highlight out
        // for the same case.
        if (InMenuMode()) return 0;
        break;
    case kCommandBacklog:
    case kCommandSystem:
    case kCommandCloseBar:
    case kCommandTitle:
    case kCommandExit:
    case kCommandHideWindow:
        break;
    default:
        return 0;
    }
    m_nPendingCommand = code;
    return 1;
}

void CGameMain::DrawButtons(CDirectDrawSurface* target) {
    const GameState* state = LiveState();
    if (!target || !state || Settings().nButtonBar != 1 || state->nSystemIcons != 1) return;
    CDirectDrawSurface* parts = &m_WindowParts;
    // The hit test is made anew, so the looks follow the cursor's position now and not the last
    // mouse message.
    const int hovered = HitTestButtons();
    const bool held = m_bLeftButtonHeld != 0;
    if (m_bBarOpen) {
        target->Blt(0, 350, kScreenWidth, 134, parts, 0, 0, 2);
        if (IsBarButton(hovered) && (hovered > kCommandLoad || !InMenuMode())) {
            const int k = hovered - kButtonSave;
            // Only the hovered button is drawn over the panel. The row at 134 holds the hover
            // looks and the one at 180 the pressed looks, each 46 high. Code 8 gives k = 2, which
            // draws at x 248 from source x 176.
            target->Blt(40 + k * 104, 391, 88, 46, parts, k * 88, held ? 180 : 134, 2);
        }
    }
    // The icons belong to the current message window and are not drawn when it is not shown; the
    // bar above does not depend on it.
    if (!state->windowLayers[CurrentWindow(*state)].nShown) return;
    const bool autoOn = Settings().nAutoMode != 0;
    // In the parts picture each icon's second look lies 288 to the right of its first: 0 and 288,
    // 96 and 384, 192 and 480. The second is used for pressed and for switched on.
    const auto icon = [&](int y, int sourceX) {
        target->Blt(kIconX, y, kIconWidth, kIconHeight, parts, sourceX, kIconSourceY, 2);
    };
    if (hovered == kCommandHideWindow) icon(kHideIconY, held ? 288 : 0);
    if (hovered == kCommandAuto) {
        // A held auto icon previews what the release will do: with auto off the lit look is drawn,
        // with auto on nothing is, which leaves the plain one.
        if (!held)
            icon(kAutoIconY, 96);
        else if (!autoOn)
            icon(kAutoIconY, 384);
    } else {
        if (autoOn) icon(kAutoIconY, 384);
        if (hovered == kCommandSkip) {
            if (held)
                icon(kSkipIconY, 480);
            else if (!m_bSkipping)
                icon(kSkipIconY, 192);
            // The hovered skip icon has its look by now; going on would let the general case below
            // draw over it.
            return;
        }
    }
    if (m_bSkipping) icon(kSkipIconY, 480);
}

void CGameMain::DrawWaitIcon(CDirectDrawSurface* target, int x, int y) {
    const GameState* state = LiveState();
    const int32_t before = m_nWaitIconShown;
    // Reset before any of the exits, so an icon that was not shown in one call is certain to be
    // drawn in the next that shows it.
    m_nWaitIconShown = -1;
    if (!target || !state || m_WaitLink.IsBlocked()) return;
    if (GetGameApp()->GetConfirmScene()->IsAsking()) return;
    if (state->nSelectionMode == 1 || state->nSelectionMode == 3) return;
    const int call = m_nWaitIconCall;
    // Counted before the page is checked, so the cycle runs on while text is still being typed. It
    // stands still while the scene waits, the confirm scene asks, or selection mode is 1 or 3.
    m_nWaitIconCall = (call + 1) % kWaitIconCycle;
    // A timed wait shows the icon too, once its page is typed.
    if (m_bPageWait != 1 || m_nRevealState != -1 || !state->nWaitIcon) return;
    // Calls 0 to 34 give frame 0, calls 35 and 36 frame 1, and the last call, 50, gives 1 + 15 / 2
    // = 8.
    const int frame = call < kWaitIconRest ? 0 : 1 + (call - kWaitIconRest) / 2;
    // The same frame over a back buffer that nothing has drawn on since it
    // was shown is on the screen already; drawing it again only costs a
    // presentation.
    const bool shown = frame == before && target == m_pWaitIconTarget && !target->IsDirty();
    m_nWaitIconShown = frame;
    m_pWaitIconTarget = target;
    if (shown) return;
    // The background is put back from the frame surface first, or the previous frame of the icon
    // would show through.
    target->Blt(x, y, kWaitIconWidth, kWaitIconHeight, &m_Frame, x, y, 0);
    // The frames lie four to a row, each 40 by 44. Frame 6 is column 2 of row 1, so it comes from
    // 696, 178.
    target->Blt(x, y, kWaitIconWidth, kWaitIconHeight, &m_WindowParts, 616 + (frame % 4) * 40, 134 + (frame / 4) * 44,
                2);
}

// --- pending commands --------------------------------------------------------------

void CGameMain::WaitOn(CTask* task, CTaskWaitLink& link) {
    // A screen that did not start would never wake the scene.
    if (!TaskRuns(task)) return;
    // Sets the wait as WaitOnTask does, but leaves the scene state alone.
    link.SetWaiter(&m_WaitLink);
    m_WaitLink.SetBlocked(1);
}

// Serves at most one pending command a call. It returns 0 only when none was pending, and 1 even
// for a code it does not know.
int CGameMain::DispatchCommand() {
    const int32_t command = m_nPendingCommand;
    if (command == 0) return 0;
    // Taken off before it is served, so a command queued by one of the steps below is not lost.
    m_nPendingCommand = 0;
    GameState* state = LiveState();
    CGameApp* app = GetGameApp();
    switch (command) {
    case kCommandAuto:
        if (m_pSystem) Settings().nAutoMode = Settings().nAutoMode ? 0 : 1;
        m_nRedrawRequest = 1;
        break;
    case kCommandSave:
        if (state)
            if (CDirectDrawSurface* area = DrawablePicture(state->windowLayers[3].nSlot))
                ClearAndDrawMessagePage(area, state->pages[0], 0, 0, state->nSelectionMode == 1 ? 0 : 1);
        StopVoices();
        // The second argument tells saving, 0, from loading, 1. Open must come before WaitOn,
        // which does not wait for a screen missing from the task list.
        app->GetSaveLoadScreen()->Open(GetBackBuffer(), 0);
        WaitOn(app->GetSaveLoadScreen(), app->GetSaveLoadScreen()->m_WaitLink);
        // The screen gives back the picture it was opened over; the first
        // frame after it draws the scene again, the button bar as it stands.
        m_nRedrawRequest = 1;
        break;
    case kCommandLoad:
        StopVoices();
        app->GetSaveLoadScreen()->Open(GetBackBuffer(), 1);
        WaitOn(app->GetSaveLoadScreen(), app->GetSaveLoadScreen()->m_WaitLink);
        m_nRedrawRequest = 1;
        break;
    case kCommandBacklog:
        if (m_pSystem && m_pSystem->GetHistory()) m_pSystem->GetHistory()->Open(this, this);
        break;
    case kCommandSystem: {
        StopVoices();
        CSystemScreen* screen = app->GetSystemScreen();
        screen->Prepare();
        // The screen is drawn off screen and only faded in here; its Open is called in
        // OpenSystemScreen.
        screen->Draw(&m_Work[0]);
        if (CDirectDrawSurface* back = GetBackBuffer()) {
            // The fade writes into the back buffer, so the old picture has to be copied away first
            // to serve as its source.
            m_Work[1].Blt(0, 0, kScreenWidth, kScreenHeight, back, 0, 0, 0);
            CrossFade(kSystemScreenFadeMs, &m_Work[1], &m_Work[0], back, 0, 1);
        }
        // Set even without a back buffer, when there is nothing to fade.
        m_bSystemScreenRequest = 1;
        break;
    }
    case kCommandCloseBar:
        m_bBarOpen = 0;
        m_nRedrawRequest = 1;
        break;
    case kCommandTitle:
        AskReturnToTitle();
        break;
    case kCommandExit:
        app->RequestExit();
        break;
    case kCommandSkip:
        // Skipping can start only outside a choice, but can be ended at any time. The frame rate
        // goes to 0 with it and back to 30 afterwards, so the two have to change together.
        if (!m_bSkipping && (!state || state->nSelectionMode == 0)) {
            m_bSkipping = 1;
            SetFrameRate(0);
        } else if (m_bSkipping) {
            StopAutoOrSkip();
            SetFrameRate(30);
        }
        // The skip icon shows the mode.
        m_nRedrawRequest = 1;
        break;
    case kCommandHideWindow:
        if (IsMessageWindowEnabled()) {
            m_Work[2].Create(kScreenWidth, kScreenHeight, DDSCAPS_SYSTEMMEMORY);
            // Builds the page with its windows as the start of the fade; the bare page is its end.
            m_Work[2].Blt(0, 0, kScreenWidth, kScreenHeight, &m_Page[0], 0, 0, 0);
            if (state) DrawWindows(&m_Work[2], *state);
            // The frame surface goes up each frame while the scene waits.
            CrossFade(kWindowFadeMs, &m_Work[2], &m_Page[0], &m_Frame, 1, 4);
            // Switched off only after the windows have been drawn into the starting picture.
            SetMessageWindowEnabled(0);
        } else {
            // The windows are off already, so the command asks for the bar instead of a fade.
            m_bBarRequest = 1;
        }
        break;
    default:
        break;
    }
    return 1;
}

// --- the application's requests ------------------------------------------------------

int CGameMain::OpenSystemScreen() {
    CGameApp* app = GetGameApp();
    const int result = app->GetSystemScreen()->Open();
    WaitOn(app->GetSystemScreen(), app->GetSystemScreen()->m_WaitLink);
    m_nRedrawRequest = 1;
    return result;
}

int CGameMain::RequestHideWindow() {
    if (!IsActive() || IsMessageWindowEnabled()) return 0;
    m_nPendingCommand = kCommandHideWindow;
    return 1;
}

// Dropped, not kept for later, while the title, the save and load screen or the system screen
// runs, or in menu mode.
void CGameMain::RequestSave() {
    if (TitleRunsUnblocked() || SaveLoadOrSystemRuns() || InMenuMode()) return;
    m_nPendingCommand = kCommandSave;
}

void CGameMain::RequestLoad() {
    StopAutoOrSkip();
    // A title that can act takes the request itself, and the scene queues nothing.
    if (TitleRunsUnblocked()) {
        GetGameApp()->GetTitleScreen()->SelectLoad();
        return;
    }
    if (SaveLoadOrSystemRuns() || InMenuMode()) return;
    m_nPendingCommand = kCommandLoad;
}

void CGameMain::RequestSystemScreen() {
    if (TitleRunsUnblocked()) {
        GetGameApp()->GetTitleScreen()->SelectSystem();
        return;
    }
    // Menu mode does not stand in the way here, unlike for saving and loading.
    if (SaveLoadOrSystemRuns()) return;
    m_nPendingCommand = kCommandSystem;
}

int CGameMain::AskReturnToTitle() {
    CGameApp* app = GetGameApp();
    app->GetTitleScreen()->BuildBackground();
    if (!IsActive()) return 0;
    CConfirmScene* confirm = app->GetConfirmScene();
    // A question is already open, so a second request must not ask again.
    if (confirm->IsAsking()) return 1;
    // The script's own return is on its way: the player's would only ask
    // what is already decided, and its answer must not stand for the script's.
    if (m_nReturnRequest == kReturnByScript || m_nReturnRequest == kReturnByScriptMenu) return 1;
    if (app->GetMenuMode()) {
        confirm->Ask(u8"メニューに戻ります、宜しいですか？"_sj);
        // In menu mode the answer is read straight after Ask and acted on here. In the other
        // branch only the request is noted, and its answer is dealt with elsewhere.
        if (confirm->GetResult() == CConfirmScene::kYes) ReturnToTitle();
    } else {
        confirm->Ask(u8"タイトルに戻ります、宜しいですか？"_sj);
        m_nReturnRequest = kReturnByPlayer;
    }
    return 1;
}

void CGameMain::ReturnToTitle() {
    ResetScene();
    Stop();
    // The hovered row and the selection mode are cleared so that no choice from the scene just
    // left remains active.
    m_nHoverChoice = -1;
    if (GameState* state = LiveState()) state->nSelectionMode = 0;
    SetReturnMenuText(0);
    GetGameApp()->SetMenuMode(0);
    // This way back ends at the extra gallery, not at the title screen; AskReturnToTitle takes it
    // only in menu mode.
    GetGameApp()->GetExtraGallery()->Open();
}

// 0 names the title and 1 the menu; other numbers leave the text as it is. The & marks T as the
// entry's access key.
void CGameMain::SetReturnMenuText(int n) {
    CGameApp* app = GetGameApp();
    if (n == 0)
        app->SetReturnMenuText(u8"タイトル画面に戻る(&T)"_sj);
    else if (n == 1)
        app->SetReturnMenuText(u8"メニューに戻る(&T)"_sj);
}
