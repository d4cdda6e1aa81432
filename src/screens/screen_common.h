// What the full-screen screens share: joining and leaving the frame, freezing
// what lies behind them, the menu commands they set and the fades they wait for.
#pragma once

#include <cstdint>

#include "platform/app/message_target.h"
#include "platform/app/task.h"

class CDirectDrawSurface;

namespace screens {

// Registers the target (not permanent), adds the task at the screens'
// priority and clears the screen's own blocked flag.
void JoinFrame(CTask* task, CMessageTarget* target, CTaskWaitLink& link, uint32_t priority = kPriorityScreen);
// Kills the task, marks the target removed, blocks the link and wakes its waiter.
void LeaveFrame(CTask* task, CMessageTarget* target, CTaskWaitLink& link);
// Pauses the tasks of 0x70000000..0x90000000 and disables the group
// 0x80000000 targets, all but the screen's own; Unfreeze undoes both.
void FreezeBehind(CTask* task, CMessageTarget* target);
void Unfreeze();

// Menu commands return to title, save, load and system: 1 enabled, 0 grayed.
void SetMenuCommands(int returnToTitle, int save, int load, int system);
// The menu after a screen over the story or the title closes: with a running
// scene return to title enabled and save and load unless in menu mode;
// without one only load; system enabled in both.
void SetMenuCommandsAfterScreen();

// The application's back buffer.
CDirectDrawSurface* BackBuffer();
// A whole-surface plain copy (the target keeps its own size).
void CopySurface(CDirectDrawSurface* target, CDirectDrawSurface* source);
// Makes the surface an 800 x 600 system-memory picture filled black when it
// is missing or of another size, keeping what it held at (0, 0).
void EnsureScreenSurface(CDirectDrawSurface* surface);

// Cross-fades the back buffer from one picture to the other with the
// script-side fade; the waiter's task blocks until the fade ends.
void StartFade(CTaskWaitLink& waiter, uint32_t ms, CDirectDrawSurface* from, CDirectDrawSurface* to, int skippable);
// 1 when the player skipped the last fade of the script-side fade; cleared.
int TakeFadeClicked();

}  // namespace screens
