/*
 * Holds armed one-shot timers in a map by id and fires each from one of two drivers. Normally a
 * single thread sleeps until the earliest due time; while a FakeTimers is installed that thread
 * stays idle, and FakeTimers::Advance fires them on its caller's thread. Both go through Call,
 * which takes the entry out, marks its id as running and releases the lock around the callback.
 * KillAndWait relies on that mark to wait a callback out.
 */
#include "host/timer/mm_timer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "host/timer/clock.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
    TimerProc proc;
    uintptr_t user;
    Clock::time_point due;  // real timers
    uint32_t fakeDue;       // fake timers, on the fake clock
};

// True for good on the timer thread, and on any other thread just while it runs a callback from
// Call.
thread_local bool t_onTimerThread = false;

class TimerQueue {
public:
    // The flag is set under the lock so that the thread cannot miss it between its check and its
    // wait. Timers still pending are dropped unfired, but a callback already running is waited for
    // by the join.
    ~TimerQueue() {
        {
            std::lock_guard<std::mutex> g(m_Lock);
            m_bQuit = true;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable()) m_Thread.join();
    }

    uint32_t Set(uint32_t delay, TimerProc proc, uintptr_t user) {
        std::lock_guard<std::mutex> g(m_Lock);
        if (!proc) return 0;
        uint32_t id = ++m_nNextId;
        // After 2^32 timers the counter wraps to 0, which callers read as failure, so that id is
        // skipped.
        if (id == 0) id = ++m_nNextId;
        // Both due times are filled in, so the entry does not depend on which driver is active.
        // The fake one may wrap with the 32-bit clock.
        m_Pending[id] = Pending{proc, user, Clock::now() + std::chrono::milliseconds(delay), TimeMs() + delay};
        if (!m_pFake) StartThreadLocked();
        m_Wake.notify_all();
        return id;
    }

    void StartThread() {
        std::lock_guard<std::mutex> g(m_Lock);
        if (!m_pFake) StartThreadLocked();
    }

    uint32_t Kill(uint32_t id) {
        std::lock_guard<std::mutex> g(m_Lock);
        return m_Pending.erase(id) ? 0 : 97;
    }

    void KillAndWait(uint32_t id) {
        std::unique_lock<std::mutex> g(m_Lock);
        m_Pending.erase(id);
        // A callback that waited here for its own id would wait for itself forever.
        if (t_onTimerThread) return;
        m_Done.wait(g, [&] { return m_nRunning != id; });
    }

    void SetFake(FakeTimers* fake) {
        std::lock_guard<std::mutex> g(m_Lock);
        m_pFake = fake;
        // What was armed under the fake must not go on to fire on the real thread.
        if (!fake) m_Pending.clear();
    }

    int Count() {
        std::lock_guard<std::mutex> g(m_Lock);
        return static_cast<int>(m_Pending.size());
    }

    // Fires, on the calling thread, every fake timer due at or before now.
    // Returns false when none was due.
    bool FireOneFake(uint32_t now, uint32_t* nextDue) {
        std::unique_lock<std::mutex> g(m_Lock);
        auto best = m_Pending.end();
        for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it) {
            // The signed difference orders times across the wrap: due 5 with now 0xFFFFFFFB leaves
            // 10 ms. On a tie the lower id wins, as the map is walked in id order.
            const int32_t left = static_cast<int32_t>(it->second.fakeDue - now);
            if (best == m_Pending.end() || left < static_cast<int32_t>(best->second.fakeDue - now)) best = it;
        }
        if (best == m_Pending.end()) return false;
        if (static_cast<int32_t>(best->second.fakeDue - now) > 0) {
            *nextDue = best->second.fakeDue;
            return false;
        }
        Call(g, best);
        return true;
    }

    void SetCallHook(std::function<void(uint32_t)> hook) {
        std::lock_guard<std::mutex> g(m_Lock);
        m_CallHook = std::move(hook);
    }

    bool HasFake() {
        std::lock_guard<std::mutex> g(m_Lock);
        return m_pFake != nullptr;
    }

