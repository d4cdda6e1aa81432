// Operations on one message window's page. The interpreter appends text and
// clears pages through these; CGameSystem::AppendText, LayoutMessagePage and
// PushPageToHistory live in message_page.cpp.
#pragma once

#include "text/message_records.h"

// Every byte 0, the speaker colour -1.
int ClearMessagePage(MessagePage& page);
