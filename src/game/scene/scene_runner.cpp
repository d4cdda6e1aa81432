// The scene's frame logic (task handler 1): it serves the wait link, the
// pending requests, the player's clicks, the choices and the typing of the
// page, and runs the script only when nothing waits. Also the timers, the
// skip and auto modes and the lowering of the music under a voice.
#include <algorithm>
#include <cstring>

#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "platform/app/error_log.h"
#include "platform/app/mouse.h"
#include "platform/app/tov_app.h"
#include "platform/draw/display_task.h"
#include "screens/confirm_scene.h"
#include "screens/screens.h"
#include "text/history.h"
#include "text/message_page.h"
#include "text/text_drawing.h"

namespace {

// A loop of flow statements alone would otherwise never give the frame back;
// statements that take long (a script reloaded by each jump) are cut by time.
constexpr int kStatementBudget = 10000;
constexpr uint32_t kRunBudgetMs = 20;
constexpr uint32_t kFramesPerSecond = 30;

// One switch for the whole program, as the music is.
bool g_bBgmLowered = false;

bool StopsTheRun(LineResult r) {
    switch (r) {
    case kLineWaitClick:
    case kLineWaitTime:
    case kLineWindowImage:
    case kLineSound:
    case kLinePicture:
    case kLineEffect:
    case kLineRenderUpdate:
    case kLineSystem:
    case kLineChoice:
    case kLineMaskChoice:
    case kLinePlaceChoice:
    case kLineEndMark:
        return true;
    default:
        return false;
    }
}

// Milliseconds from a setting counted in steps.
int32_t Steps(int64_t value, int64_t ms) {
    return static_cast<int32_t>(std::clamp<int64_t>(value * ms, INT32_MIN, INT32_MAX));
}

}  // namespace

int CGameMain::IsBgmLowered() { return g_bBgmLowered ? 1 : 0; }
void CGameMain::ClearBgmLowered() { g_bBgmLowered = false; }

SystemSettings& CGameMain::Settings() { return m_pSystem->GetSystemData().GetSettings(); }

int32_t CGameMain::CurrentWindow(const GameState& state) {
    return (state.nCurrentWindow >= 0 && state.nCurrentWindow < kWindowCount) ? state.nCurrentWindow : 0;
}

CDirectDrawSurface* CGameMain::TextAreaPicture(const GameState& state) {
    return DrawablePicture(state.windowLayers[kTextAreaLayer + CurrentWindow(state)].nSlot);
}

// --- timers -----------------------------------------------------------------

void CGameMain::StartTimer(TimerRecord& timer, int32_t ms) {
    timer.nActive = 1;
    timer.dwStart = host::TimeMs();
    timer.nDuration = std::max(ms, 0);
}

int CGameMain::IsTimerExpired(TimerRecord& timer) {
    if (!timer.nActive) return 0;
    if (host::TimeMs() - timer.dwStart <= static_cast<uint32_t>(timer.nDuration)) return 0;
    timer = TimerRecord{};
    return 1;
}

// --- text reveal --------------------------------------------------------------

void CGameMain::ResetTextReveal(TextReveal& block, int32_t shown, int32_t total) {
    shown = std::clamp(shown, 0, kRevealEntries);
    for (int i = 0; i < kRevealEntries; ++i) {
        RevealEntry& e = block.entries[i];
        e.bShown = e.bDone = i < shown ? 1 : 0;
        e.fLevel = i < shown ? 0.0f : 8.0f;
    }
    block.dwStart = 0;
    block.nNext = shown;
    block.nCount = std::clamp(total, 0, kRevealEntries);
    block.nInterval = 0;
}

void CGameMain::ClearTextReveal(TextReveal& block) {
    std::memset(&block, 0, sizeof block);
    ResetTextReveal(block, 0, 0);
}

