/*
 * Looks the task up in the application's list before touching its kill flag, so a pointer no
 * longer listed is not dereferenced here.
 */
#include "support/tasks.h"

#include <gtest/gtest.h>

#include "platform/app/task.h"
#include "platform/app/tov_app.h"

namespace testsupport {

bool Listed(const CTask* task) {
    CTOVApp* app = GetApp();
    if (!app) {
        ADD_FAILURE() << "no application to ask for its tasks";
        return false;
    }
    return app->GetTaskList()->HasTask(task) && !task->m_bKilled;
}

}  // namespace testsupport
