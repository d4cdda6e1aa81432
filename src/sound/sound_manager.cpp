#include "sound/sound_manager.h"

// The device itself comes with the sound system; until then the game runs silent.
CSoundManager::CSoundManager() { m_strName = "CSoundManager"; }
CSoundManager::~CSoundManager() = default;
LRESULT CSoundManager::WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
int CSoundManager::Init(HWND) { return 0; }