void CGameMain::InitTextReveal(TextReveal& block, const MessagePage& page, int32_t from, int32_t total,
                               int32_t interval) {
    const int32_t count = PageCellCount(page);
    from = std::clamp(from, 0, count);
    for (int i = 0; i < kRevealEntries; ++i) {
        RevealEntry& e = block.entries[i];
        if (i < from) {
            e.bShown = e.bDone = 1;
            e.fLevel = 0.0f;
        } else {
            e.bShown = e.bDone = 0;
            e.fLevel = 8.0f;
            if (i < count) {
                const MessageChar& c = page.cells[i];
                e.nX = c.nX;
                e.nY = c.nY;
                e.nWidth = c.nWidth;
                e.nHeight = c.nHeight + 2;
            }
        }
    }
    block.dwStart = 0;
    block.nInterval = interval;
    block.nNext = from;
    block.nCount = std::clamp(total, 0, count);
}

int CGameMain::UpdateTextReveal(TextReveal& block, int mode) {
    const int32_t count = std::clamp(block.nCount, 0, kRevealEntries);
    if (count == 0) return 1;
    CLayerSurface& layer = m_TextLayer.GetLayer();
    bool complete = true;
    for (int32_t i = 0; i < count; ++i) {
        RevealEntry& e = block.entries[i];
        if (!e.bShown) {
            complete = false;
            continue;
        }
        if (e.bDone) continue;
        if (mode == 0) {
            if (e.fLevel > 1.0f) e.fLevel = 1.0f;
            e.bDone = 1;
        } else {
            e.fLevel -= 0.5f;
            if (e.fLevel <= 0.0f) e.bDone = 1;
        }
        if (e.bDone && i == count - 1) return 1;
        if (!e.bDone) complete = false;
        layer.BlitWithEffect(mode, static_cast<int32_t>(e.fLevel), e.nX, e.nY, e.nWidth, e.nHeight);
    }
    if (complete) return 1;
    const uint32_t now = host::TimeMs();
    if (now - block.dwStart > static_cast<uint32_t>(std::max(block.nInterval, 0)) && block.nNext < count) {
        RevealEntry& e = block.entries[std::max(block.nNext, 0)];
        e.bShown = 1;
        e.fLevel = 8.0f;
        block.dwStart = now;
        block.nNext = std::max(block.nNext, 0) + 1;
    }
    return 0;
}

// --- skip, auto, voices and music ------------------------------------------

void CGameMain::SetFrameRate(uint32_t fps) {
    if (CTOVApp* app = GetApp()) app->GetDraw()->SetFrameRate(fps);
}

int CGameMain::StopSkip() {
    if (!m_bSkipping) return 1;
    m_bSkipping = 0;
    SetFrameRate(kFramesPerSecond);
    return 0;
}

int CGameMain::StopAutoOrSkipNoRedraw() {
    if (m_pSystem && Settings().nAutoMode) {
        Settings().nAutoMode = 0;
        m_AutoWait = TimerRecord{};
        return 0;
    }
    return StopSkip();
}

int CGameMain::StopAutoOrSkip() {
    const bool autoOn = m_pSystem && Settings().nAutoMode;
    const int result = StopAutoOrSkipNoRedraw();
    if (autoOn) m_nRedrawRequest = 1;
    return result;
}

int CGameMain::AnyVoicePlaying() const {
    for (int i = kFirstVoiceChannel; i <= kLastVoiceChannel; ++i)
        if (m_pSystem->GetSoundChannel(i)->GetBuffer()->IsPlaying()) return 1;
    return 0;
}

void CGameMain::StopVoices() {
    if (!m_pSystem) return;
    for (int i = kFirstVoiceChannel; i <= kLastVoiceChannel; ++i) {
        CSoundChannel* c = m_pSystem->GetSoundChannel(i);
        if (c->GetBuffer()->IsPlaying()) c->Stop();
    }
}

void CGameMain::ReplayVoices() {
    GameState* state = LiveState();
    if (!state) return;
    for (int i = kFirstVoiceChannel; i <= kLastVoiceChannel; ++i) {
        CSoundChannel* c = m_pSystem->GetSoundChannel(i);
        if (c->GetBuffer()->IsPlaying()) c->Stop();
        const char(&name)[32] = state->pages[0].szVoice[i - kFirstVoiceChannel];
        const std::string voice(name, strnlen(name, sizeof name));
        if (!voice.empty()) c->Play(2, voice, 0);
    }
}

