// Message boxes and log lines caught for as long as the object lives: every
// box is answered without a window, no log line reaches stderr, and both are
// kept for the test to read. A fixture derives from it (so its tests read
// `boxes` and `logs`), or a test body holds one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/window/message_box.h"

namespace testsupport {

class BoxesAndLogs {
public:
    BoxesAndLogs();
    ~BoxesAndLogs();
    BoxesAndLogs(const BoxesAndLogs&) = delete;
    BoxesAndLogs& operator=(const BoxesAndLogs&) = delete;

    // Whether some log line holds the text (CP932, as logged).
    bool Logged(std::string_view part) const;
    // The boxes' texts, in the order they were shown.
    std::vector<std::string> BoxTexts() const;

    std::vector<host::MessageBoxCall> boxes;
    std::vector<std::string> logs;
    // What every box answers, unless `ask` is set: then `ask` answers.
    int answer;
    std::function<int(const host::MessageBoxCall&)> ask;
};

}  // namespace testsupport
