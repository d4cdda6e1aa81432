// The program's global objects, in the order they must be constructed before
// the program entry runs (and destroyed, in reverse, after it returns).
#include "platform/app/clock.h"
#include "platform/app/error_log.h"
#include "platform/app/mouse.h"

CGlobalMouse g_Mouse;
CTimerResolution g_TimerResolution;
CErrorLog g_ErrorLog("errorlog.txt");
CErrorLog g_SentakuLog("sentaku.txt");
