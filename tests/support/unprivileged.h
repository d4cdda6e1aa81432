// Runs a step as a user without privileges: in a child process that holds no
// capability, so that permission bits bind a test run as root as they bind
// any user on their own files.
#pragma once

#include <functional>

namespace testsupport {

// The child's exit code, which is body's result (keep it within 0 to 125);
// -1 when the child cannot be started or its privileges cannot be dropped,
// 128 + the signal's number when a signal ended it. No assertion of the
// test reaches the parent from body: it reports by its result.
int RunUnprivileged(const std::function<int()>& body);

}  // namespace testsupport
