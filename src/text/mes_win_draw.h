// The message-window draw task. Until the message window is built it holds
// only what the game application calls on it.
#pragma once

#include "platform/app/task.h"

class CMesWinDraw : public CTask {};
