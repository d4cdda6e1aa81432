/*
 * Joins the frame, then leaves it at the first EventProc that finds its wait link unblocked.
 */
#include "screens/screen_common.h"
#include "screens/screens.h"

int CFinishAtOnceScreen::OpenAndFinish() {
    screens::JoinFrame(this, this, m_WaitLink);
    return 1;
}

int CFinishAtOnceScreen::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    screens::LeaveFrame(this, this, m_WaitLink);
    return 0;
}
