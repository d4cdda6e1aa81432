/*
 * Puts an OK/Cancel box over the application window and keeps the answer for the caller; a result
 * other than IDOK, a failed box included, counts as kNo.
 */
#include "screens/confirm_scene.h"

#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/tov_app.h"

CConfirmScene::CConfirmScene() : m_nResult(kNo), m_bAsking(false) {}

CConfirmScene::~CConfirmScene() = default;

LRESULT CConfirmScene::WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

int CConfirmScene::Ask(const char* text) {
    m_bAsking = true;
    const int answer = host::MessageBox(GetAppWindow(), text, u8"『ぬるめら』"_sj, MB_OKCANCEL | MB_ICONINFORMATION);
    m_bAsking = false;
    m_nResult = answer == IDOK ? kYes : kNo;
    return 1;
}
