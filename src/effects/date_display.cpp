#include "effects/date_display.h"

CDateDisplay::CDateDisplay()
    : m_bClicked(0), m_nState(0), m_nMonth(0), m_nDay(0), m_nWeekday(0), m_nStyle(0), m_dwShownTime(0),
      m_pTaskList(nullptr), m_pTargetList(nullptr), m_pRenderer(nullptr), m_pFade(nullptr), m_pBackBuffer(nullptr) {}
CDateDisplay::~CDateDisplay() = default;

int CDateDisplay::Start() { return 1; }
void CDateDisplay::SetDate(int month, int day, int weekday, int style) {
    m_nMonth = month;
    m_nDay = day;
    m_nWeekday = weekday;
    m_nStyle = style;
}
void CDateDisplay::CaptureScreen(CDirectDrawSurface*) {}
void CDateDisplay::DrawCard(CDirectDrawSurface*) {}
void CDateDisplay::Finish() {}
LRESULT CDateDisplay::WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
int CDateDisplay::EventProc() { return 0; }
CTaskList* CDateDisplay::TaskList() const { return m_pTaskList; }
CMessageTargetList* CDateDisplay::TargetList() const { return m_pTargetList; }
CTextRenderer* CDateDisplay::Renderer() const { return m_pRenderer; }
CCrossEffect* CDateDisplay::Fade() const { return m_pFade; }
CDirectDrawSurface* CDateDisplay::BackBuffer() const { return m_pBackBuffer; }
bool CDateDisplay::Quick() const { return m_Quick && m_Quick(); }
void CDateDisplay::StartFade(CDirectDrawSurface*) {}
