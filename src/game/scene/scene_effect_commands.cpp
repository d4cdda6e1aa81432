// The scene's commands that hand the screen to another task and wait for it:
// "UpDate" with its named transitions, "Effect" over the composed scene,
// "MoviePlay", "Date" and the training window; and the weather commands,
// which start and tune rain, snow and leaves without a wait.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "effects/effects.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "game/script/script_text.h"
#include "host/codec/media_libraries.h"
#include "host/movie/movie.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "screens/training_command_window.h"
#include "sound/movie_players.h"
#include "text/mes_win_draw.h"

namespace {

bool IsWord(std::string_view text, const char* word) { return EqualsWord(text, word); }

// The weekday of the two months the story plays in; 0 for the others.
int32_t Weekday(int32_t month, int32_t day) {
    // With month 8, day 1 gives 0 and day 9 gives 1. The second remainder brings a negative one
    // back into 0 to 6: day 0 leaves -1 after the first and ends as 6.
    if (month == 8) return (((day - 1) % 7) + 7) % 7;
    // Carries on from a month of 31 days: 8/31 gives 30 % 7 = 2, and 9/1 gives (1 + 2) % 7 = 3.
    if (month == 9) return (((day + 2) % 7) + 7) % 7;
    return 0;
}

// The variable holds the date as month * 100 + day, so 825 becomes month 8 and day 25. A zero or
// negative value gives 0 for both, and Weekday then answers 0.
void DateFromVariable(CVariableTable& vars, int32_t* month, int32_t* day) {
    const int32_t v = vars.GetValue(u8"日付"_sj);
    *month = v > 0 ? v / 100 : 0;
    *day = v > 0 ? v % 100 : 0;
}

}  // namespace

// --- shared steps -----------------------------------------------------------

bool CGameMain::EffectsOff() { return Settings().nEffects == 0 || m_bSkipping; }

// Reads argument k as a length for an effect. The transitions keep their length at different
// positions, so each caller passes its own index.
uint32_t CGameMain::EffectDuration(int32_t k) {
    // A missing argument reads as -1: as 0 it cannot last for days.
    const uint32_t value = static_cast<uint32_t>(std::max(Num(k), 0));
    // Setting 2 halves the value: 1000 becomes 500, and an odd value is rounded down. Setting 0
    // does not get this far in CmdUpDate or CmdEffect, which ask EffectsOff first.
    return Settings().nEffects == 2 ? value / 2 : value;
}

// Makes the scene wait for an effect that has already been started. The effect's link is told who
// waits, then the scene's own link is blocked; while it is, WndProc drops the player's input. The
// scene state always becomes 1 here, so a caller that needs another one must set it afterwards, as
// CrossFade does.
void CGameMain::WaitOnEffect(CEffectBase* effect, int32_t skippable) {
    effect->m_WaitLink.SetWaiter(&m_WaitLink);
    effect->SetSkippable(skippable);
    m_WaitLink.SetBlocked(1);
    m_nSceneState = 1;
}

// Starts a fade and waits on it. The parameters run from, to, target, while the effect takes the
// target first. If one of the three surfaces is null nothing starts and the scene is not blocked.
// A negative sceneState means the scene keeps the state it had.
void CGameMain::CrossFade(uint32_t ms, CDirectDrawSurface* from, CDirectDrawSurface* to, CDirectDrawSurface* target,
                          int32_t skippable, int32_t sceneState) {
    if (!target || !from || !to) return;
    CCrossEffect* fade = GetGameApp()->GetCrossEffect();
    fade->Start(ms, target, from, to, 1, nullptr);
    // Saved before the wait, because WaitOnEffect overwrites the scene state with 1.
    const int32_t state = m_nSceneState;
    WaitOnEffect(fade, skippable);
    m_nSceneState = sceneState >= 0 ? sceneState : state;
}

// The counterpart of WaitOnEffect for a task that is not an effect. The task must be started or
// opened before this call, since the task list is checked first. A negative sceneState leaves the
// state as it is; false means that no wait was set up.
bool CGameMain::WaitOnTask(CTask* task, CTaskWaitLink& link, int32_t sceneState) {
    // A task that did not list itself would never wake the scene.
    if (!TaskList()->HasTask(task)) return false;
    link.SetWaiter(&m_WaitLink);
    m_WaitLink.SetBlocked(1);
    if (sceneState >= 0) m_nSceneState = sceneState;
    return true;
}

