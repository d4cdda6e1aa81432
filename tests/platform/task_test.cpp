/*
 * Checks the task list and the wait link by running small tasks and comparing what they leave
 * behind. Recorder tasks append their tag and phase to one shared trace, which shows both the
 * order of calls and the calls that were skipped; Particle tasks count their own destruction
 * through a pointer. Frame drives a list through phase 0, phase 1 and EndFrame, in that order.
 * Several tests change the list from inside a handler, so they cover adding, killing and
 * restarting tasks while a walk is under way.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/app/task.h"

namespace {

std::vector<std::string> g_trace;

class Recorder : public CTask {
public:
    explicit Recorder(std::string tag) : m_tag(std::move(tag)) {
        SetHandler(0, &Recorder::Phase0);
        SetHandler(1, &Recorder::Phase1);
    }
    int Phase0() {
        g_trace.push_back(m_tag + ":0");
        if (auto f = onPhase0) f();  // a copy: the handler may replace itself
        return 0;
    }
    int Phase1() {
        g_trace.push_back(m_tag + ":1");
        if (auto f = onPhase1) f();
        return 0;
    }
    std::function<void()> onPhase0, onPhase1;

private:
    std::string m_tag;
};

class Particle : public CTask {
public:
    // The handler goes into the slot that phaseToDie names at construction. Changing the static
    // afterwards affects only particles made later, so a test sets it before new.
    explicit Particle(int* deleted) : m_deleted(deleted) { SetHandler(phaseToDie, &Particle::Step); }
    ~Particle() override { ++*m_deleted; }
    int Step() {
        if (dieNow) m_bKilled = 1;
        return 0;
    }
    static inline int phaseToDie = 0;
    bool dieNow = false;

private:
    int* m_deleted;
};

void Frame(CTaskList& list) {
    list.RunPhase(0);
    list.RunPhase(1);
    list.EndFrame();
}

class TaskListTest : public ::testing::Test {
protected:
    void SetUp() override { g_trace.clear(); }
    CTaskList list;
};

TEST_F(TaskListTest, RunsByPriorityAndLastAddedFirstAmongEquals) {
    Recorder a("a"), b("b"), c("c"), d("d");
    EXPECT_EQ(list.AddTask(&a, 0x80000000), 0);
    EXPECT_EQ(list.AddTask(&b, 0x80000000), 0);
    EXPECT_EQ(list.AddTask(&c, 0x70000000), 0);
    EXPECT_EQ(list.AddTask(&d, 0xFFFFFFFE), 0);
    list.RunPhase(0);
    // Priorities order as unsigned numbers: read as signed, 0x80000000 and 0xFFFFFFFE would be
    // negative and run before 0x70000000. Between the equal a and b, the later added b goes first.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"c:0", "b:0", "a:0", "d:0"}));
}

TEST_F(TaskListTest, RefusesPrioritiesOutsideTheRangeAndRepeatedAdds) {
    Recorder a("a"), b("b"), t("t");
    ASSERT_EQ(list.AddTask(&a, 5), 0);
    ASSERT_EQ(list.AddTask(&b, 9), 0);
    // 2 means that the task is already listed. The call leaves its place alone, so a keeps
    // priority 5 and still runs before b at 9. The 1 below means that the priority itself is
    // refused.
    EXPECT_EQ(list.AddTask(&a, 20), 2);
    EXPECT_EQ(a.m_dwPriority, 5u);
    EXPECT_EQ(list.AddTask(&t, 0xFFFFFFFF), 1);
    EXPECT_FALSE(list.HasTask(&t));
#ifdef NDEBUG
    EXPECT_EQ(list.AddTask(&t, 0), 1);
    EXPECT_FALSE(list.HasTask(&t));
#else
    EXPECT_DEATH(list.AddTask(&t, 0), "priority 0");
#endif
    list.RunPhase(0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a:0", "b:0"}));
}

TEST_F(TaskListTest, KilledTaskSkipsTheRestOfTheFrameAndLeavesUnpaused) {
    Recorder a("a"), b("b"), c("c");
    list.AddTask(&a, 1);
    list.AddTask(&b, 2);
    list.AddTask(&c, 3);
    b.onPhase0 = [&] {
        // The trace entry is written before this handler runs, so b:0 still appears and only b:1
        // is missing. Both flags are set to show that leaving the list resets them.
        b.m_bKilled = 1;
        b.m_bPaused = 1;
    };
    Frame(list);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a:0", "b:0", "c:0", "a:1", "c:1"}));
    EXPECT_FALSE(list.HasTask(&b));
    EXPECT_EQ(b.m_bPaused, 0);
    EXPECT_EQ(b.m_bKilled, 0);
    EXPECT_EQ(list.AddTask(&b, 2), 0);  // ready to be added again
}

TEST_F(TaskListTest, ExecuteReportsKilledBeforePaused) {
    Recorder a("a");
    a.m_bPaused = 7;
    // Execute returns the flag's own value instead of calling the handler: 7 while paused, then 3
    // once killed is set as well, because killed is tested first.
    EXPECT_EQ(a.Execute(0), 7);
    a.m_bKilled = 3;
    EXPECT_EQ(a.Execute(0), 3);
    EXPECT_TRUE(g_trace.empty());
    list.AddTask(&a, 1);
    list.RunPhase(0);
    EXPECT_FALSE(list.HasTask(&a));  // a paused task is still unlinked when killed
}

TEST_F(TaskListTest, TaskStoppedAndRestartedInOneWalkKeepsRunning) {
    Recorder worker("w"), starter("s");
    list.AddTask(&starter, 1);
    list.AddTask(&worker, 2);
    CTaskWaitLink waiterLink, workerLink;
    // The starter ends the worker and starts it again in the same handler, as
    // an effect's Finish followed by StartTask does.
    starter.onPhase0 = [&] {
        worker.m_bKilled = 1;
        // The worker is still linked when it is added again, hence the 2, but the add has to
        // cancel the kill: otherwise the worker would be unlinked and the second frame would not
        // run it.
        EXPECT_EQ(list.AddTask(&worker, 2), 2);
        workerLink.SetWaiter(&waiterLink);
        waiterLink.SetBlocked(1);
        starter.onPhase0 = nullptr;
    };
    Frame(list);
    EXPECT_TRUE(list.HasTask(&worker));
    g_trace.clear();
    Frame(list);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"s:0", "w:0", "s:1", "w:1"}));
}

TEST_F(TaskListTest, TasksAddedDuringAWalkRunAfterItsPositionOnly) {
    Recorder a("a"), early("early"), late("late");
    list.AddTask(&a, 50);
    a.onPhase0 = [&] {
        list.AddTask(&early, 10);
        // The walk stands at 50: priority 10 lies behind it and waits for the next walk, 90 lies
        // ahead and is still reached in this one.
        list.AddTask(&late, 90);
        a.onPhase0 = nullptr;
    };
    list.RunPhase(0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a:0", "late:0"}));
    g_trace.clear();
    list.RunPhase(0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"early:0", "a:0", "late:0"}));
}

TEST_F(TaskListTest, OwnedTasksAreDeletedAtTheEndOfAFrameWhoseLastPhaseQueuedNothing) {
    int deleted = 0;
    // Killed in phase 0 of a frame whose phase 1 queues nothing: deleted that frame.
    Particle::phaseToDie = 0;
    auto* p0 = new Particle(&deleted);
    list.AddOwnedTask(p0, 0x90000000, 1);
    p0->dieNow = true;
    Frame(list);
    EXPECT_EQ(deleted, 1);

    // Killed in phase 1: survives until a frame whose phase 1 queues nothing.
    Particle::phaseToDie = 1;
    auto* p1 = new Particle(&deleted);
    auto* p2 = new Particle(&deleted);
    list.AddOwnedTask(p1, 0x90000000, 1);
    list.AddOwnedTask(p2, 0x90000000, 1);
    p1->dieNow = true;
    Frame(list);
    // p1 was queued by this frame's phase 1, so its deletion is put off. The next frame queues p2
    // in phase 1 and puts it off again; the third queues nothing and both go at once, so the count
    // runs 1, 1, 3.
    EXPECT_EQ(deleted, 1);
    p2->dieNow = true;
    Frame(list);
    EXPECT_EQ(deleted, 1);  // this frame's phase 1 queued p2
    Frame(list);
    EXPECT_EQ(deleted, 3);
}

TEST_F(TaskListTest, RemoveAllDeletesOwnedAtOnceAndKeepsTheOthersAlive) {
    int deleted = 0;
    Recorder kept("k");
    list.AddTask(&kept, 3);
    list.AddOwnedTask(new Particle(&deleted), 4, 1);
    list.AddOwnedTask(new Particle(&deleted), 5, 1);
    // kept lives on the stack and was added with AddTask, so it is only unlinked; the two
    // particles made with new are deleted here without waiting for EndFrame.
    list.RemoveAllTasks();
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(list.HasTask(&kept));
    list.RunPhase(0);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(TaskListTest, PausedRangeLeavesTheMessageWindowAndDisplay) {
    Recorder screen("screen"), scene("scene"), weather("weather"), mes("mes"), draw("draw");
    list.AddTask(&screen, kPriorityScreen);
    list.AddTask(&scene, kPriorityScene);
    list.AddTask(&weather, kPriorityWeather);
    list.AddTask(&mes, kPriorityMessageWindow);
    list.AddTask(&draw, kPriorityDraw);
    list.SetPausedRange(0x70000000, 0x90000000, 1);
    list.RunPhase(0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"mes:0", "draw:0"}));
    EXPECT_TRUE(list.HasTask(&scene));
    list.SetPausedRange(0x70000000, 0x90000000, 0);
    g_trace.clear();
    list.RunPhase(0);
    EXPECT_EQ(g_trace.size(), 5u);
}

TEST_F(TaskListTest, SentinelsAreNeverRemoved) {
    EXPECT_EQ(list.RemoveTask(list.GetHead()), 1);
    EXPECT_EQ(list.RemoveTask(list.GetTail()), 2);
    EXPECT_TRUE(list.HasTask(list.GetTail()));
    EXPECT_EQ(list.GetHead()->GetName(), "HeadTask");
    EXPECT_EQ(list.GetTail()->GetName(), "TailTask");
}

TEST(TaskWaitLink, SignalReachesTheWaiterOnce) {
    CTaskWaitLink waiter, worker;
    worker.Signal();  // nobody waits: nothing happens
    EXPECT_EQ(waiter.IsSignaled(), 0);
    worker.SetWaiter(&waiter);
    waiter.SetBlocked(1);
    EXPECT_TRUE(waiter.CheckBlocked());
    worker.Signal();
    EXPECT_EQ(waiter.IsSignaled(), 1);
    EXPECT_EQ(worker.m_pWaiter, nullptr);
    // CheckBlocked uses up the signal: it answers false and clears the signaled state, so blocking
    // again needs a new signal. Signal also dropped the worker's pointer to the waiter, so
    // SetWaiter is needed again before the worker can wake it.
    EXPECT_FALSE(waiter.CheckBlocked());
    EXPECT_EQ(waiter.IsSignaled(), 0);
    waiter.SetBlocked(1);
    worker.Signal();  // a second signal finds no waiter
    EXPECT_TRUE(waiter.CheckBlocked());
}

}  // namespace
