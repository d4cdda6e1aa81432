// Starting, resetting and restoring the scene. Stand-in: ResetScene frees the
// scene's pictures and RestoreScene builds nothing yet; the scene lifecycle
// fills them in.
#include "game/scene/game_main.h"

void CGameMain::ResetScene() {
    ReleaseSurfaces();
    m_Slots.ClearAll();
    m_bWindowsDirty = 0;
    m_nRedrawRequest = 0;
    m_nSceneState = 0;
    m_nHoverChoice = -1;
    m_bMessageWindowEnabled = 1;
}

int CGameMain::RestoreScene(GameState&) { return 1; }