// Puts a picture into layer 0 at once, without a transition. Page 0 is composed from the current
// layers and page 1 from those shown until now, so the two pages hold the new and the old picture.
void CGameMain::ShowAsBackground(std::string_view file) {
    GameState* statePtr = LiveState();
    if (!statePtr) return;
    GameState& state = *statePtr;
    SetLayerImage(state.current.layers[0], file, m_pPictures);
    SortLayers(state.current);
    ComposePage(&m_Page[0], state.current);
    ComposePage(&m_Page[1], state.shown);
    // Moves the references from the old shown layers to the current ones. Within a layer the new
    // slot is added before the old one is released, so a picture that stays in its layer keeps at
    // least one reference throughout. Slot -1 means no picture.
    for (int i = 0; i < kSceneLayers; ++i) {
        if (state.current.layers[i].nSlot != -1) m_Slots.AddRef(state.current.layers[i].nSlot);
        if (state.shown.layers[i].nSlot != -1) m_Slots.Release(state.shown.layers[i].nSlot);
    }
    // Only after the loop: it still needs the old shown slots to release them.
    state.shown = state.current;
}

// --- "UpDate" ---------------------------------------------------------------

void CGameMain::FinishInstantChange(GameState& state, std::string_view name) {
    // A scroll that does not run still has to leave the view where it would have ended, which is
    // at arguments 3 and 4.
    if (IsWord(name, "Scroll") || IsWord(name, "Scroll2")) {
        state.shown.nViewX = Num(3);
        state.shown.nViewY = Num(4);
    }
    m_Frame.Blt(0, 0, kScreenWidth, kScreenHeight, &m_Page[1], 0, 0, 0);
    // CmdUpDate raised this flag before it knew whether a transition would run. None was started,
    // so it is lowered here.
    GetGameApp()->SetEffectRunning(0);
}

// Builds the surface a scroll moves over, as large as the shown background or, without one, as the
// screen. It leaves the shown view at 0, 0, so both callers must set the end position and compose
// page 0 again afterwards.
void CGameMain::PrepareScroll(GameState& state) {
    int w = kScreenWidth, h = kScreenHeight;
    if (CDirectDrawSurface* bg = DrawablePicture(state.shown.layers[0].nSlot)) {
        w = bg->GetWidth();
        h = bg->GetHeight();
    }
    m_ScrollSurface.Free();
    m_ScrollSurface.Create(w, h, DDSCAPS_SYSTEMMEMORY);
    ComposePage(&m_Page[0], state.shown);
    // The view is zeroed for the large surface only, so that the scroll's coordinates can be used
    // directly as source positions in it. Page 0 was composed just before, while the old view
    // still stood.
    state.shown.nViewX = 0;
    state.shown.nViewY = 0;
    ComposePage(&m_ScrollSurface, state.shown);
}

// Makes the current layers the shown ones, then either starts the named transition between the two
// pages or finishes at once.
int CGameMain::CmdUpDate(GameState& state) {
    GetGameApp()->SetEffectRunning(1);
    // Page 0 still holds the old picture here. It has to be saved to page 1 before the next line
    // composes over it, because the transitions blend from page 1 to page 0.
    m_Page[1].Blt(0, 0, kScreenWidth, kScreenHeight, &m_Page[0], 0, 0, 0);
    ComposePage(&m_Page[0], state.current);
    // The references follow the layers as in ShowAsBackground, and again before shown is
    // overwritten.
    for (int i = 0; i < kSceneLayers; ++i) {
        if (state.current.layers[i].nSlot != -1) m_Slots.AddRef(state.current.layers[i].nSlot);
        if (state.shown.layers[i].nSlot != -1) m_Slots.Release(state.shown.layers[i].nSlot);
    }
    state.shown = state.current;
    const std::string name = Arg(0);
    if (IsWord(name, "Scroll")) m_Frame.Blt(0, 0, kScreenWidth, kScreenHeight, &m_Page[0], 0, 0, 0);
    // The order of the tests matters: StartTransition is called last, and only when a transition
    // is wanted and allowed. Its false result, for an unknown name or a flip book that did not
    // start, leads to the instant change too.
    if (name.empty() || IsWord(name, "Normal") || EffectsOff() || !StartTransition(state, name))
        FinishInstantChange(state, name);
    return 1;
}

