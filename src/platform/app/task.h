// Tasks: everything that happens once per frame. The list walks its tasks in
// ascending priority, once per phase; a task waits for another through a
// small link embedded in both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTask;
using TaskHandler = int (CTask::*)();

class CTask {
public:
    CTask();
    // Neither the destructor nor the list's unlinks any task: owners empty
    // their lists themselves.
    virtual ~CTask();
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;

    virtual int Execute(int phase);

    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }
    void LinkAfter(CTask* task);

    // The procedure every handler slot starts with.
    int EmptyProc() { return 0; }

    // Derived classes store their own member procedures here.
    template <class T>
    void SetHandler(int phase, int (T::*proc)()) {
        m_pfnHandler[phase] = static_cast<TaskHandler>(proc);
    }

    int m_bPaused;
    int m_bKilled;
    int m_bOwned;
    std::string m_strName;
    TaskHandler m_pfnHandler[16];
    uint32_t m_dwPriority;
    CTask* m_pNext;
    CTask* m_pPrev;
};

class CTaskList {
public:
    CTaskList();
    virtual ~CTaskList();
    CTaskList(const CTaskList&) = delete;
    CTaskList& operator=(const CTaskList&) = delete;

    int AddTask(CTask* task, uint32_t priority);
    int AddOwnedTask(CTask* task, uint32_t priority, int owned);
    int RemoveTask(CTask* task);
    int RemoveKilledTasks();
    int RemoveAllTasks();
    int SetPausedRange(uint32_t lo, uint32_t hi, int value);
    int HasTask(const CTask* task) const;
    int RunPhase(int phase);
    int EndFrame();
    int FlushDeletedTasks();

    CTask* GetHead() { return &m_HeadTask; }
    CTask* GetTail() { return &m_TailTask; }
    size_t GetQueuedCount() const { return m_DeleteQueue.size(); }

private:
    CTask m_HeadTask;
    CTask m_TailTask;
    std::vector<CTask*> m_DeleteQueue;
    int m_bQueued;
};

// How one task waits for another: the waiter's link is stored in the worker's
// link; the worker signals it when it ends.
class CTaskWaitLink {
public:
    CTaskWaitLink() : m_pWaiter(nullptr), m_bBlocked(0), m_bSignaled(0) {}

    void SetWaiter(CTaskWaitLink* link) { m_pWaiter = link; }
    void SetBlocked(uint8_t value) { m_bBlocked = value; }
    uint8_t IsBlocked() const { return m_bBlocked; }
    void SetSignaled(uint8_t value) { m_bSignaled = value; }
    uint8_t IsSignaled() const { return m_bSignaled; }
    void Signal();

    // The check every handler of a waiting task begins with: clears a
    // signalled wait, then answers whether the task is still blocked.
    bool CheckBlocked() {
        if (m_bSignaled == 1) {
            m_bBlocked = 0;
            m_bSignaled = 0;
        }
        return m_bBlocked == 1;
    }

    CTaskWaitLink* m_pWaiter;
    uint8_t m_bBlocked;
    uint8_t m_bSignaled;
};

// Task priorities; lower runs first.
constexpr uint32_t kPriorityScreen = 0x70000000;
constexpr uint32_t kPriorityScene = 0x80000000;
constexpr uint32_t kPriorityWeather = 0x90000000;
constexpr uint32_t kPriorityMessageWindow = 0xA0000000;
constexpr uint32_t kPriorityDraw = 0xFFFFFFFE;
