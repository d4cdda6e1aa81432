/*
 * Gives the full-screen screens their shared entry, exit, drawing and fade steps, all reached
 * through the application object. A screen joins the frame first and may then freeze what lies
 * behind it; on closing it leaves the frame and lifts the freeze. The wait link carries control
 * between tasks: it is blocked while its owner is closed or waits for a fade, and cleared on
 * joining.
 */
#include "screens/screen_common.h"

#include "effects/cross_effect.h"
#include "game/game_app.h"
#include "game/scene/game_main.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_surface.h"
#include "resources/main_menu.h"

namespace screens {

// The screens live in the game application and run only while it stands.
namespace {
CMessageTargetList* Targets() { return GetApp()->GetWindow()->GetTargetList(); }
}  // namespace

void JoinFrame(CTask* task, CMessageTarget* target, CTaskWaitLink& link, uint32_t priority) {
    Targets()->Register(target, 0);
    GetApp()->GetTaskList()->AddTask(task, priority);
    link.SetBlocked(0);
}

void LeaveFrame(CTask* task, CMessageTarget* target, CTaskWaitLink& link) {
    task->m_bKilled = 1;
    target->SetRemoved(1);
    // Stays set until the next JoinFrame, so a closed screen that tests its link ignores messages
    // in between.
    link.SetBlocked(1);
    link.Signal();
}

void FreezeBehind(CTask* task, CMessageTarget* target) {
    GetApp()->GetTaskList()->SetPausedRange(kPriorityScreen, kPriorityWeather, 1);
    Targets()->SetDisabledRange(kPriorityScene, kPriorityScene, 1);
    // The paused range starts at the screens' own priority, so the calling screen was just paused
    // with the rest and has to be released here.
    task->m_bPaused = 0;
    if (!target->m_bPermanent) target->SetDisabled(0);
}

void Unfreeze() {
    GetApp()->GetTaskList()->SetPausedRange(kPriorityScreen, kPriorityWeather, 0);
    Targets()->SetDisabledRange(kPriorityScene, kPriorityScene, 0);
}

void SetMenuCommands(int returnToTitle, int save, int load, int system) {
    CGameApp* app = GetGameApp();
    app->EnableMenuCommand(IDM_RETURN_TO_TITLE, returnToTitle);
    app->EnableMenuCommand(IDM_SAVE, save);
    app->EnableMenuCommand(IDM_LOAD, load);
    app->EnableMenuCommand(IDM_SYSTEM, system);
}

void SetMenuCommandsAfterScreen() {
    CGameApp* app = GetGameApp();
    if (app->GetGameMain()->IsActive()) {
        const int story = app->GetMenuMode() ? 0 : 1;
        SetMenuCommands(1, story, story, 1);
    } else {
        SetMenuCommands(0, 0, 1, 1);
    }
}

CDirectDrawSurface* BackBuffer() { return GetApp()->GetDraw()->GetBackBuffer(); }

void CopySurface(CDirectDrawSurface* target, CDirectDrawSurface* source) {
    if (!target || !source) return;
    target->Blt(0, 0, target->GetWidth(), target->GetHeight(), source, 0, 0, 0);
}

void EnsureScreenSurface(CDirectDrawSurface* surface) {
    if (surface->HasPixels() && surface->GetWidth() == kScreenWidth && surface->GetHeight() == kScreenHeight) return;
    CDirectDrawSurface loaded;
    // The old picture is parked in a temporary surface because Free drops it; a 640 x 480 one
    // comes back with black strips, 160 wide on the right and 120 high below.
    const bool had = surface->HasPixels();
    if (had) {
        loaded.Create(surface->GetWidth(), surface->GetHeight(), DDSCAPS_SYSTEMMEMORY);
        loaded.Blt(0, 0, surface->GetWidth(), surface->GetHeight(), surface, 0, 0, 0);
    }
    surface->Free();
    surface->Create(kScreenWidth, kScreenHeight, DDSCAPS_SYSTEMMEMORY);
    surface->FillRect(0, 0, kScreenWidth, kScreenHeight, 0, 0, 0);
    if (had) surface->Blt(0, 0, loaded.GetWidth(), loaded.GetHeight(), &loaded, 0, 0, 0);
}

void StartFade(CTaskWaitLink& waiter, uint32_t ms, CDirectDrawSurface* from, CDirectDrawSurface* to, int skippable) {
    CCrossEffect* fade = GetGameApp()->GetCrossEffect();
    fade->Start(ms, BackBuffer(), from, to, 1, nullptr);
    // Ties the waiter to the fade's link, so that the end of the fade can lift the block set
    // below.
    fade->m_WaitLink.SetWaiter(&waiter);
    fade->SetSkippable(skippable);
    waiter.SetBlocked(1);
}

// Reading clears the flag, so one click is reported once.
int TakeFadeClicked() {
    CCrossEffect* fade = GetGameApp()->GetCrossEffect();
    const int clicked = fade->IsClicked();
    fade->SetClicked(0);
    return clicked;
}

}  // namespace screens
