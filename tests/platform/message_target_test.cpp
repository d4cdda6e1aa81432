/*
 * Checks how a window hands messages to its list of targets, and how the mouse handler keeps its
 * position and capture. Targets are asked in order of registration until one gives a non-zero
 * answer; if none does, the default procedure gets the message. Removal only sets a flag, and a
 * later dispatch takes the target off the list. Handlers may register, remove or dispatch while a
 * walk is under way, so several cases change the list from inside a message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/window/fake_window_backend.h"
#include "host/window/window.h"
#include "platform/app/message_target.h"
#include "platform/app/mouse.h"
#include "platform/app/tov_window.h"

namespace {

// The names of the targets reached, in order. It is shared by all cases, so SetUp empties it; the
// window is a target too but never writes here.
std::vector<std::string> g_seen;

class Target : public CMessageTarget {
public:
    explicit Target(std::string tag, LRESULT answer = 0) : m_answer(answer) { m_strName = std::move(tag); }
    LRESULT WndProc(HWND, UINT, WPARAM, LPARAM) override {
        // The name is noted before the callback runs, so a nested dispatch appears after the
        // target that started it. The answer is read last, and a callback could still change it.
        g_seen.push_back(m_strName);
        if (onMessage) onMessage();
        return m_answer;
    }
    std::function<void()> onMessage;
    LRESULT m_answer;
};

class TargetListTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = host::UseFakeWindowBackend();
        g_seen.clear();
        ASSERT_EQ(window.Create(), 1);
    }
    void TearDown() override { window.Destroy(); }
    // Goes straight to the list and bypasses WindowProc, so a swallowed message has to be tested
    // through WindowProc instead.
    LRESULT Send(UINT m) { return window.GetTargetList()->Dispatch(window.GetHandle(), m, 0, 0); }
    host::FakeWindowBackend* fake = nullptr;
    CTOVWindow window;
};

TEST_F(TargetListTest, FirstNonZeroAnswerEndsTheDispatch) {
    Target a("a"), b("b", 5), c("c");
    auto* list = window.GetTargetList();
    list->Register(&a, 0);
    list->Register(&b, 0);
    list->Register(&c, 0);
    // WM_CLOSE is used because the default procedure would destroy the window, which makes it
    // visible whether the answer 5 stopped the message.
    EXPECT_EQ(Send(WM_CLOSE), 5);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(host::IsWindow(window.GetHandle()));  // the default procedure did not run

    b.m_answer = 0;
    b.SetRemoved(1);
    g_seen.clear();
    EXPECT_EQ(Send(WM_USER), 0);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(list->IsListed(&b));
}

TEST_F(TargetListTest, FullListRefusesNewTargetsButKeepsReRegistrations) {
    auto* list = window.GetTargetList();  // the window itself is the first target
    std::vector<std::unique_ptr<Target>> targets;
    // Counting starts at 1 because the window already holds one of the 256 places, so 255 more
    // fill the list.
    for (int i = 1; i < CMessageTargetList::kMaxTargets; ++i) {
        targets.push_back(std::make_unique<Target>("t"));
        ASSERT_EQ(list->Register(targets.back().get(), 0), 1);
    }
    Target extra("extra");
    EXPECT_EQ(list->Register(&extra, 0), 0);
    EXPECT_EQ(list->GetCount(), 256);
    Target* removed = targets[10].get();
    removed->SetRemoved(1);
    EXPECT_EQ(list->Register(&extra, 0), 0);  // a removed target still counts
    // Registering again also withdraws the removal, so the dispatch below no longer drops this
    // target.
    EXPECT_EQ(list->Register(removed, 0), 1);  // re-registering keeps it, full or not
    Send(WM_USER);
    EXPECT_TRUE(list->IsListed(removed));
    EXPECT_EQ(list->GetCount(), 256);
}

TEST_F(TargetListTest, TargetRegisteredDuringADispatchSeesTheSameMessage) {
    Target a("a"), late("late");
    // The new target joins the end of the list while the walk is running, so the walk must look at
    // the current end and not at a count taken at the start.
    a.onMessage = [&] { window.GetTargetList()->Register(&late, 0); };
    window.GetTargetList()->Register(&a, 0);
    Send(WM_USER);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a", "late"}));
}

TEST_F(TargetListTest, GroupDisablingSparesPermanentTargetsAndPurgeReEnables) {
    Target perm("perm"), scene("scene"), other("other");
    other.m_dwGroup = 0x10;
    auto* list = window.GetTargetList();
    list->Register(&perm, 1);
    list->Register(&scene, 0);
    list->Register(&other, 0);
    // The range holds the single group 0x80000000, which covers the group scene was constructed
    // with but not 0x10. The target perm also leaves its group alone and is spared because it was
    // registered with 1.
    list->SetDisabledRange(0x80000000, 0x80000000, 1);
    Send(WM_USER);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"perm", "other"}));
    scene.SetRemoved(1);
    Send(WM_USER);
    EXPECT_EQ(scene.IsDisabled(), 0);  // ready for its next registration
}

TEST_F(TargetListTest, NestedDispatchKeepsTheOuterWalksPlace) {
    Target outer("outer"), gone("gone"), after("after");
    auto* list = window.GetTargetList();
    list->Register(&outer, 0);
    list->Register(&gone, 0);
    list->Register(&after, 0);
    bool nested = false;
    outer.onMessage = [&] {
        if (nested) return;
        nested = true;
        outer.SetRemoved(1);  // the outer walk stands on this target
        gone.SetRemoved(1);
        Send(WM_USER + 1);    // as a modal loop inside a handler would
    };
    Send(WM_USER);
    // The first "after" comes from the nested dispatch, the second from the outer walk. The outer
    // target stands at index 1; if both removed targets leave the list, "after" moves from 3 to 1,
    // and simply going on to index 2 would miss it.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"outer", "after", "after"}));
    EXPECT_FALSE(list->IsListed(&outer));
    EXPECT_FALSE(list->IsListed(&gone));
}

TEST_F(TargetListTest, SwallowedMessageReachesNoTarget) {
    Target a("a");
    window.GetTargetList()->Register(&a, 0);
    window.SetSwallowMessage(WM_MOUSEMOVE);
    EXPECT_EQ(CTOVWindow::WindowProc(window.GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1)), 0);
    EXPECT_TRUE(g_seen.empty());
    // Zero turns swallowing off again, so the same message now reaches the target.
    window.SetSwallowMessage(0);
    CTOVWindow::WindowProc(window.GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(TargetListTest, WindowDestroyedByTheDefaultRoadLeavesDestroyNothingToDo) {
    Target a("a");
    window.GetTargetList()->Register(&a, 0);
    HWND h = window.GetHandle();
    EXPECT_EQ(window.GetTargetList()->GetTargets().front(), &window);
    // The target answers 0, so the default procedure gets the command, turns it into WM_CLOSE and
    // destroys the window. The window object must then clear its own handle, or the Destroy below
    // would work on a dead one.
    host::SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(host::IsWindow(h));
    EXPECT_EQ(window.GetHandle(), nullptr);
    window.Destroy();  // nothing left to do
    g_seen.clear();
    ASSERT_EQ(window.Create(), 0);  // the class is registered already
}

TEST_F(TargetListTest, DestroyRemovesThePropertyFirstSoItsDestroyReachesNoTarget) {
    Target a("a");
    window.GetTargetList()->Register(&a, 0);
    HWND h = window.GetHandle();
    ASSERT_TRUE(host::IsWindow(h));
    // Emptied just before the call, so that whatever is recorded afterwards can only come from
    // Destroy.
    g_seen.clear();
    window.Destroy();
    EXPECT_FALSE(host::IsWindow(h));
    EXPECT_TRUE(g_seen.empty());  // neither WM_DESTROY nor WM_NCDESTROY was dispatched
}

TEST_F(TargetListTest, MouseStoresSignedPositionsAndCapturesWhilePressed) {
    CMouse mouse;
    HWND h = window.GetHandle();
    // The position is packed into two 16-bit halves; -4 travels as 0xFFFC and would read as 65532
    // if the sign were dropped.
    mouse.WndProc(h, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-4), 12));
    EXPECT_EQ(mouse.GetPosition(), std::make_pair(-4, 12));
    EXPECT_EQ(CGlobalMouse().GetPosition(), std::make_pair(0, 0));  // one position per program
    mouse.WndProc(h, WM_RBUTTONDOWN, 0, 0);
    // Capture keeps mouse messages coming to this window when the pointer leaves it with the
    // button down, so the release is not missed.
    EXPECT_EQ(host::GetCapture(), h);
    mouse.WndProc(h, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(host::GetCapture(), nullptr);
    mouse.SetPosition(300, 200);
    // The position was set through the local object and is read through g_Mouse, so the two share
    // it.
    EXPECT_EQ(g_Mouse.GetPosition(), std::make_pair(300, 200));
}

}  // namespace