void CGameMain::DuckBgm() {
    if (!m_pSystem) return;
    const SystemSettings& s = Settings();
    if (s.nLowerBgmDuringVoice != 1) return;
    CSoundBuffer* music[2] = {m_pSystem->GetChannelBuffer(0), m_pSystem->GetChannelBuffer(1)};
    if (!music[0]->IsPlaying() && !music[1]->IsPlaying()) return;
    const int64_t v = VolumeFromStep(s.nBgmAttenuation);
    const bool voice = AnyVoicePlaying() != 0;
    if (voice && !g_bBgmLowered) {
        const int64_t lowered = v + ((v + 7000) / -100) * s.nBgmVoiceLevel;
        for (CSoundBuffer* b : music) b->SetVolume(static_cast<int32_t>(std::clamp<int64_t>(lowered, INT32_MIN, 0)));
        g_bBgmLowered = true;
    } else if (!voice && g_bBgmLowered) {
        for (CSoundBuffer* b : music) b->SetVolume(VolumeFromStep(s.nBgmAttenuation));
        g_bBgmLowered = false;
    }
}

// --- the script run -----------------------------------------------------------

void CGameMain::ReadTextCheck() {
    const SystemSettings& s = Settings();
    if (s.nRunOnUnread != 0 || m_pSystem->GetSystemData().GetPageRead() == 1) return;
    if (m_bSkipping) ReplayVoices();
    if (!s.nAutoMode) StopAutoOrSkip();
}

void CGameMain::DrawNamePlate(GameState& state) {
    CDirectDrawSurface* plate = DrawablePicture(kNamePlateSlot);
    const MessagePage& page = state.pages[CurrentWindow(state)];
    char name[sizeof page.szSpeaker + 1] = {};
    std::memcpy(name, page.szSpeaker, sizeof page.szSpeaker);
    if (plate) {
        plate->GetAlphaPlane()->FillIfCreated(0);
        if (name[0]) DrawTextString22(plate, name, 0, 0, 255, 255, 255, 1);
    }
    state.windowLayers[kNamePlateLayer].nShown = name[0] ? 1 : 0;
}

// The windows as a window command left them, faded in over what the screen
// shows. Page 0 is that picture: the current block may hold pictures that no
// "UpDate" has shown yet, which the fade would show and the redraw after it
// take back again.
void CGameMain::FadeWindows(const GameState& state) {
    CDirectDrawSurface* back = GetBackBuffer();
    if (!back) return;
    m_Work[0].Blt(0, 0, kScreenWidth, kScreenHeight, &m_Page[0], 0, 0, 0);
    DrawWindows(&m_Work[0], state);
    m_Work[1].Blt(0, 0, kScreenWidth, kScreenHeight, back, 0, 0, 0);
    CrossFade(kWindowFadeMs, &m_Work[1], &m_Work[0], back, 0, -1);
}

