/*
 * Runs the shared life of an effect: a start lists it as task and message target and opens the
 * wait link, window messages only set a request flag, and the finish closes the link again. The
 * flags are compared with exactly 1, so another nonzero value counts as off. Drawing and timing
 * stay with the derived classes.
 */
#include "effects/effect_base.h"

#include "game/game_app.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_surface.h"

CEffectBase::CEffectBase() : m_bSkipRequest(0), m_bSkippable(1), m_bNotify(0), m_bNothingToRun(0) {}

// The derived part is already gone here, so slot 0 must stop pointing at its frame method.
CEffectBase::~CEffectBase() { SetHandler(0, &CTask::EmptyProc); }

bool CEffectBase::RequestSkipOn(UINT message, WPARAM wParam) {
    if (m_WaitLink.IsBlocked() || m_bSkippable != 1) return false;
    if (!((message == WM_KEYUP && wParam == VK_RETURN) || message == WM_LBUTTONUP || message == WM_RBUTTONUP))
        return false;
    m_bSkipRequest = 1;
    return true;
}

LRESULT CEffectBase::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    RequestSkipOn(message, wParam);
    return 0;
}

void CEffectBase::StartTask() {
    CTOVApp* app = GetApp();
    app->GetWindow()->GetTargetList()->Register(this, 0);
    app->GetTaskList()->AddTask(this, kPriorityScene);
    m_WaitLink.SetBlocked(0);
    // A click left from an earlier run must not end this one.
    m_bSkipRequest = 0;
    m_bNothingToRun = 0;
}

void CEffectBase::StartNothing() {
    StartTask();
    // Set after StartTask, which clears it.
    m_bNothingToRun = 1;
    SetEffectRunning(1);
}

void CEffectBase::Finish() {
    if (m_bNotify == 1) m_WaitLink.Signal();
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
    SetEffectRunning(0);
}

void CEffectBase::SetEffectRunning(int value) { GetGameApp()->SetEffectRunning(value); }

int CEffectBase::IsEffectRunning() { return GetGameApp()->IsEffectRunning(); }

CArchive* CEffectBase::PictureArchive() { return GetGameApp()->GetPictureArchive(); }

void CEffectBase::CopyScreen(CDirectDrawSurface* target, CDirectDrawSurface* source) {
    if (target && source) target->Blt(0, 0, kEffectScreenWidth, kEffectScreenHeight, source, 0, 0, 0);
}
