/*
 * Keeps tasks in a doubly linked list between two sentinels and runs the handler slot of one phase
 * in those neither killed nor paused. RunPhase walks the list and afterwards unlinks the tasks
 * whose m_bKilled is set. Unlinking and deleting are separate steps: an owned task goes into
 * m_DeleteQueue, and EndFrame frees that queue once m_bQueued shows that the last phase added
 * nothing. A task without m_bOwned is only unlinked and stays with its creator.
 */
#include "platform/app/task.h"

#include <cassert>

CTask::CTask()
    : m_bPaused(0), m_bKilled(0), m_bOwned(0), m_strName("DefaultName"), m_dwPriority(0), m_pNext(nullptr),
      m_pPrev(nullptr) {
    for (TaskHandler& h : m_pfnHandler) h = &CTask::EmptyProc;
}

CTask::~CTask() = default;

int CTask::Execute(int phase) {
    if (m_bKilled) return m_bKilled;
    if (m_bPaused) return m_bPaused;
    if (phase < 0 || phase >= 16) return 0;
    return (this->*m_pfnHandler[phase])();
}

void CTask::LinkAfter(CTask* task) {
    task->m_pPrev = this;
    task->m_pNext = m_pNext;
    if (m_pNext) m_pNext->m_pPrev = task;
    m_pNext = task;
}

CTaskList::CTaskList() : m_bQueued(0) {
    m_HeadTask.SetName("HeadTask");
    m_TailTask.SetName("TailTask");
    m_HeadTask.m_dwPriority = 0;
    m_TailTask.m_dwPriority = 0xFFFFFFFF;
    m_HeadTask.m_pNext = &m_TailTask;
    m_TailTask.m_pPrev = &m_HeadTask;
}

CTaskList::~CTaskList() {
    // Tasks still linked belong to their creators; only the queued ones are ours.
    FlushDeletedTasks();
}

int CTaskList::AddTask(CTask* task, uint32_t priority) {
    // No task may lie before the head sentinel or after the tail sentinel.
    assert(priority != 0 && "priority 0 has no place in the list");
    if (priority == 0xFFFFFFFF || priority == 0) return 1;
    for (CTask* t = &m_HeadTask; t; t = t->m_pNext) {
        if (t == task) {
            // Killed but not yet unlinked: the pending unlink would have
            // cleared these flags and the caller means to run it again.
            if (task->m_bKilled) {
                task->m_bKilled = 0;
                task->m_bPaused = 0;
            }
            return 2;
        }
    }
    // Ends on the last task with a strictly lower priority, so a newcomer runs ahead of tasks with
    // an equal one: 0x80000000 added to 0x70000000, 0x80000000 goes between the two.
    CTask* after = &m_HeadTask;
    for (CTask* t = &m_HeadTask; t; t = t->m_pNext)
        if (t->m_dwPriority < priority) after = t;
    task->m_dwPriority = priority;
    after->LinkAfter(task);
    return 0;
}

int CTaskList::AddOwnedTask(CTask* task, uint32_t priority, int owned) {
    int r = AddTask(task, priority);
    // A task already listed (result 2) keeps the ownership it had.
    if (r == 0) task->m_bOwned = owned;
    return r;
}

// Result 2 means no next task (the tail, or a task never linked), 1 the head. The task's own links
// stay as they are, so a RunPhase walk that stands on it can still step to its successor.
int CTaskList::RemoveTask(CTask* task) {
    if (!task->m_pNext) return 2;
    if (!task->m_pPrev) return 1;
    task->m_pPrev->m_pNext = task->m_pNext;
    task->m_pNext->m_pPrev = task->m_pPrev;
    if (task->m_bOwned) {
        task->m_bOwned = 0;
        m_DeleteQueue.push_back(task);
        m_bQueued = 1;
        return 3;
    }
    return 0;
}

int CTaskList::RemoveKilledTasks() {
    CTask* t = m_HeadTask.m_pNext;
    while (t && t != &m_TailTask) {
        CTask* next = t->m_pNext;
        if (t->m_bKilled) {
            t->m_bKilled = 0;
            t->m_bPaused = 0;
            RemoveTask(t);
        }
        t = next;
    }
    return 0;
}

int CTaskList::RemoveAllTasks() {
    CTask* t = &m_HeadTask;
    while (t) {
        CTask* next = t->m_pNext;
        t->m_bKilled = 0;
        if (t->m_pNext && t->m_pPrev) {
            t->m_pPrev->m_pNext = t->m_pNext;
            t->m_pNext->m_pPrev = t->m_pPrev;
            if (t->m_bOwned) {
                t->m_bOwned = 0;
                m_DeleteQueue.push_back(t);
                m_bQueued = 1;
            }
        }
        t = next;
    }
    FlushDeletedTasks();
    return 0;
}

int CTaskList::SetPausedRange(uint32_t lo, uint32_t hi, int value) {
    for (CTask* t = &m_HeadTask; t; t = t->m_pNext)
        if (lo <= t->m_dwPriority && t->m_dwPriority <= hi) t->m_bPaused = value;
    return 0;
}

int CTaskList::HasTask(const CTask* task) const {
    for (const CTask* t = &m_HeadTask; t; t = t->m_pNext)
        if (t == task) return 1;
    return 0;
}

int CTaskList::RunPhase(int phase) {
    m_bQueued = 0;
    CTask* t = &m_HeadTask;
    while (t) {
        t->Execute(phase);
        t = t->m_pNext;
    }
    RemoveKilledTasks();
    return 0;
}

int CTaskList::EndFrame() {
    // A removal during the last phase holds the whole queue back until an EndFrame whose last
    // phase queued no task.
    if (m_bQueued == 0) FlushDeletedTasks();
    return 0;
}

int CTaskList::FlushDeletedTasks() {
    // Swapped out first, since a destructor may queue further tasks: those land in the emptied
    // member and wait for the next flush instead of growing the vector under this loop.
    std::vector<CTask*> queue;
    queue.swap(m_DeleteQueue);
    for (CTask* t : queue) delete t;
    return 0;
}

void CTaskWaitLink::Signal() {
    if (m_pWaiter) {
        m_pWaiter->m_bSignaled = 1;
        m_pWaiter = nullptr;
    }
}