int CGameMain::RunScript() {
    GameState* state = LiveState();
    if (!state) return 0;
    LineResult r = kLineNext;
    const uint32_t start = host::TimeMs();
    for (int n = 0;; ++n) {
        if (n == kStatementBudget) {
            g_ErrorLog.Printf("script %.32s: %d statements in one frame, the rest runs in the next frame",
                              state->szScript, kStatementBudget);
            return 0;
        }
        if (n > 0 && host::TimeMs() - start >= kRunBudgetMs) {
            g_ErrorLog.Printf("script %.32s: %d statements took %u ms of one frame, the rest runs in the next frame",
                              state->szScript, n, kRunBudgetMs);
            return 0;
        }
        // A script without "#" ends here as if it had one.
        if (m_pSystem->IsPastEnd(*state)) {
            m_bScriptEnd = 1;
            return 0;
        }
        r = m_pSystem->StepLine(*state);
        if (r == kLineExecute || r == kLineSpeaker) {
            ExecuteCommand(*state);
            continue;
        }
        if (!StopsTheRun(r)) continue;
        ExecuteCommand(*state);
        break;
    }

    const int32_t w = CurrentWindow(*state);
    MessagePage& page = state->pages[w];
    if (r == kLineWaitClick || r == kLineWaitTime || r == kLineChoice) {
        ReadTextCheck();
        if (CDirectDrawSurface* area = TextAreaPicture(*state)) {
            m_TextLayer.SetTarget(area);
            m_TextLayer.DrawPage(page, 0, 0, r == kLineChoice ? 0 : 1);
            m_nRedrawRequest = 1;
            SortWindowLayers(*state);
        }
    }
    switch (r) {
    case kLineWaitClick:
    case kLineWaitTime: {
        DrawNamePlate(*state);
        m_bPageWait = 1;
        m_nRevealState = 8;
        const int32_t interval = Steps(state->bSpeedOverride == 1 ? state->nOverrideSpeed : Settings().nTextSpeed, 20);
        InitTextReveal(m_Reveal, page, m_Reveal.nCount, PageCellCount(page), interval);
        if (interval <= 0) m_nRevealState = 0;
        // A "TW" that skipping passes waits for nothing: no click has to end
        // it, which the input lock could hold for ever. One whose line ended
        // the skipping waits its time as any other.
        if (r == kLineWaitTime && m_nSkippedWaitMs >= 0) {
            if (!m_bSkipping) {
                StartTimer(m_TimedWait, m_nSkippedWaitMs);
            } else {
                m_bPageWait = 0;
                m_nRevealState = -1;
                if (CDirectDrawSurface* area = TextAreaPicture(*state)) ClearAndDrawMessagePage(area, page, 0, 0, 1);
            }
            m_nSkippedWaitMs = -1;
        }
        break;
    }
    case kLinePicture:
        SortLayers(state->current);
        ComposePage(&m_Page[1], state->current);
        break;
    case kLineWindowImage:
    case kLineSystem:
        m_nRedrawRequest = 1;
        if (!m_bSkipping) FadeWindows(*state);
        break;
    case kLineChoice:
        if (state->nChoiceCount > 0) {
            state->nSelectionMode = 1;
            m_bPageWait = 1;
            m_nRevealState = 0;
        }
        break;
    case kLineMaskChoice:
        if (state->nMaskChoiceCount > 0) state->nSelectionMode = 2;
        break;
    case kLinePlaceChoice:
        if (state->nPlaceCount > 0) state->nSelectionMode = 3;
        break;
    case kLineEndMark:
        m_bEndFlag = 1;
        break;
    default:
        break;
    }
    return 1;
}

// --- a pick -------------------------------------------------------------------

// The picks a click takes; 1 when the frame ends here.
int CGameMain::TakeChoice(GameState& state) {
    const int32_t w = CurrentWindow(state);
    if (state.nSelectionMode == 1 && m_nHoverChoice != -1) {
        const int32_t choice = m_Select.GetRowChoice(m_nHoverChoice);
        state.nSelectionMode = 0;
        state.windowLayers[kChoicesLayer].nShown = 0;
        ClearMessagePage(state.pages[w]);
        ClearTextReveal(m_Reveal);
        if (CDirectDrawSurface* area = TextAreaPicture(state))
            ClearAndDrawMessagePage(area, state.pages[w], 0, 0, 1);
        m_nHoverChoice = -1;
        if (choice >= 0 && choice < kTextChoices) {
            const ChoiceEntry& c = state.choices[choice];
            Jump(state, FieldText(c.szScript), FieldText(c.szLabel), c.nWithReturn);
        }
        RestoreAutoAndSkipAfterChoice();
        return 1;
    }
    if (state.nSelectionMode == 2) {
        const auto [x, y] = g_Mouse.GetPosition();
        m_nHoverChoice = m_Select.MaskHitTest(x, y);
        if (m_nHoverChoice < 0 || m_nHoverChoice >= kMaskChoices) {
            m_nHoverChoice = -1;
            return 1;
        }
        state.nSelectionMode = 0;
        m_pSystem->JumpToLabel(state, FieldText(state.maskChoices[m_nHoverChoice].szLabel));
        RestoreAutoAndSkipAfterChoice();
        return 1;
    }
    if (state.nSelectionMode == 3 && state.nHoveredPlace >= 0 && state.nHoveredPlace < kPlaces) {
        const PlaceEntry& p = state.places[state.nHoveredPlace];
        if (Jump(state, FieldText(p.szScript), FieldText(p.szLabel), p.bWithReturn)) EndPlaceSelection(state);
    }
    return 0;
}