// Starts the transition called name and blocks the scene on it. Most branches only start their
// effect and leave it in the variable effect, and the common wait at the end serves them.
// InstantChange, Scroll and Scroll2 set up their own wait and return early. False means that
// nothing was started and the scene is not blocked.
bool CGameMain::StartTransition(GameState& state, std::string_view name) {
    CGameApp* app = GetGameApp();
    CDirectDrawSurface* back = GetBackBuffer();
    CDirectDrawSurface* oldPage = &m_Page[1];
    CDirectDrawSurface* newPage = &m_Page[0];
    CEffectBase* effect = nullptr;
    if (IsWord(name, "Cross")) {
        app->GetCrossEffect()->Start(EffectDuration(1), back, oldPage, newPage, 1, nullptr);
        effect = app->GetCrossEffect();
    } else if (IsWord(name, "Cross2")) {
        // Takes no old page, unlike Cross; Zoom, ZoomR and Pattern are also started with the new
        // page alone.
        app->GetCross2Effect()->Start(EffectDuration(1), back, newPage, 1, nullptr);
        effect = app->GetCross2Effect();
    } else if (IsWord(name, "Waip") || IsWord(name, "Blind")) {
        // Both names run the same effect and differ in one flag. Only "x" selects direction 0;
        // another word, or none, selects 1.
        app->GetBlindEffect()->Start(EffectDuration(2), IsWord(Arg(1), "x") ? 0 : 1, IsWord(name, "Waip") ? 1 : 0,
                                     back, oldPage, newPage, 1);
        effect = app->GetBlindEffect();
    } else if (IsWord(name, "Circle")) {
        app->GetCircleEffect()->Start(EffectDuration(2), IsWord(Arg(1), "Inside") ? 0 : 1, back, oldPage, newPage,
                                      1);
        effect = app->GetCircleEffect();
    } else if (IsWord(name, "Zoom")) {
        app->GetZoomEffect()->Start(EffectDuration(3), static_cast<float>(Num(1)), static_cast<float>(Num(2)), back,
                                    newPage, 1);
        effect = app->GetZoomEffect();
    } else if (IsWord(name, "ZoomR")) {
        app->GetZoomREffect()->Start(EffectDuration(3), static_cast<float>(Num(1)), static_cast<float>(Num(2)),
                                     back, newPage, 1);
        effect = app->GetZoomREffect();
    } else if (IsWord(name, "Raster")) {
        app->GetRasterEffect()->Start(EffectDuration(1), back, oldPage, newPage, 2, 1);
        effect = app->GetRasterEffect();
    } else if (IsWord(name, "Whirl")) {
        app->GetWhirlEffect()->Start(EffectDuration(1), back, oldPage, newPage, 1);
        effect = app->GetWhirlEffect();
    } else if (IsWord(name, "Water")) {
        app->GetWaterEffect()->Start(EffectDuration(1), back, oldPage, newPage, 3, 1);
        effect = app->GetWaterEffect();
    } else if (IsWord(name, "AlphaC")) {
        app->GetAlphaCEffect()->Start(EffectDuration(5), Arg(1), static_cast<float>(Num(2)),
                                      static_cast<float>(Num(3)), back, oldPage, newPage,
                                      IsWord(Arg(4), "ON") ? 1 : 0, 1);
        effect = app->GetAlphaCEffect();
    } else if (IsWord(name, "NoiseC")) {
        app->GetNoiseCEffect()->Start(EffectDuration(1), back, oldPage, newPage, 1, nullptr);
        effect = app->GetNoiseCEffect();
    } else if (IsWord(name, "ImageCross")) {
        app->GetImageCrossEffect()->Start(EffectDuration(1), Arg(2), back, oldPage, newPage, 1);
        effect = app->GetImageCrossEffect();
    } else if (IsWord(name, "ImageCross2")) {
        const std::string& word = Arg(3);
        // Any word but the three tested gives side 0, a missing one included.
        const int side = IsWord(word, "right") ? 2 : IsWord(word, "top") ? 1 : IsWord(word, "bottom") ? 3 : 0;
        app->GetImageCross2Effect()->Start(EffectDuration(1), Arg(2), back, oldPage, newPage, side, 1);
        effect = app->GetImageCross2Effect();
    } else if (IsWord(name, "Pattern")) {
        app->GetPatternEffect()->Start(EffectDuration(1), Arg(2), static_cast<uint32_t>(Num(3)), Num(4), Num(5),
                                       back, newPage, 1);
        effect = app->GetPatternEffect();
    } else if (IsWord(name, "InstantChange")) {
        // This is a count and not a time, but it goes through EffectDuration as well: at setting
        // 2, 10 repeats become 5, and a missing argument gives 0.
        const int32_t repeats = static_cast<int32_t>(EffectDuration(2));
        CInstantChangeEffect* book = app->GetInstantChangeEffect();
        // Leaves before the wait is set up, so CmdUpDate can still fall back to the instant
        // change.
        if (!book->Start(back, Arg(1), repeats)) return false;
        WaitOnEffect(book, 1);
        m_bFlipBookWait = 1;
        return true;
    } else if (IsWord(name, "Scroll")) {
        PrepareScroll(state);
        // PrepareScroll left the view at 0, 0. It is set to the end of the scroll and page 0 is
        // composed again, so the page already holds the picture the scroll arrives at.
        state.shown.nViewX = Num(3);
        state.shown.nViewY = Num(4);
        ComposePage(&m_Page[0], state.shown);
        CScrollEffect* scroll = app->GetScrollEffect();
        // Runs from arguments 1 and 2 to arguments 3 and 4, with the length in argument 5.
        scroll->Start(EffectDuration(5), Num(1), Num(2), Num(3), Num(4), back, &m_ScrollSurface, 1);
        WaitOnEffect(scroll, 1);
        // The starting position goes to the frame and the back buffer at once, without waiting for
        // the effect's first step.
        m_Frame.Blt(0, 0, kScreenWidth, kScreenHeight, &m_ScrollSurface, Num(1), Num(2), 0);
        if (back) back->Blt(0, 0, kScreenWidth, kScreenHeight, &m_ScrollSurface, Num(1), Num(2), 0);
        // The copy above covered the whole back buffer, so the message window task gets its turn
        // directly after it.
        if (CMesWinDraw* windows = MessageWindowTask()) windows->EventProc();
        return true;
    } else if (IsWord(name, "Scroll2")) {
        PrepareScroll(state);
        const int32_t x1 = Num(3), y1 = Num(4), slot = Num(6), dx = Num(7), dy = Num(8);
        CDirectDrawSurface* overlay = nullptr;
        // A bad slot costs only the overlay: the scroll itself still runs, with a null overlay.
        if (slot < 0 || slot >= kCharacterSlots) {
            g_ErrorLog.Printf("Scroll2: character slot %d refused", slot);
        } else {
            // Layer 0 is the background, so character slot 0 is layer 1.
            LayerRecord& current = state.current.layers[slot + 1];
            LayerRecord& shown = state.shown.layers[slot + 1];
            const std::string& file = Arg(9);
            // CmdUpDate has already copied current to shown, so a picture set now must go into
            // both records, or the two would differ. If either load fails, the overlay stays null
            // and neither position is set.
            if (SetLayerImage(current, file, m_pPictures) && SetLayerImage(shown, file, m_pPictures)) {
                // The sum is made in 64 bits and clamped, because script values can overflow 32:
                // 2147483647 + 10 stays at 2147483647.
                const int32_t x = static_cast<int32_t>(std::clamp<int64_t>(int64_t{x1} + dx, INT32_MIN, INT32_MAX));
                const int32_t y = static_cast<int32_t>(std::clamp<int64_t>(int64_t{y1} + dy, INT32_MIN, INT32_MAX));
                SetLayerPos(current, x, y);
                SetLayerPos(shown, x, y);
                overlay = DrawablePicture(current.nSlot);
            }
        }
        // The scroll surface was composed before the overlay's layer changed, so the new picture
        // is not in it and is handed to the effect separately. Page 0 is composed only now and
        // therefore takes in the changed layer at the end position.
        state.shown.nViewX = x1;
        state.shown.nViewY = y1;
        ComposePage(&m_Page[0], state.shown);
        CScroll2Effect* scroll = app->GetScroll2Effect();
        scroll->Start(EffectDuration(5), Num(1), Num(2), x1, y1, back, &m_ScrollSurface, 1, dx, dy, overlay);
        WaitOnEffect(scroll, 1);
        return true;
    }
    // No branch matched the name.
    if (!effect) return false;
    WaitOnEffect(effect, 1);
    return true;
}

