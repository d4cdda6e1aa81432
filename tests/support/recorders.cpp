/*
 * Installs process-wide hooks for message boxes and log lines and stores what they receive. The
 * destructor clears the hooks instead of restoring earlier ones, so only one such object should
 * live at a time.
 */
#include "support/recorders.h"

#include "host/system/system.h"

namespace testsupport {

BoxesAndLogs::BoxesAndLogs() : answer(IDOK) {
    host::SetMessageBoxHook([this](const host::MessageBoxCall& call) {
        // The call is stored before `ask` runs, so `ask` finds it last in `boxes`.
        boxes.push_back(call);
        return ask ? ask(call) : answer;
    });
    host::SetDiagHook([this](std::string_view line) { logs.emplace_back(line); });
    host::SetDiagEcho(false);
}

BoxesAndLogs::~BoxesAndLogs() {
    host::SetMessageBoxHook({});
    host::SetDiagHook({});
    host::SetDiagEcho(true);
}

bool BoxesAndLogs::Logged(std::string_view part) const {
    for (const std::string& line : logs)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

std::vector<std::string> BoxesAndLogs::BoxTexts() const {
    std::vector<std::string> texts;
    for (const host::MessageBoxCall& b : boxes) texts.push_back(b.text);
    return texts;
}

}  // namespace testsupport
