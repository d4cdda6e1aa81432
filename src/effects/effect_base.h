// The shape every transition and screen effect shares: a task that draws one
// step per frame, a message target through which the player skips it, and the
// wait link that wakes whoever waits for it when it ends.
#pragma once

#include <cstdint>

#include "platform/app/message_target.h"
#include "platform/app/task.h"

class CArchive;
class CDirectDrawSurface;

// The screen the effects are built for.
constexpr int kEffectScreenWidth = 800;
constexpr int kEffectScreenHeight = 600;

class CEffectBase : public CTask, public CMessageTarget {
public:
    CEffectBase();
    ~CEffectBase() override;

    // While skippable, an Enter key release or a button release asks the
    // next frame to end the effect. Never consumes the message.
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Lists the target and the task and opens the wait link.
    void StartTask();
    // The start of an effect that has nothing to draw (a zero count, equal
    // end points, no memory): it is listed all the same and runs its own
    // finish in its next frame, so a waiter is woken after Start returns.
    void StartNothing();
    // Wakes the waiter when asked to, unlists the effect, closes the wait
    // link and clears the application's effect-running flag.
    void Finish();

    void SetSkippable(int value) { m_bSkippable = value; }
    int IsSkippable() const { return m_bSkippable; }
    void SetNotify(int value) { m_bNotify = value; }
    int GetNotify() const { return m_bNotify; }
    int IsSkipRequested() const { return m_bSkipRequest; }

    // The application's effect-running flag; nothing without a game application.
    static void SetEffectRunning(int value);
    static int IsEffectRunning();
    // The game's picture archive, which masks and patterns are read from.
    static CArchive* PictureArchive();
    // A plain copy of the screen-sized picture onto the target at (0, 0).
    static void CopyScreen(CDirectDrawSurface* target, CDirectDrawSurface* source);

    CTaskWaitLink m_WaitLink;
    int32_t m_bSkipRequest;
    int32_t m_bSkippable;
    int32_t m_bNotify;
    // Set by StartNothing, cleared by StartTask.
    int32_t m_bNothingToRun;

protected:
    // Sets the skip request when the message is one that skips; true then.
    bool RequestSkipOn(UINT message, WPARAM wParam);
    // The first step of every frame: clears a signalled wait; true while the
    // effect is still blocked (idle or finished).
    bool FrameBlocked() { return m_WaitLink.CheckBlocked(); }
    // True once when a skip was requested.
    bool TakeSkipRequest() {
        if (m_bSkipRequest != 1) return false;
        m_bSkipRequest = 0;
        return true;
    }
    // True once for an effect started by StartNothing.
    bool TakeNothingToRun() {
        if (m_bNothingToRun != 1) return false;
        m_bNothingToRun = 0;
        return true;
    }
    // The opening of every effect's frame: true, and nothing drawn, while the
    // effect is blocked, or when a skip was requested, which ends the effect
    // through finish (the effect's own end, or the base's where a skip must
    // not show the last step).
    template <class Finish>
    bool FrameBlockedOrSkipped(Finish finish) {
        if (FrameBlocked()) return true;
        if (!TakeSkipRequest()) return false;
        finish();
        return true;
    }
    // The same, where a start that had nothing to draw also ends the effect
    // through finish in its first frame.
    template <class Finish>
    bool FrameBlockedSkippedOrEmpty(Finish finish) {
        if (FrameBlocked()) return true;
        if (!TakeSkipRequest() && !TakeNothingToRun()) return false;
        finish();
        return true;
    }
};