// --- "Effect" ---------------------------------------------------------------

int CGameMain::CmdEffect(GameState& state) {
    // Composes the current layers into a work surface and shows them before asking whether effects
    // are on, so the picture appears even when no effect follows. Neither the pages nor the shown
    // layers change here; that is left to "UpDate".
    CDirectDrawSurface* back = GetBackBuffer();
    CDirectDrawSurface* work = &m_Work[0];
    ComposePage(work, state.current);
    if (back) back->Blt(0, 0, kScreenWidth, kScreenHeight, work, 0, 0, 0);
    if (EffectsOff()) return 1;
    CGameApp* app = GetGameApp();
    const std::string& kind = Arg(0);
    CEffectBase* effect = nullptr;
    if (IsWord(kind, "Water")) {
        app->GetWaterEffect()->StartEffect(EffectDuration(2), Num(1), back, work, 1);
        effect = app->GetWaterEffect();
    } else if (IsWord(kind, "Rotate")) {
        app->GetRotateEffect()->Start(EffectDuration(2), IsWord(Arg(1), "WatchR") ? 1 : 0, back, work, 1);
        effect = app->GetRotateEffect();
    } else if (IsWord(kind, "Shake")) {
        // "X" gives 0, "Y" gives 1, and everything else, a missing word included, gives 2.
        const int mode = IsWord(Arg(1), "X") ? 0 : IsWord(Arg(1), "Y") ? 1 : 2;
        // Shake takes a signed length, so the unsigned one is capped before the cast.
        app->GetShakeEffect()->Start(mode, static_cast<int>(std::min<uint32_t>(EffectDuration(2), INT32_MAX)), back,
                                     work, 1);
        effect = app->GetShakeEffect();
    } else if (IsWord(kind, "Blur")) {
        app->GetBlurEffect()->Start(EffectDuration(5), static_cast<float>(Num(2)), static_cast<float>(Num(3)), back,
                                    work, Num(4), IsWord(Arg(1), "ON") ? 1 : 0, 1);
        effect = app->GetBlurEffect();
    } else if (IsWord(kind, "Blur2")) {
        app->GetBlur2Effect()->Start(EffectDuration(3), back, work, IsWord(Arg(1), "x") ? 0 : 1, Num(2), 1);
        effect = app->GetBlur2Effect();
    }
    // With an unknown kind the composed picture stays up and the scene does not wait.
    if (effect) WaitOnEffect(effect, 1);
    return 1;
}

