// Turns a step that waits for ever into a failed test: while the guard
// lives, an alarm far beyond any step's length ends the test program with
// SIGALRM's default action (no handler, so a waiting call is not merely
// interrupted and taken for a refusal). It measures nothing: a step that
// returns at all returns long before it.
#pragma once

#include <signal.h>
#include <unistd.h>

namespace testsupport {

class HangGuard {
public:
    explicit HangGuard(unsigned seconds = 120) {
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(seconds);
    }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace testsupport