// --- the frame ------------------------------------------------------------------

// One request a frame, in this order; the page's typing and the script come
// last, and the script runs only when nothing waits.
int CGameMain::EventProc() {
    ResumeAfterWait();
    // While a task the scene waits for runs, nothing here.
    if (m_WaitLink.IsBlocked()) return 0;
    GameState* statePtr = LiveState();
    if (!statePtr) return 0;
    GameState& state = *statePtr;
    CGameApp& app = *GetGameApp();

    if (ServeScriptEnd(state, app)) return 0;
    if (m_bLeftButtonHeld) ShowButtonPress(state);
    // The scene was told to end.
    if (m_bEndFlag) {
        Stop();
        return 0;
    }
    if (ServeReturnRequest(app)) return 0;
    if (ServeSystemScreenRequest()) return 0;
    // A command the menu or a key asked for (auto mode, save, load, ...).
    if (DispatchCommand()) return 0;
    if (ServeBacklogRequest()) return 0;
    // The music is lowered while a voice plays, and comes back after.
    DuckBgm();
    if (!IsMessageWindowEnabled()) {
        BringBackWindowOnClick(state);
        return 0;
    }
    if (ServeClick(state)) return 0;
    if (ServeBarRequest()) return 0;
    if (state.nSelectionMode == 1) HighlightChoiceUnderMouse(state);
    if (state.nSelectionMode == 3 && !m_bBarOpen) RaisePlaceUnderMouse(state);
    // A timed wait that has run out ends the page's wait.
    if (IsTimerExpired(m_TimedWait)) m_bPageWait = 0;
    // Nothing waits: the script runs.
    if (!m_bPageWait && !m_TimedWait.nActive && state.nSelectionMode == 0) {
        RunScript();
        m_AutoWait = TimerRecord{};
        return 0;
    }
    // Auto mode clicks once its wait has run out; skipping types nothing.
    if (Settings().nAutoMode && m_nRevealState <= 0 && IsTimerExpired(m_AutoWait)) m_bAdvanceRequest = 1;
    if (m_bSkipping) m_nRevealState = 0;
    // Without the current window's text picture there is nothing to type.
    CDirectDrawSurface* area = TextAreaPicture(state);
    if (!area) return 0;
    if (m_nRevealState > 0) {
        TypePage();
        return 0;
    }
    if (m_nRevealState == 0) {
        ShowTypedPage(state, area);
        return 0;
    }
    if (m_nRevealState == -1) StartAutoWaitAfterVoice(state);
    return 0;
}

// A task the scene waited for (a transition, a screen, a movie) has ended:
// the scene takes the frame back.
void CGameMain::ResumeAfterWait() {
    if (!m_WaitLink.IsSignaled()) return;
    m_WaitLink.SetSignaled(0);
    m_WaitLink.SetBlocked(0);
    m_nSceneState = 0;
    // The flip-book leaves the flag to the scene that started it.
    if (m_bFlipBookWait) {
        m_bFlipBookWait = 0;
        GetGameApp()->SetEffectRunning(0);
    }
}

// The script has ended: the scene stops, and a replay goes back to the
// gallery.
bool CGameMain::ServeScriptEnd(GameState& state, CGameApp& app) {
    if (!m_bScriptEnd) return false;
    m_bScriptEnd = 0;
    ResetScene();
    Stop();
    m_nHoverChoice = -1;
    state.nSelectionMode = 0;
    if (app.GetMenuMode()) EndReplay(app);
    return true;
}