// --- weather ----------------------------------------------------------------

namespace {

// True means the name was refused and logged; 31 bytes is the longest that passes. Both callers
// ask before they touch the saved record, so a refused name leaves the earlier one standing.
bool RefuseWeatherName(const char* command, std::string_view name) {
    if (name.size() < 32) return false;
    g_ErrorLog.Printf("%s: picture name of %zu bytes refused", command, name.size());
    return true;
}

}  // namespace

// Sets the mask that the rain, snow and leaves commands hand to their effects, and keeps its name
// in the state.
int CGameMain::CmdWeatherMask(GameState& state) {
    const std::string& name = Arg(0);
    if (RefuseWeatherName("WeatherMask", name)) return 1;
    // The whole field is cleared first, so a shorter name leaves no tail of a longer one behind,
    // and "OFF" leaves it empty.
    std::memset(state.szWeatherMask, 0, sizeof state.szWeatherMask);
    CAlphaPlane* plane = m_WeatherMask.GetAlphaPlane();
    // Whatever the picture does not cover stays unmasked, as a restored game
    // rebuilds it from the name.
    plane->FillIfCreated(0);
    if (!IsWord(name, "OFF")) {
        CopyToField(state.szWeatherMask, name);
        LoadMaskPlane(plane, name);
    }
    m_nRedrawRequest = 1;
    return 1;
}

