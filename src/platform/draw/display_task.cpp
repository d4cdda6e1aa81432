#include "platform/draw/display_task.h"

#include "platform/app/tov_app.h"

CDisplayMode::CDisplayMode() { m_strName = "CDisplayMode"; }
CDisplayMode::~CDisplayMode() = default;
LRESULT CDisplayMode::WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

CDraw::CDraw() : m_bFlipSuspended(0), m_dwFps(60) {
    SetName("CDraw::Flip");
    SetHandler(0, &CDraw::Flip);
    CDisplayMode::m_strName = "CDraw";
}

CDraw::~CDraw() = default;

LRESULT CDraw::WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

int CDraw::Init(HWND, int, int, int, uint32_t, int) {
    m_dwFps = 30;
    if (CTOVApp* app = GetApp()) app->GetWindow()->GetTargetList()->Register(static_cast<CDisplayMode*>(this), 1);
    return 1;
}

int CDraw::Flip() { return 0; }

CMessageTarget* CDraw::GetBackBuffer() { return &m_BackBuffer; }