// While the left button is held the frame is drawn again, and in place
// selection the page is composed again, so that the press shows.
void CGameMain::ShowButtonPress(const GameState& state) {
    m_nRedrawRequest = 1;
    if (state.nSelectionMode == 3) ComposePage(&m_Page[0], state.current);
}

// A return to the title was asked for. The script's own return needs no
// answer: a question asked since must not undo it. The player's goes by the
// answer to its own.
bool CGameMain::ServeReturnRequest(CGameApp& app) {
    if (!m_nReturnRequest) return false;
    const int32_t kind = m_nReturnRequest;
    m_nReturnRequest = 0;
    const bool ok = kind != kReturnByPlayer || app.GetConfirmScene()->GetResult() == CConfirmScene::kYes;
    if (ok) {
        Stop();
        if (kind != kReturnByScript) {
            app.GetTitleScreen()->OpenSkipLogo();
        } else if (app.GetMenuMode()) {
            // The replay is over, as at its end mark: left set, the flag
            // would send the settings screen's title button, opened later
            // from the title, to the gallery instead.
            EndReplay(app);
        } else {
            app.GetTitleScreen()->Open();
        }
    }
    return true;
}

// The replay is over: the menu's return item names the title again, and the
// gallery opens.
void CGameMain::EndReplay(CGameApp& app) {
    app.SetReturnMenuText(u8"タイトル画面に戻る(&T)"_sj);
    app.SetMenuMode(0);
    app.GetExtraGallery()->Open();
}

// The settings screen was asked for.
bool CGameMain::ServeSystemScreenRequest() {
    if (!m_bSystemScreenRequest) return false;
    m_bSystemScreenRequest = 0;
    OpenSystemScreen();
    return true;
}

// The backlog was asked for: the voices stop while it is open.
bool CGameMain::ServeBacklogRequest() {
    if (!m_bBacklogRequest) return false;
    StopVoices();
    m_bBacklogRequest = 0;
    if (IsMessageWindowEnabled() && m_pSystem->GetHistory()) m_pSystem->GetHistory()->Open(this, this);
    return true;
}

// The hidden message window comes back with a click; until then the frame
// does nothing else.
void CGameMain::BringBackWindowOnClick(const GameState& state) {
    if (m_bAdvanceRequest || m_bBarRequest) {
        m_bAdvanceRequest = m_bBarRequest = 0;
        m_Work[2].Create(kScreenWidth, kScreenHeight, DDSCAPS_SYSTEMMEMORY);
        m_Work[2].Blt(0, 0, kScreenWidth, kScreenHeight, &m_Page[0], 0, 0, 0);
        DrawWindows(&m_Work[2], state);
        CrossFade(kWindowFadeMs, &m_Page[0], &m_Work[2], &m_Frame, 1, 4);
        SetMessageWindowEnabled(1);
    }
}

// A click: a button of the bar is pressed; otherwise the typing ends,
// the page turns or a choice is taken.
bool CGameMain::ServeClick(GameState& state) {
    if (!m_bAdvanceRequest) return false;
    m_bAdvanceRequest = 0;
    if (!m_bSkipping && ClickOnBar(state)) return true;
    if (!state.nInputLock) {
        if (m_bPageWait) {
            if (m_nRevealState > 0) {
                m_nRevealState = 0;
            } else {
                m_bPageWait = 0;
                StopVoices();
            }
        }
        if (!m_bPageWait && TakeChoice(state)) return true;
    }
    return false;
}

// A click away from the buttons closes the open bar; one on a button presses
// it where the bar is shown and auto mode is off. True when the bar took it.
bool CGameMain::ClickOnBar(const GameState& state) {
    const int button = HitTestButtons();
    if (button == 0 && m_bBarOpen) {
        m_bBarOpen = 0;
        m_nRedrawRequest = 1;
        return true;
    }
    if (button != 0 && Settings().nButtonBar == 1 && state.nSystemIcons == 1 && !Settings().nAutoMode) {
        PressButton(button);
        return true;
    }
    return false;
}