private:
    void StartThreadLocked() {
        // A thread once made stays joinable until the destructor joins it, so no second one is
        // started.
        if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
    }

    // Needs the lock held on entry and holds it again on return. The entry is erased before the
    // callback runs, so the callback may arm new timers, and a Kill of its own id returns 97.
    // Erasing and setting m_nRunning under one hold of the lock means that another thread finds
    // the timer either pending or running, never in between.
    void Call(std::unique_lock<std::mutex>& g, std::map<uint32_t, Pending>::iterator it) {
        const uint32_t id = it->first;
        const Pending p = it->second;
        m_Pending.erase(it);
        m_nRunning = id;
        const std::function<void(uint32_t)> hook = m_CallHook;
        g.unlock();
        const bool was = t_onTimerThread;
        t_onTimerThread = true;
        if (hook) hook(id);
        p.proc(id, p.user);
        // Put back rather than cleared, since on the real timer thread it must stay true.
        t_onTimerThread = was;
        g.lock();
        m_nRunning = 0;
        m_Done.notify_all();
    }

    void Run() {
        t_onTimerThread = true;
        std::unique_lock<std::mutex> g(m_Lock);
        while (!m_bQuit) {
            if (m_pFake || m_Pending.empty()) {
                m_Wake.wait(g);
                continue;
            }
            auto first = m_Pending.begin();
            for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it)
                if (it->second.due < first->second.due) first = it;
            // A copy: the timer may be killed, and its entry freed, while we wait.
            const Clock::time_point due = first->second.due;
            if (due > Clock::now()) {
                // A newly armed timer also ends this wait, so the earliest one is chosen afresh
                // each time.
                m_Wake.wait_until(g, due);
                continue;
            }
            Call(g, first);
        }
    }

    std::mutex m_Lock;  // a leaf: callbacks run with it released
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::map<uint32_t, Pending> m_Pending;
    uint32_t m_nNextId = 0;
    uint32_t m_nRunning = 0;
    bool m_bQuit = false;
    FakeTimers* m_pFake = nullptr;
    std::function<void(uint32_t)> m_CallHook;
    std::thread m_Thread;
};

TimerQueue& Queue() {
    static TimerQueue q;
    return q;
}

}  // namespace

uint32_t TimeSetEvent(uint32_t delayMs, uint32_t, TimerProc proc, uintptr_t user) {
    return Queue().Set(delayMs, proc, user);
}

uint32_t TimeKillEvent(uint32_t id) { return Queue().Kill(id); }

void TimeKillEventAndWait(uint32_t id) { Queue().KillAndWait(id); }

void StartTimerThread() { Queue().StartThread(); }

bool OnTimerThread() { return t_onTimerThread; }

void SetTimerCallHookForTest(std::function<void(uint32_t id)> hook) { Queue().SetCallHook(std::move(hook)); }

FakeTimers::FakeTimers(FakeClock& clock) : m_Clock(clock) { Queue().SetFake(this); }

FakeTimers::~FakeTimers() { Queue().SetFake(nullptr); }

void FakeTimers::Advance(uint32_t ms) {
    // With the clock at 0, timers due at 10 and 25 and ms = 30, the clock stops at 10, 25 and 30.
    // At each stop all due timers fire before it moves, including those a callback has just armed
    // with no delay.
    const uint32_t end = m_Clock.Now() + ms;
    for (;;) {
        uint32_t next = end;
        while (Queue().FireOneFake(m_Clock.Now(), &next)) next = end;
        // A timer due beyond the end must not pull the clock past it.
        if (static_cast<int32_t>(next - end) > 0) next = end;
        if (m_Clock.Now() == end) break;
        m_Clock.Set(next);
    }
}

int FakeTimers::Pending() const { return Queue().Count(); }

}  // namespace host