// The weather commands share one pattern: bind the effects if the pointer is still null, write the
// script's wish to the saved state, and pass it to the effect if there is one. The pointer is
// tested again after BindWeather, and the state is written even when it is still null.
int CGameMain::CmdRain(GameState& state) {
    if (!m_pRain) BindWeather();
    if (IsWord(Arg(0), "ON")) {
        if (m_pRain) m_pRain->Start(120, GetBackBuffer(), m_WeatherMask.GetAlphaPlane(), 0.0f);
        // Any word but "ON" stops the rain, a missing one included.
        state.rain.nOn = 1;
    } else {
        if (m_pRain) m_pRain->Stop();
        state.rain.nOn = 0;
    }
    m_nRedrawRequest = 1;
    return 1;
}

// Only the count changes; whether the rain is on is left to "Rain". The snow and leaf counts work
// the same way.
int CGameMain::CmdRainPow(GameState& state) {
    if (!m_pRain) BindWeather();
    state.rain.nCount = Num(0);
    if (m_pRain) m_pRain->SetCount(state.rain.nCount);
    return 1;
}

int CGameMain::CmdSnow(GameState& state) {
    if (!m_pSnow) BindWeather();
    if (IsWord(Arg(0), "ON")) {
        std::string name = Arg(1);
        if (name.empty()) name = "yuki.bmp";
        // Asked before the record, the effect or the redraw request is touched, so a refusal
        // leaves the running snow as it was. The default name is short enough to pass.
        if (RefuseWeatherName("Snow", name)) return 1;
        // Cleared as in CmdWeatherMask, against the tail of an earlier name.
        std::memset(state.snow.szPicture, 0, sizeof state.snow.szPicture);
        CopyToField(state.snow.szPicture, name);
        if (m_pSnow) m_pSnow->Start(120, GetBackBuffer(), name, m_WeatherMask.GetAlphaPlane(), 0.0f);
        state.snow.nOn = 1;
    } else {
        if (m_pSnow) m_pSnow->Stop();
        state.snow.nOn = 0;
    }
    m_nRedrawRequest = 1;
    return 1;
}

int CGameMain::CmdSnowPow(GameState& state) {
    if (!m_pSnow) BindWeather();
    state.snow.nCount = Num(0);
    if (m_pSnow) m_pSnow->SetCount(state.snow.nCount);
    return 1;
}

// Passes the number on as an update interval, not as a speed.
int CGameMain::CmdSnowSpeed(GameState& state) {
    if (!m_pSnow) BindWeather();
    state.snow.nUpdateInterval = Num(0);
    if (m_pSnow) m_pSnow->SetUpdateInterval(state.snow.nUpdateInterval);
    return 1;
}

// One camera serves all three kinds of weather, so the same three numbers go into each record,
// also for weather that is off. The records keep the integers; the effects get floats.
int CGameMain::CmdCameraPosition(GameState& state) {
    if (!m_pRain) BindWeather();
    const int32_t v[3] = {Num(0), Num(1), Num(2)};
    for (WeatherRecord* r : {&state.rain, &state.snow, &state.leaves}) std::memcpy(r->nCamera, v, sizeof v);
    const float x = static_cast<float>(v[0]), y = static_cast<float>(v[1]), z = static_cast<float>(v[2]);
    if (m_pRain) m_pRain->SetCameraPosition(x, y, z);
    if (m_pSnow) m_pSnow->SetCameraPosition(x, y, z);
    if (m_pLeaves) m_pLeaves->SetCameraPosition(x, y, z);
    return 1;
}

// Works like the position, but the effects take these values as integers.
int CGameMain::CmdCameraDirection(GameState& state) {
    if (!m_pRain) BindWeather();
    const int32_t v[3] = {Num(0), Num(1), Num(2)};
    for (WeatherRecord* r : {&state.rain, &state.snow, &state.leaves}) std::memcpy(r->nDirection, v, sizeof v);
    if (m_pRain) m_pRain->SetCameraDirection(v[0], v[1], v[2]);
    if (m_pSnow) m_pSnow->SetCameraDirection(v[0], v[1], v[2]);
    if (m_pLeaves) m_pLeaves->SetCameraDirection(v[0], v[1], v[2]);
    return 1;
}

