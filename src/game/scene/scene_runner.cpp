// The scene's frame logic (task handler 1), which runs the script when nothing
// waits. Stand-in: it only takes a signalled wait off the link; the script
// runner fills it in.
#include "game/scene/game_main.h"

int CGameMain::EventProc() {
    if (m_WaitLink.IsSignaled()) {
        m_WaitLink.SetSignaled(0);
        m_WaitLink.SetBlocked(0);
        m_nSceneState = 0;
    }
    return 0;
}
