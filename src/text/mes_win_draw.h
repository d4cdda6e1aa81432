// The message-window draw task: once a frame, after the scene and the
// weather and before the display task, it lays the message windows and the
// click-wait icon over the back buffer. Showing and hiding the windows goes
// through its enabled flag alone; once started it stays listed.
#pragma once

#include <cstdint>

#include "platform/app/task.h"

class CDirectDrawSurface;
struct GameState;

// What the task draws from: the in-game scene.
class CMessageWindowScene {
public:
    virtual ~CMessageWindowScene() = default;
    // 1 while the scene waits (for a transition or a screen effect).
    virtual int32_t GetState() const = 0;
    // The shown window layers in their order, with the buttons.
    virtual void DrawWindows(CDirectDrawSurface* target, const GameState& state) = 0;
    // Decides itself whether the icon is due and which frame it shows.
    virtual void DrawWaitIcon(CDirectDrawSurface* target, int x, int y) = 0;
};

class CMesWinDraw : public CTask {
public:
    static constexpr int kWaitIconX = 668;
    static constexpr int kWaitIconY = 553;

    CMesWinDraw();
    ~CMesWinDraw() override;

    // Adds the task to the application's list (a listed task stays where it
    // is) and enables it; the list's result.
    int Start();
    int StartIn(CTaskList& list);
    // Phase 0; also called directly when a scroll transition starts.
    int EventProc();

    // The scene, and the state whose window-display flag is read; without a
    // state the game system's live one. The back buffer defaults to the
    // application's.
    void Bind(CMessageWindowScene* scene, const GameState* state = nullptr);
    void SetBackBuffer(CDirectDrawSurface* back) { m_pBackBuffer = back; }

    int32_t IsEnabled() const { return m_bEnabled; }
    void SetEnabled(int32_t value) { m_bEnabled = value; }

    int32_t m_bEnabled;

private:
    CMessageWindowScene* m_pScene;
    const GameState* m_pState;
    CDirectDrawSurface* m_pBackBuffer;
};