// All three records take the wind, while only snow and leaves are handed it.
int CGameMain::CmdWindDirection(GameState& state) {
    if (!m_pSnow) BindWeather();
    const int32_t v[3] = {Num(0), Num(1), Num(2)};
    for (WeatherRecord* r : {&state.rain, &state.snow, &state.leaves}) std::memcpy(r->nWind, v, sizeof v);
    const float x = static_cast<float>(v[0]), y = static_cast<float>(v[1]), z = static_cast<float>(v[2]);
    if (m_pSnow) m_pSnow->SetWindDirection(x, y, z);
    if (m_pLeaves) m_pLeaves->SetWindDirection(x, y, z);
    return 1;
}

int CGameMain::CmdLeaf(GameState& state) {
    if (!m_pLeaves) BindWeather();
    if (IsWord(Arg(0), "ON")) {
        int32_t kind = Num(2);
        // Only kinds 0 to 2 are accepted. A missing argument, which reads as -1, is logged and
        // becomes 0 as well.
        if (kind < 0 || kind > 2) {
            g_ErrorLog.Printf("Leaf: kind %d taken as 0", kind);
            kind = 0;
        }
        if (m_pLeaves)
            m_pLeaves->Start(120, GetBackBuffer(), kind, m_WeatherMask.GetAlphaPlane(), static_cast<float>(Num(1)));
        state.leaves.nOn = 1;
    } else {
        if (m_pLeaves) m_pLeaves->Stop();
        state.leaves.nOn = 0;
    }
    m_nRedrawRequest = 1;
    return 1;
}

int CGameMain::CmdLeafPow(GameState& state) {
    if (!m_pLeaves) BindWeather();
    state.leaves.nCount = Num(0);
    if (m_pLeaves) m_pLeaves->SetCount(state.leaves.nCount);
    return 1;
}

// --- movies, the date card, the training window ------------------------------

int CGameMain::CmdMoviePlay(GameState&) {
    // Automatic advance and skipping end before the movie takes the screen.
    StopAutoOrSkip();
    CGameApp* app = GetGameApp();
    const std::string folder = app->GetInstallFolder() + "Movie\\";
    const std::string path = folder + Arg(0);
    CDirectDrawSurface* back = GetBackBuffer();
    // Chooses the player: DirectShow when there is a back buffer with a format other than the GDI
    // one, MCI otherwise.
    const bool dxShow = back && back->GetPixelFormat() != kPixelFormatGdi;
    // Set before the name check and the opening, so that what the media code reports during either
    // reaches the error log.
    host::SetMediaLogSink([](std::string_view line) { g_ErrorLog.Write(std::string(line)); });
    // A script's name reaches only a movie of the install: nothing outside
    // its folder, nothing that would make the game wait on it.
    std::string why;
    if (!host::MovieNameInFolder(folder, Arg(0), why)) {
        g_ErrorLog.Printf("MoviePlay: %s refused: %s", Arg(0).c_str(), why.c_str());
        // The caption tells which of the two players would have been used. The command returns
        // without a wait.
        host::MessageBox(GetAppWindow(), u8"ムービーファイルが見当たりません。"_sj, dxShow ? "ERROR" : "ERROR.Mci",
                         MB_ICONERROR);
        return 1;
    }
    int opened = 0;
    if (dxShow) {
        CDxShowMovie* movie = app->GetDxShowMovie();
        opened = movie->Open(path);
        // Only a result of 1 counts as opened. The wait is set up after Open, since WaitOnTask
        // looks the movie up in the task list; with any other result the scene is not blocked.
        if (opened == 1) {
            movie->SetSkippable(1);
            WaitOnTask(movie, movie->m_WaitLink, 0);
        }
    } else {
        CMciMovie* movie = app->GetMciMovie();
        opened = movie->Open(path);
        if (opened == 1) {
            movie->SetSkippable(1);
            WaitOnTask(movie, movie->m_WaitLink, 0);
        }
    }
    // Serves both players; the scene was not blocked in this case.
    if (opened != 1) g_ErrorLog.Printf("MoviePlay: %s could not be played", Arg(0).c_str());
    return 1;
}

