// What a test asks of the application's task list about one task.
#pragma once

class CTask;

namespace testsupport {

// Whether the task still runs: in the application's list and not killed. A
// task killed during a frame stays linked until the list next runs; from its
// kill on it runs no more, so it counts as gone. Fails the current test when
// no application stands.
bool Listed(const CTask* task);

}  // namespace testsupport