// The button bar opens or closes (never while skipping).
bool CGameMain::ServeBarRequest() {
    if (!m_bBarRequest) return false;
    m_bBarRequest = 0;
    if (m_bSkipping) return true;
    if (!m_bBarOpen) StopVoices();
    m_bBarOpen = m_bBarOpen ? 0 : 1;
    m_nRedrawRequest = 1;
    return true;
}

// The choice under the mouse is highlighted (none while the bar is open).
void CGameMain::HighlightChoiceUnderMouse(GameState& state) {
    ServeChoiceMove(state);
    const auto [x, y] = g_Mouse.GetPosition();
    RECT rect{};
    const int row = m_bBarOpen ? -1 : m_Select.HitTest(x, y, &rect, state);
    if (row != m_nHoverChoice) {
        m_nHoverChoice = row;
        m_nRedrawRequest = 1;
    }
    // The choices window stands in one place whatever window is current,
    // and the hit test gives the row in screen points: the highlight goes
    // where the row is. Added to the frame's place (429 rows down for the
    // usual frame) it would leave the screen.
    LayerRecord& choices = state.windowLayers[kChoicesLayer];
    choices.nShown = row != -1 ? 1 : 0;
    choices.nX = rect.left;
    choices.nY = rect.top;
}

// The place under the mouse is raised.
void CGameMain::RaisePlaceUnderMouse(GameState& state) {
    const auto [x, y] = g_Mouse.GetPosition();
    int32_t hovered = -1;
    for (int i = 0; i < kPlaces; ++i) {
        if (!state.places[i].bUsed) continue;
        const int32_t px = kPlacePos[i][0], py = kPlacePos[i][1];
        const bool inside = x >= px && x < px + kPlaceWidth && y >= py && y < py + kPlaceHeight;
        state.current.layers[i + 1].nPriority = inside ? 100 : -1;
        if (inside) hovered = i;
    }
    if (hovered != state.nHoveredPlace) {
        state.nHoveredPlace = hovered;
        ComposePage(&m_Page[0], state.current);
    }
}

// The page is being typed out.
void CGameMain::TypePage() {
    if (UpdateTextReveal(m_Reveal, 0) == 1) m_nRevealState = 0;
    m_bWindowsDirty = 1;
}

// Auto mode waits on a page only while no timed wait and no choice holds it.
bool CGameMain::AutoMayWait(const GameState& state) {
    return Settings().nAutoMode && !m_TimedWait.nActive && state.nSelectionMode == 0;
}

// The page is drawn whole once typed; skipping turns it at once, and
// auto mode starts its wait unless a voice still plays.
void CGameMain::ShowTypedPage(const GameState& state, CDirectDrawSurface* area) {
    const bool autoMayWait = AutoMayWait(state);
    const SystemSettings& s = Settings();
    const int32_t w = CurrentWindow(state);
    ClearAndDrawMessagePage(area, state.pages[w], 0, 0, state.nSelectionMode == 1 ? 0 : 1);
    m_nRedrawRequest = 1;
    if (m_bSkipping) m_bAdvanceRequest = 1;
    if (autoMayWait && (s.nVoiceMuted || !AnyVoicePlaying())) StartTimer(m_AutoWait, Steps(s.nAutoWait + 1LL, 500));
    m_nRevealState = -1;
}

// Auto mode waits after the voice (at once for a looping one).
void CGameMain::StartAutoWaitAfterVoice(const GameState& state) {
    if (!m_AutoWait.nActive && AutoMayWait(state)) {
        bool looping = false;
        for (int i = kFirstVoiceChannel; i <= kLastVoiceChannel; ++i)
            looping = looping || m_pSystem->GetSoundChannel(i)->GetLoop() != 0;
        if (looping || !AnyVoicePlaying()) StartTimer(m_AutoWait, Steps(Settings().nAutoWaitVoice, 500));
    }
}
