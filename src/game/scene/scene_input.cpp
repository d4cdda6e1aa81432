// The scene's keys, mouse and button pictures. Stand-in: no input is taken
// and no button is drawn yet; scene input fills these in.
#include "game/scene/game_main.h"

LRESULT CGameMain::WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

void CGameMain::DrawButtons(CDirectDrawSurface*) {}

void CGameMain::ResetButtonState() { m_nHoverButton = 0; }
