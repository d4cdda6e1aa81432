/*
 * Checks when the message window task draws, and in which order, by giving it a scene that records
 * calls instead of drawing. The task asks the scene for its state and the game state for the
 * script's switch, then passes its back buffer to the scene's draw calls. A second test starts the
 * task in a list and runs one that has no scene.
 */
#include "text/mes_win_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/data/game_state.h"
#include "platform/draw/direct_draw_surface.h"

namespace {

// Stands in for the real scene: state is what the task reads, calls keeps the order of what it
// asked for, target the surface it passed last.
class FakeScene : public CMessageWindowScene {
public:
    int32_t state = 0;
    std::vector<std::string> calls;
    CDirectDrawSurface* target = nullptr;

    int32_t GetState() const override { return state; }
    void DrawWindows(CDirectDrawSurface* t, const GameState&) override {
        calls.push_back("windows");
        target = t;
    }
    void DrawWaitIcon(CDirectDrawSurface* t, int x, int y) override {
        calls.push_back("icon " + std::to_string(x) + "," + std::to_string(y));
        target = t;
    }
};

// The windows need the enable flag, scene state 1 and nWindowsShown together; the wait icon needs
// the enable flag alone. When both are drawn the icon comes second, over the windows.
TEST(MesWinDraw, DrawsTheWindowsOnlyWhileTheSceneWaitsAndTheScriptShowsThem) {
    struct Case {
        const char* what;
        int32_t enabled, sceneState, windowsShown;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"waiting, windows shown", 1, 1, 1, {"windows", "icon 668,553"}},
        {"running: the scene draws its own windows", 1, 0, 1, {"icon 668,553"}},
        {"hidden by the script", 1, 1, 0, {"icon 668,553"}},
        {"message window hidden by the player", 1, 4, 1, {"icon 668,553"}},
        {"backlog open", 0, 1, 1, {}},
    };
    auto state = std::make_unique<GameState>();
    std::memset(state.get(), 0, sizeof *state);
    CDirectDrawSurface back;
    FakeScene scene;
    CMesWinDraw task;
    // The task is bound once and sees the values later cases write into the same scene and state,
    // so both must outlive its use.
    task.Bind(&scene, state.get());
    task.SetBackBuffer(&back);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.calls.clear();
        scene.state = c.sceneState;
        state->nWindowsShown = c.windowsShown;
        task.m_bEnabled = c.enabled;
        EXPECT_EQ(task.Execute(0), 0);
        EXPECT_EQ(scene.calls, c.calls);
        // target keeps the pointer of an earlier case when nothing is drawn, so it is checked only
        // after a draw.
        if (!c.calls.empty()) {
            EXPECT_EQ(scene.target, &back);
        }
    }
}

TEST(MesWinDraw, StartsOnceAtItsPriority) {
    CTaskList list;
    CMesWinDraw task;
    EXPECT_EQ(task.GetName(), "CMesWinDraw::EventProc");
    EXPECT_EQ(task.m_bEnabled, 0);
    EXPECT_EQ(task.StartIn(list), 0);
    EXPECT_EQ(task.m_dwPriority, kPriorityMessageWindow);
    EXPECT_EQ(task.m_bEnabled, 1);
    task.m_bEnabled = 0;
    // The second start adds nothing to the list but does switch the task on again.
    EXPECT_EQ(task.StartIn(list), 2);  // already listed: stays where it is
    EXPECT_EQ(task.m_bEnabled, 1);
    // The task is declared after the list and so destroyed before it; unlinking it here leaves the
    // list no pointer to a dead task.
    list.RemoveAllTasks();
    // Without a scene it draws nothing at all.
    CMesWinDraw lone;
    // Switched on by hand, so that the missing scene and not the flag is what stops the drawing.
    lone.m_bEnabled = 1;
    EXPECT_EQ(lone.EventProc(), 0);
}

}  // namespace