int CGameMain::CmdDate(GameState&) {
    CDateDisplay* card = GetGameApp()->GetDateDisplay();
    int32_t month = 0, day = 0;
    DateFromVariable(m_pSystem->GetVariables(), &month, &day);
    // Started before the wait, because WaitOnTask refuses a task that is not in the list.
    card->Start();
    WaitOnTask(card, card->m_WaitLink, 1);
    card->SetDate(month, day, Weekday(month, day), IsWord(Arg(0), "W") ? 1 : 0);
    card->CaptureScreen(GetBackBuffer());
    return 1;
}

// Start and end of the day open the same window. The flag chooses its background, whether changes
// are shown, and where the old values come from.
int CGameMain::CmdPlayStart(GameState& state) { return OpenTrainingWindow(state, false); }
int CGameMain::CmdPlayEnd(GameState& state) { return OpenTrainingWindow(state, true); }

int CGameMain::OpenTrainingWindow(GameState&, bool endOfDay) {
    StopAutoOrSkipNoRedraw();
    CTrainingCommandWindow* window = GetGameApp()->GetTrainingCommandWindow();
    CVariableTable& vars = m_pSystem->GetVariables();
    window->Open();
    // With -1 the scene keeps its state, unlike for the movies and the date card.
    WaitOnTask(window, window->m_WaitLink, -1);
    int32_t month = 0, day = 0;
    DateFromVariable(vars, &month, &day);
    window->SetDate(month, day, Weekday(month, day));
    // At the end of the day the window stands over what is on the back buffer, at the start over
    // the composed page.
    window->SetBackground(endOfDay ? GetBackBuffer() : &m_Page[0]);
    window->SetShowChanges(endOfDay ? 1 : 0);

    const int32_t cid = vars.GetValue("SEL_CID");
    vars.SetValue("SEL_CID", cid);
    // Characters 0 to 2 have variables with the prefixes A_, B_ and C_, so 1 reads "B_...". For
    // any other number the value helper answers 0, which passes 0 for commands 1 to 10 and for the
    // character's new values.
    const bool letter = cid >= 0 && cid <= 2;
    const std::string prefix = letter ? std::string(1, static_cast<char>('A' + cid)) + "_" : std::string();
    auto value = [&](const std::string& name) { return letter ? vars.GetValue(prefix + name) : 0; };
    // There is no "02", so names and window positions part after the second entry: for character
    // 0, "A_01_CMD" sets command 2 and "A_03_CMD" sets command 3.
    static constexpr const char* kCommands[10] = {"00", "01", "03", "04", "05", "06", "07", "08", "09", "10"};
    window->SetCommandEnabled(0, 0);
    for (int i = 0; i < 10; ++i) window->SetCommandEnabled(i + 1, value(std::string(kCommands[i]) + "_CMD"));
    // The loop covers commands 1 to 10. Commands 0 and 11 are always off and 12 is always on,
    // whatever the variables say.
    window->SetCommandEnabled(11, 0);
    window->SetCommandEnabled(12, 1);

    const std::string names[6] = {u8"体力"_sj, u8"精神"_sj, u8"愛情"_sj, u8"肉欲"_sj, u8"忠誠"_sj, u8"技術"_sj};
    const std::string stamina = u8"M_体力"_sj;
    // The end of the day compares with the values kept in the FM_ and FH_ variables, which carry
    // no character prefix. At the start, the old values are read from the same variables as the
    // new ones below, so the two sets are equal.
    if (endOfDay) {
        window->SetOldValue(0, vars.GetValue(u8"FM_体力"_sj));
        for (int i = 0; i < 6; ++i) window->SetOldValue(i + 1, vars.GetValue("FH_" + names[i]));
    } else {
        window->SetOldValue(0, vars.GetValue(stamina));
        for (int i = 0; i < 6; ++i) window->SetOldValue(i + 1, value(names[i]));
    }
    // Position 0 is the M_ value, which belongs to no single character; 1 to 6 are the chosen
    // character's own, in the order of names.
    window->SetNewValue(0, vars.GetValue(stamina));
    for (int i = 0; i < 6; ++i) window->SetNewValue(i + 1, value(names[i]));
    return 1;
}
