// The scene's input: what each message does in each state of the scene, the
// keyboard's choice moves and bar moves, the buttons' hit areas and looks,
// the wait icon's animation, and the pending commands they leave.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/scene_fixture.h"
#include "host/timer/clock.h"
#include "platform/app/mouse.h"
#include "support/cp932.h"

namespace {

using testsupport::Rgb;
using testsupport::Sj;
using testsupport::SolidPicture;

// WIN_PARTS.BMP whose every pixel tells where it came from: red = x / 4,
// green = y mod 256, opaque.
testsupport::BmpPicture CoordinatePicture(int w, int h) {
    // The solid fill sets the size and an alpha of 255 for the whole picture. The loop then
    // rewrites only the colour bytes, so the alpha stays opaque.
    testsupport::BmpPicture p = SolidPicture(w, h, {0, 0, 0}, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are packed without padding, three bytes a pixel in the order blue, green, red.
            // At w = 800 the pixel (4, 1) starts at byte (800 + 4) * 3 = 2412.
            uint8_t* px = &p.bgr[(static_cast<size_t>(y) * w + x) * 3];
            // The constant blue marks a pixel as coming from this picture. The tests below fill
            // their targets with (1, 2, 3), whose blue is 3, so an untouched pixel can't be taken
            // for a drawn one.
            px[0] = 100;
            px[1] = static_cast<uint8_t>(y);
            // A division by 4 keeps the red within a byte: x = 799 gives 199. Reading it back as
            // red * 4 finds the source column only down to a group of four, so 96 to 99 all give
            // 96.
            px[2] = static_cast<uint8_t>(x / 4);
        }
    return p;
}

// Gives each test a scene with its own parts picture, clock, script archive and task list. A test
// sends a message, which may act at once or leave a request, and then runs a frame to carry the
// request out. The members are public because the setup functions of the message table reach them
// through a SceneInput&, which protected access would not allow from a derived test class.
class SceneInput : public ::testing::Test, public testsupport::SceneFixture {
public:
    void SetUp() override {
        SetUpScene(kPixelFormat8888);
        Settings() = SystemSettings{};
        testsupport::ArchiveWriter w;
        w.SetKey("PARTSKEY");
        w.Add("WIN_PARTS.BMP", WriteBmp24(CoordinatePicture(800, 300)));
        // A failed ASSERT returns from SetUp only. gtest then skips the body of the test, but the
        // tests that call SetUp themselves inside a loop go on after it.
        ASSERT_TRUE(w.WriteTo(temp.File("parts.arc")));
        parts.SetKey("PARTSKEY");
        ASSERT_EQ(parts.Open(temp.File("parts.arc")), 1);
        scene->Bind(system.get(), &parts);
        scene->SetTaskList(&tasks);
    }
    void TearDown() override {
        // The list links its tasks by pointer and the scene can be one of them, so it is emptied
        // while the scene still exists.
        tasks.RemoveAllTasks();
        TearDownScene();
    }

    void NewGame(const std::string& utf8) { StartGame(utf8, scripts, tasks); }
    // A page that waits for its click, typed whole.
    void WaitingPage() {
        NewGame("あ<KW>\r\n#");
        // The loop stops as soon as the reveal state is -1 and gives up after four frames, so a
        // page that never finishes fails the assertions below instead of hanging the test.
        for (int i = 0; i < 4 && scene->GetRevealState() != -1; ++i) Frame();
        ASSERT_EQ(scene->GetPageWait(), 1);
        ASSERT_EQ(scene->GetRevealState(), -1);
    }
    // Three rows offered; `disabled` rows have no target.
    void Choices(std::initializer_list<int> disabled = {}) {
        std::string script;
        for (int i = 0; i < 3; ++i) {
            // A disabled row leaves the label out altogether: with `disabled` = {0} the first
            // lines are "<SltAdd 0,T0>" and "<SltAdd 1,L1,T1>".
            const bool off = std::find(disabled.begin(), disabled.end(), i) != disabled.end();
            script += "<SltAdd " + std::to_string(i) + (off ? "," : ",L" + std::to_string(i) + ",") + "T" +
                      std::to_string(i) + ">\r\n";
        }
        // Each of the three labels exists whichever rows are disabled, and each block ends at
        // once, so a pick has somewhere to go and adds no text.
        NewGame(script + "<SltRun>\r\n[L0]\r\n#\r\n[L1]\r\n#\r\n[L2]\r\n#");
        Frame();
        ASSERT_EQ(state->nSelectionMode, 1);
        ASSERT_EQ(scene->GetSelect().GetRowCount(), 3);
        // g_Mouse is global and keeps the place an earlier test left it at. It is moved to the
        // corner, off the rows, and the second frame's hit test then clears the hover, so that
        // tests start from no row.
        g_Mouse.SetPosition(0, 0);
        Frame();
        ASSERT_EQ(scene->GetHoverChoice(), -1);
    }
    SystemSettings& Settings() { return system->GetSystemData().GetSettings(); }
    // A frame of the scene after one of the application's (whose effects the
    // scene waits on), ms on.
    void Frame(uint32_t ms = 0) {
        // The clock moves before either side runs, so the application's tasks and the scene see
        // the same time within a frame. With ms = 0 a frame's work is done while time stands
        // still.
        clock.Advance(ms);
        app->GetTaskList()->RunPhase(0);
        scene->EventProc();
    }
    void Frames(int n, uint32_t ms) {
        for (int i = 0; i < n; ++i) Frame(ms);
    }
    // lParam is 0 for every message, so a mouse message carries no place of its own. Where the
    // place matters, a test has to set g_Mouse before it sends.
    void Send(UINT message, WPARAM wParam = 0) { scene->WndProc(nullptr, message, wParam, 0); }
    RECT Row(int row) {
        RECT r{};
        scene->GetSelect().GetRowRect(row, &r);
        return r;
    }

    host::FakeClock clock{100000};
    CArchive parts;
    CArchive scripts;
    CTaskList tasks;
};

// The wheel's delta is a signed value in the high word of wParam. Going through uint16_t keeps the
// sign from spreading above that word: -120 becomes 0xFF88 and the result is 0xFF880000, also
// where WPARAM has 64 bits.
WPARAM Wheel(int delta) { return static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16; }

// (scene state, message) -> effect: the requests and the pending command a
// message leaves for the next frame.
TEST_F(SceneInput, EachMessageLeavesItsRequestInEachState) {
    using Setup = std::function<void(SceneInput&)>;
    const Setup plain = [](SceneInput&) {};
    const Setup blocked = [](SceneInput& t) { t.scene->GetWaitLink().SetBlocked(1); };
    const Setup locked = [](SceneInput& t) { t.state->nInputLock = 1; };
    const Setup skipping = [](SceneInput& t) { t.scene->SetSkipping(1); };
    const Setup lockedSkipping = [](SceneInput& t) {
        t.scene->SetSkipping(1);
        t.state->nInputLock = 1;
    };
    const Setup autoOn = [](SceneInput& t) { t.Settings().nAutoMode = 1; };
    const Setup barOpen = [](SceneInput& t) { t.scene->SetBarOpen(1); };
    const Setup barOpenSkipping = [](SceneInput& t) {
        t.scene->SetBarOpen(1);
        t.scene->SetSkipping(1);
    };
    // The lock is set as well, to show that the hidden window is handled ahead of it. The same
    // wheel-up that asks for the backlog on a plain scene here leaves an advance and a bar
    // request.
    const Setup hidden = [](SceneInput& t) {
        t.state->nInputLock = 1;
        t.scene->SetMessageWindowEnabled(0);
    };
    // Only the mode is set and no rows are offered, so these cases check the move a key leaves and
    // not where the hover lands.
    const Setup choice = [](SceneInput& t) { t.state->nSelectionMode = 1; };

    // The fields default to 0 and all of them are compared, so `{}` demands that a message leaves
    // nothing behind. For the auto mode cases this includes the mode itself, which the setup had
    // set to 1.
    struct Effect {
        int advance = 0, bar = 0, backlog = 0, command = 0, skipping = 0, autoMode = 0, move = 0;
    };
    struct Case {
        const char* name;
        Setup setup;
        UINT message;
        WPARAM wParam;
        Effect effect;
    };
    // A mode can end in two ways here. Ctrl up and a lost focus leave command 13 with skipping
    // still 1, since the next frame acts on the command; F8 and the mouse buttons clear skipping
    // at once and leave no command.
    const Case cases[] = {
        {"release: a click", plain, WM_LBUTTONUP, 0, {.advance = 1}},
        {"release while blocked", blocked, WM_LBUTTONUP, 0, {}},
        {"release under the lock", locked, WM_LBUTTONUP, 0, {}},
        {"release ends auto mode only", autoOn, WM_LBUTTONUP, 0, {}},
        {"release ends skipping only", skipping, WM_LBUTTONUP, 0, {}},
        {"press", plain, WM_LBUTTONDOWN, 0, {}},
        {"wheel up: the backlog", plain, WM_MOUSEWHEEL, Wheel(120), {.backlog = 1}},
        {"wheel down: a click", plain, WM_MOUSEWHEEL, Wheel(-120), {.advance = 1}},
        {"wheel under the lock", locked, WM_MOUSEWHEEL, Wheel(-120), {}},
        {"wheel brings the hidden window back, lock or not", hidden, WM_MOUSEWHEEL, Wheel(120),
         {.advance = 1, .bar = 1}},
        {"right button: the bar", plain, WM_RBUTTONUP, 0, {.bar = 1}},
        {"right button ends skipping only", skipping, WM_RBUTTONUP, 0, {}},
        {"right button under the lock", locked, WM_RBUTTONUP, 0, {}},
        {"Ctrl down starts skipping", plain, WM_KEYDOWN, VK_CONTROL, {.command = 13}},
        {"Ctrl down is not locked", locked, WM_KEYDOWN, VK_CONTROL, {.command = 13}},
        {"Ctrl down while skipping", skipping, WM_KEYDOWN, VK_CONTROL, {.skipping = 1}},
        {"Ctrl down with the bar open", barOpen, WM_KEYDOWN, VK_CONTROL, {}},
        {"Ctrl down ends auto mode first", autoOn, WM_KEYDOWN, VK_CONTROL, {.command = 13}},
        {"Ctrl up ends skipping", skipping, WM_KEYUP, VK_CONTROL, {.command = 13, .skipping = 1}},
        {"Ctrl up ends skipping under the lock", lockedSkipping, WM_KEYUP, VK_CONTROL,
         {.command = 13, .skipping = 1}},
        {"Ctrl up without skipping", plain, WM_KEYUP, VK_CONTROL, {}},
        {"Space hides the window", plain, WM_KEYUP, VK_SPACE, {.command = 15}},
        {"Space under the lock", locked, WM_KEYUP, VK_SPACE, {}},
        {"Space ends auto mode only", autoOn, WM_KEYUP, VK_SPACE, {}},
        {"Escape: the bar", plain, WM_KEYUP, VK_ESCAPE, {.bar = 1}},
        {"Page Up: the backlog", plain, WM_KEYUP, VK_PRIOR, {.backlog = 1}},
        {"Enter: a click", plain, WM_KEYUP, VK_RETURN, {.advance = 1}},
        {"Enter ends skipping only", skipping, WM_KEYUP, VK_RETURN, {}},
        {"Up outside a choice", plain, WM_KEYUP, VK_UP, {}},
        {"Up on a choice", choice, WM_KEYUP, VK_UP, {.move = -1}},
        {"Down on a choice", choice, WM_KEYUP, VK_DOWN, {.move = 1}},
        {"F5: save", plain, WM_KEYUP, VK_F5, {.command = 6}},
        {"F7: auto mode", plain, WM_KEYUP, VK_F7, {.command = 5}},
        {"F7 on a choice", choice, WM_KEYUP, VK_F7, {}},
        {"F7 ends skipping and toggles auto", skipping, WM_KEYUP, VK_F7, {.command = 5}},
        {"F7 with the bar open", barOpen, WM_KEYUP, VK_F7, {}},
        {"F8 starts skipping", plain, WM_KEYUP, VK_F8, {.command = 13}},
        {"F8 ends skipping", skipping, WM_KEYUP, VK_F8, {}},
        {"focus lost while skipping", skipping, WM_ACTIVATEAPP, 0, {.command = 13, .skipping = 1}},
        {"focus lost while skipping with the bar open", barOpenSkipping, WM_ACTIVATEAPP, 0, {.skipping = 1}},
        {"any key while blocked", blocked, WM_KEYUP, VK_SPACE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A scene of its own on a fresh state for each case.
        scene = std::make_unique<CGameMain>();
        scene->Bind(system.get(), &parts);
        // The assignment above destroyed the previous case's scene, so the system data must be
        // given the new pointer before a message is sent.
        system->GetSystemData().SetScene(scene.get());
        system->ResetGameState(*state);
        state->nInputLock = 0;
        state->nSelectionMode = 0;
        Settings() = SystemSettings{};
        // The setup comes after all the resets, which would otherwise undo it, and straight before
        // the message.
        c.setup(*this);
        Send(c.message, c.wParam);
        // No frame runs between the message and these reads, as it would use up the requests. The
        // values are given by position and must follow the order of Effect's fields.
        const Effect e{scene->GetAdvanceRequest(), scene->GetBarRequest(), scene->GetBacklogRequest(),
                       scene->GetPendingCommand(), scene->IsSkipping(), Settings().nAutoMode, scene->GetChoiceMove()};
        EXPECT_EQ(e.advance, c.effect.advance);
        EXPECT_EQ(e.bar, c.effect.bar);
        EXPECT_EQ(e.backlog, c.effect.backlog);
        EXPECT_EQ(e.command, c.effect.command);
        EXPECT_EQ(e.skipping, c.effect.skipping);
        EXPECT_EQ(e.autoMode, c.effect.autoMode);
        EXPECT_EQ(e.move, c.effect.move);
    }
}

TEST_F(SceneInput, EveryReleaseEndsTheHeldButtonEvenDuringATransition) {
    WaitingPage();
    Send(WM_LBUTTONDOWN);
    EXPECT_EQ(scene->IsLeftButtonHeld(), 1);
    // The block falls between the press and its release. The release must still clear the held
    // state, because no later message would do so, but it must not count as a click.
    scene->GetWaitLink().SetBlocked(1);
    Send(WM_LBUTTONUP);
    EXPECT_EQ(scene->IsLeftButtonHeld(), 0);
    EXPECT_EQ(scene->GetAdvanceRequest(), 0);
    // A press while blocked is not the scene's.
    Send(WM_LBUTTONDOWN);
    EXPECT_EQ(scene->IsLeftButtonHeld(), 0);
}

TEST_F(SceneInput, CtrlHeldSkipsAndReleasingItStops) {
    WaitingPage();
    Send(WM_KEYDOWN, VK_CONTROL);
    // Ctrl only leaves a command; the skipping starts when this frame carries it out.
    Frame();
    EXPECT_EQ(scene->IsSkipping(), 1);
    Send(WM_KEYUP, VK_CONTROL);
    Frame();
    EXPECT_EQ(scene->IsSkipping(), 0);
    // F8 toggles the same mode.
    Send(WM_KEYUP, VK_F8);
    Frame();
    EXPECT_EQ(scene->IsSkipping(), 1);
    Send(WM_KEYUP, VK_F8);
    // No frame is needed here: F8 during skipping clears the mode as the message arrives, unlike
    // Ctrl up above.
    EXPECT_EQ(scene->IsSkipping(), 0);
}

TEST_F(SceneInput, EnterOnAChoiceHoversTheFirstRowWithATargetFirst) {
    struct Case {
        const char* name;
        std::initializer_list<int> disabled;
        int hovered;
    };
    const Case cases[] = {
        {"every row enabled", {}, 0},
        {"row 0 without a target", {0}, 1},
        {"no row with a target", {0, 1, 2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new game with other rows. gtest's own SetUp comes before the first
        // TearDown here and its TearDown after the last SetUp, so the calls stay paired.
        TearDown();
        SetUp();
        Choices(c.disabled);
        Send(WM_KEYUP, VK_RETURN);
        EXPECT_EQ(scene->GetAdvanceRequest(), 0);
        EXPECT_EQ(scene->GetHoverChoice(), c.hovered);
        // With no target on any row there is nothing to hover, and so nothing for a second Enter
        // to pick.
        if (c.hovered < 0) continue;
        const RECT r = Row(c.hovered);
        // Enter moves the mouse itself into the row, 200 right and 20 down from its corner. If
        // only the hover index were set, the next frame's hit test at the old place would drop it.
        EXPECT_EQ(g_Mouse.GetPosition(), std::make_pair(int32_t{r.left + 200}, int32_t{r.top + 20}));
        // The next frame's hit test keeps the row; the next Enter picks it.
        Frame();
        EXPECT_EQ(scene->GetHoverChoice(), c.hovered);
        Send(WM_KEYUP, VK_RETURN);
        Frame();
        EXPECT_EQ(state->nSelectionMode, 0);
    }
}

TEST_F(SceneInput, ArrowKeysMoveOverTheRowsWithATargetAndWrap) {
    struct Case {
        const char* name;
        std::initializer_list<int> disabled;
        std::vector<WPARAM> keys;
        int hovered;
    };
    // With row 0 disabled, "up from nothing" gives 1, the first row with a target, and not the
    // last row. In "down from the last" the same rows are visited as 1, 2 and then 1 again.
    const Case cases[] = {
        {"down from nothing takes the first", {}, {VK_DOWN}, 0},
        {"up from nothing takes the first", {0}, {VK_UP}, 1},
        {"down twice", {}, {VK_DOWN, VK_DOWN}, 1},
        {"down skips a row without a target", {1}, {VK_DOWN, VK_DOWN}, 2},
        {"up from the first wraps to the last", {}, {VK_DOWN, VK_UP}, 2},
        {"down from the last wraps to the first", {0}, {VK_DOWN, VK_DOWN, VK_DOWN}, 1},
        {"the only row stays", {0, 2}, {VK_DOWN, VK_DOWN, VK_UP}, 1},
        {"no row with a target", {0, 1, 2}, {VK_DOWN, VK_UP}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Choices(c.disabled);
        // A key leaves a move of -1 or 1 that the next frame carries out, so a frame follows each
        // key.
        for (WPARAM key : c.keys) {
            Send(WM_KEYUP, key);
            Frame();
        }
        EXPECT_EQ(scene->GetHoverChoice(), c.hovered);
        // The move is used up even when no row could take it, as in the last case; otherwise it
        // would still be waiting in later frames.
        EXPECT_EQ(scene->GetChoiceMove(), 0);
    }
}

TEST_F(SceneInput, LeftAndRightMoveOverTheBarButtonsAndWrap) {
    struct Case {
        int from;
        WPARAM key;
        int to;
    };
    // The bar's buttons run from 6 to 12 and the moves wrap at both ends. From 0, no button
    // hovered, both keys go to 6.
    const Case cases[] = {{6, VK_LEFT, 12}, {12, VK_RIGHT, 6}, {8, VK_LEFT, 7}, {8, VK_RIGHT, 9},
                          {0, VK_LEFT, 6},  {0, VK_RIGHT, 6}};
    WaitingPage();
    scene->SetBarOpen(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        RECT r{};
        if (c.from) {
            ASSERT_EQ(CGameMain::GetButtonRect(c.from, &r), 0);
            g_Mouse.SetPosition(r.left + 30, r.top + 30);
        } else {
            // A place off the bar, so that the move message below finds no button.
            g_Mouse.SetPosition(400, 100);
        }
        // The hover still holds the button the previous case ended on. The move message makes the
        // scene take it from the mouse again before the key is sent.
        Send(WM_MOUSEMOVE);
        Send(WM_KEYUP, c.key);
        EXPECT_EQ(scene->GetHoverButton(), c.to);
        ASSERT_EQ(CGameMain::GetButtonRect(c.to, &r), 0);
        EXPECT_EQ(g_Mouse.GetPosition(), std::make_pair(int32_t{r.left + 30}, int32_t{r.top + 30}));
        // The hit test at the mouse's new place must agree with the hover, or the next mouse move
        // would change the button.
        EXPECT_EQ(scene->HitTestButtons(), c.to);
    }
    // With a bar button hovered, Enter presses it through a click.
    Send(WM_KEYUP, VK_RETURN);
    EXPECT_EQ(scene->GetAdvanceRequest(), 1);
}

TEST_F(SceneInput, EnterWithTheBarOpenHoversSaveFirst) {
    WaitingPage();
    scene->SetBarOpen(1);
    g_Mouse.SetPosition(400, 100);
    Send(WM_KEYUP, VK_RETURN);
    EXPECT_EQ(scene->GetAdvanceRequest(), 0);
    EXPECT_EQ(scene->GetHoverButton(), 6);
    // This is 30 in from button 6's corner on both axes: (40 + 30, 391 + 30).
    EXPECT_EQ(g_Mouse.GetPosition(), std::make_pair(int32_t{70}, int32_t{421}));
}

TEST_F(SceneInput, ButtonHitAreasExcludeTheirEdges) {
    struct Case {
        int x, y;
        bool barOpen;
        int selection;
        int code;
    };
    // Both edges are left out: button 6 spans 40 to 128, so 41 and 127 hit while 40 and 128 miss.
    // An open bar takes the icons' places out of play and a closed one the buttons'. During a
    // selection the icon at y = 500 still answers, but those for auto mode and skipping do not.
    const Case cases[] = {
        {41, 392, true, 0, 6},     {40, 392, true, 0, 0},     {127, 392, true, 0, 6},  {128, 392, true, 0, 0},
        {145, 400, true, 0, 7},    {665, 436, true, 0, 12},   {665, 437, true, 0, 0},  {100, 391, true, 0, 0},
        {750, 500, true, 0, 0},    {705, 492, false, 0, 15},  {704, 492, false, 0, 0}, {799, 519, false, 0, 15},
        {750, 520, false, 0, 0},   {750, 530, false, 0, 5},   {750, 530, false, 1, 0}, {750, 560, false, 0, 13},
        {750, 587, false, 3, 0},   {750, 500, false, 1, 15},  {100, 400, false, 0, 0},  {750, 491, false, 0, 0},
        {750, 588, false, 0, 0},   {750, 559, false, 0, 0},   {750, 525, false, 0, 0},
    };
    WaitingPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") bar " << c.barOpen);
        scene->SetBarOpen(c.barOpen);
        state->nSelectionMode = c.selection;
        EXPECT_EQ(scene->HitTestButtons(c.x, c.y), c.code);
    }
    RECT r{};
    EXPECT_EQ(CGameMain::GetButtonRect(12, &r), 0);
    EXPECT_EQ(r.left, 664);
    EXPECT_EQ(r.right, 752);
    // Code 13 is an icon and not a button of the bar, so it has no rectangle here.
    EXPECT_EQ(CGameMain::GetButtonRect(13, &r), -1);
}

TEST_F(SceneInput, ButtonsPressTheirCommandsUnlessTheBarForbidsIt) {
    WaitingPage();
    struct Case {
        int code;
        bool barOpen;
        int command;
    };
    const Case cases[] = {{5, false, 5}, {5, true, 0},   {13, false, 13}, {13, true, 0}, {6, true, 6},
                          {7, true, 7},  {10, true, 10}, {15, false, 15}, {14, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        scene->SetBarOpen(c.barOpen);
        scene->PressButton(c.code);
        EXPECT_EQ(scene->GetPendingCommand(), c.command);
        // Carries the command out and empties it, so that the 5 left by the first case isn't read
        // by the second, which expects 0. What the commands changed in the scene stays for the
        // following cases.
        scene->DispatchCommand();
    }
}

TEST_F(SceneInput, PendingCommandsActInTheNextFrame) {
    WaitingPage();
    // Cleared first, so that the 1 read below can come only from the command.
    scene->SetRedrawRequest(0);
    scene->PressButton(5);
    Frame();
    EXPECT_EQ(Settings().nAutoMode, 1);
    EXPECT_EQ(scene->GetRedrawRequest(), 1) << "the icons are drawn again with the mode";
    EXPECT_EQ(scene->GetPendingCommand(), 0);
    Send(WM_KEYUP, VK_F7);
    Frame();
    EXPECT_EQ(Settings().nAutoMode, 0);
    // Skipping starts only outside a selection.
    Send(WM_KEYDOWN, VK_CONTROL);
    Frame();
    EXPECT_EQ(scene->IsSkipping(), 1);
    scene->SetBarOpen(1);
    scene->PressButton(10);
    Frame();
    EXPECT_EQ(scene->IsBarOpen(), 0);
    // Space hides the window; a click brings it back.
    scene->SetSkipping(0);
    // Skipping is already off at this point, because a release during skipping does no more than
    // end it, and the click below has to bring the window back.
    Send(WM_KEYUP, VK_SPACE);
    Frame();
    EXPECT_EQ(scene->IsMessageWindowEnabled(), 0);
    Frames(2, kWindowFadeMs);  // the window fades out
    Send(WM_LBUTTONUP);
    Frame();
    EXPECT_EQ(scene->IsMessageWindowEnabled(), 1);
}

// Before the save screen takes its thumbnail, window 0's page is drawn whole
// into window 0's own text area, and only there.
TEST_F(SceneInput, TheSaveCommandDrawsWindowZerosPageIntoItsTextArea) {
    WaitingPage();
    // Both text areas get the same opaque colour as a marker, 60 by 30, and (30, 15) is its
    // middle. A marker that is gone shows that an area was drawn again.
    for (int layer : {3, 4}) ASSERT_EQ(scene->SetLayerColor(state->windowLayers[layer], 60, 30, 9, 9, 9, 255), 1);
    // The surface is looked up at each call and not kept, so the checks after the frame read what
    // the slot holds by then.
    auto area = [&](int layer) { return scene->GetSlots().GetSurface(state->windowLayers[layer].nSlot); };
    scene->PressButton(6);
    Frame();
    EXPECT_EQ(scene->GetPendingCommand(), 0);
    EXPECT_EQ(At(*area(3), 30, 15), (Rgb{0, 0, 0})) << "drawn again";
    // The area was cleared to transparent, not merely painted black over the marker.
    EXPECT_EQ(area(3)->GetAlphaPlane()->GetRow(15)[30], 0);
    EXPECT_EQ(At(*area(4), 30, 15), (Rgb{9, 9, 9})) << "window 1's text area stays";
}

// The looks of the icons, read back through the parts picture's coordinates.
TEST_F(SceneInput, IconsShowTheirHoveredHeldAndModeLooks) {
    WaitingPage();
    Settings().nButtonBar = 1;
    state->nSystemIcons = 1;
    state->windowLayers[0].nShown = 1;
    auto target = MakePage(800, 600);
    // The source x of the icon drawn at (704, y), or -1 for none. Read three
    // columns in: the sources are multiples of 4, so that a source one
    // column off shows in x / 4.
    const auto sourceX = [&](int y) {
        // Filled anew for each reading, so that an icon drawn by the previous call can't be
        // mistaken for one of this call.
        target->FillRect(0, 0, 800, 600, 1, 2, 3);
        scene->DrawButtons(target.get());
        const Rgb c = At(*target, 707, y + 1);
        if (c == Rgb{1, 2, 3}) return -1;
        // One row below the icon's top edge, so the looks of all three icons start at source row
        // 226.
        EXPECT_EQ(c.g, 227);
        // For the hovered auto icon the column read is 96 + 3 = 99, its red is 99 / 4 = 24, and 24
        // * 4 gives 96 again.
        return c.r * 4;
    };
    struct Case {
        const char* name;
        int mouseY;
        bool held, autoOn, skipping;
        int hide, autoIcon, skip;
    };
    // The held look lies 288 columns right of the hovered one: 0 and 288, 96 and 384, 192 and 480.
    // A mode that is on shows the held look without the mouse. The last case expects no skip icon
    // at all while the mouse is on it.
    const Case cases[] = {
        {"nothing hovered", 10, false, false, false, -1, -1, -1},
        {"hide hovered", 500, false, false, false, 0, -1, -1},
        {"hide held", 500, true, false, false, 288, -1, -1},
        {"auto hovered", 530, false, false, false, -1, 96, -1},
        {"auto held while off", 530, true, false, false, -1, 384, -1},
        {"auto on", 10, false, true, false, -1, 384, -1},
        {"skip hovered", 565, false, false, false, -1, -1, 192},
        {"skip held", 565, true, false, false, -1, -1, 480},
        {"skipping", 10, false, false, true, -1, -1, 480},
        {"skip hovered while skipping", 565, false, false, true, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Mouse.SetPosition(750, c.mouseY);
        scene->SetLeftButtonHeld(c.held);
        Settings().nAutoMode = c.autoOn;
        scene->SetSkipping(c.skipping);
        // The icons' top edges are 34 rows apart: 491, 525 and 559.
        EXPECT_EQ(sourceX(491), c.hide);
        EXPECT_EQ(sourceX(525), c.autoIcon);
        EXPECT_EQ(sourceX(559), c.skip);
    }
    // The frame hidden hides the icons; the switch off hides everything.
    g_Mouse.SetPosition(750, 500);
    // The mouse is over the hide icon with nothing held, where the table expects 0, so each -1
    // below is due to the switch just changed.
    scene->SetLeftButtonHeld(0);
    state->windowLayers[0].nShown = 0;
    EXPECT_EQ(sourceX(491), -1);
    // Shown again, so that only nButtonBar can account for the next -1.
    state->windowLayers[0].nShown = 1;
    Settings().nButtonBar = 0;
    EXPECT_EQ(sourceX(491), -1);
}

TEST_F(SceneInput, TheBarShowsItsHoveredButtonPressedWhileHeld) {
    WaitingPage();
    Settings().nButtonBar = 1;
    state->nSystemIcons = 1;
    scene->SetBarOpen(1);
    auto target = MakePage(800, 600);
    RECT r{};
    CGameMain::GetButtonRect(8, &r);
    g_Mouse.SetPosition(r.left + 10, r.top + 10);
    scene->DrawButtons(target.get());
    EXPECT_EQ(At(*target, 1, 351), (Rgb{0, 1, 100}));           // the bar's background
    EXPECT_EQ(At(*target, r.left + 4, 392), (Rgb{(176 + 4) / 4, 135, 100}));  // button 8 from (176, 134)
    // Its 46 rows end above the bar's own row 87.
    EXPECT_EQ(At(*target, r.left + 4, 436), (Rgb{(176 + 4) / 4, 179, 100}));
    // The bar's top is at y = 350, so row 437 shows the bar picture's row 437 - 350 = 87. The
    // button covers rows 391 to 436.
    EXPECT_EQ(At(*target, r.left + 4, 437), (Rgb{(r.left + 4) / 4, 87, 100}));
    scene->SetLeftButtonHeld(1);
    scene->DrawButtons(target.get());
    // The pressed look lies directly below the plain one in the picture: 134 + 46 = 180, and one
    // row in gives 181.
    EXPECT_EQ(At(*target, r.left + 4, 392), (Rgb{(176 + 4) / 4, 181, 100}));
}

TEST_F(SceneInput, TheWaitIconAnimatesOnlyWhileItMayShow) {
    WaitingPage();
    state->nWaitIcon = 1;
    auto target = MakePage(800, 600);
    // The source of the frame drawn at (668, 553).
    const auto drawn = [&] {
        target->FillRect(0, 0, 800, 600, 1, 2, 3);
        scene->DrawWaitIcon(target.get(), 668, 553);
        const Rgb c = At(*target, 668, 553);
        return c == Rgb{1, 2, 3} ? std::make_pair(-1, -1) : std::make_pair(c.r * 4, int{c.g});
    };
    // The first frame rests for 35 calls and the later ones last two calls each. The count goes by
    // calls of DrawWaitIcon and not by the clock, which stands still here.
    for (int i = 0; i < 35; ++i) ASSERT_EQ(drawn(), std::make_pair(616, 134)) << i;
    EXPECT_EQ(drawn(), std::make_pair(656, 134));
    EXPECT_EQ(drawn(), std::make_pair(656, 134));
    // A choice neither shows nor advances it.
    state->nSelectionMode = 1;
    EXPECT_EQ(drawn(), std::make_pair(-1, -1));
    state->nSelectionMode = 0;
    // The call made during the choice wasn't counted: this is the 38th that counts, the first of
    // frame 2.
    EXPECT_EQ(drawn(), std::make_pair(696, 134));
    // The second call of frame 2 and both calls of frames 3 to 7: 1 + 5 * 2 = 11.
    for (int i = 0; i < 11; ++i) drawn();
    EXPECT_EQ(drawn(), std::make_pair(616, 222));  // frame 8
    EXPECT_EQ(drawn(), std::make_pair(616, 222));
    // After frame 8 the animation starts over with the resting frame.
    EXPECT_EQ(drawn(), std::make_pair(616, 134));
    // Switched off it is not drawn, but time goes on.
    state->nWaitIcon = 0;
    EXPECT_EQ(drawn(), std::make_pair(-1, -1));
}

// A frame already on the screen costs no presentation: the same icon frame
// over a back buffer nothing has drawn on since is not drawn again; any
// drawing, or the next frame of the animation, draws it.
TEST_F(SceneInput, TheSameIconFrameIsNotDrawnAgainOverAnUnchangedBackBuffer) {
    WaitingPage();
    state->nWaitIcon = 1;
    auto target = MakePage(800, 600);
    target->FillRect(0, 0, 800, 600, 1, 2, 3);
    scene->DrawWaitIcon(target.get(), 668, 553);
    ASSERT_NE(At(*target, 668, 553), (Rgb{1, 2, 3}));
    target->ClearDirtyRect();  // presented
    scene->DrawWaitIcon(target.get(), 668, 553);
    // The call left the surface untouched, yet it counts for the animation, as the count below
    // relies on.
    EXPECT_FALSE(target->IsDirty());
    target->FillRect(0, 0, 1, 1, 9, 9, 9);
    target->ClearDirtyRect();
    // This fill is left unpresented and reaches only column 11, so a dirty rectangle that extends
    // to 708 must come from the icon.
    target->FillRect(10, 10, 1, 1, 9, 9, 9);
    scene->DrawWaitIcon(target.get(), 668, 553);
    RECT dirty;
    target->GetDirtyRect(&dirty);
    EXPECT_GE(dirty.right, 668 + 40) << "drawn again over a changed back buffer";
    // Three calls were made above, so these 33 end on the 36th, the first one past the rest.
    for (int i = 0; i < 33; ++i) {  // the rest of the 35 calls at rest, then frame 1
        // Cleared before each call, so that the dirty state after the loop tells of the last call
        // alone.
        target->ClearDirtyRect();
        scene->DrawWaitIcon(target.get(), 668, 553);
    }
    EXPECT_TRUE(target->IsDirty()) << "the animation's next frame";
    EXPECT_EQ(At(*target, 668, 553).r * 4, 656);
}

// A choice offered again by a load keeps the run's auto mode and does not
// bring skipping back, whatever the run's last choice saved.
TEST_F(SceneInput, AChoiceRestoredByALoadDoesNotSwitchSkippingOnWhenPicked) {
    // The setting that brings a mode back after a pick is on, so the 0 at the end can't be put
    // down to the setting.
    Settings().nKeepSkipAutoAfterChoice = 1;
    NewGame("<SltAdd 0,L0,T0>\r\n<SltRun>\r\n[L0]\r\nあ<KW>\r\n#");
    scene->SetSkipping(1);
    Frame();
    ASSERT_EQ(state->nSelectionMode, 1);
    EXPECT_EQ(scene->IsSkipping(), 0);  // the unread choice ends it
    // The scene is restored from its own live state, which offers the choice again as a load does.
    ASSERT_EQ(scene->RestoreScene(*state), 1);
    // The key hovers the only row wherever it lies on the screen, so that the release below picks
    // it.
    Send(WM_KEYUP, VK_DOWN);
    Frame();
    ASSERT_EQ(scene->GetHoverChoice(), 0);
    Send(WM_LBUTTONUP);
    Frame();
    EXPECT_EQ(state->nSelectionMode, 0);
    EXPECT_EQ(scene->IsSkipping(), 0);
}

// Auto mode stops while a choice waits; after the pick it comes back only
// when the setting to keep it is 1.
TEST_F(SceneInput, AutoModeComesBackAfterAPickOnlyWhenTheSettingKeepsIt) {
    // The 2 shows that the setting is compared with 1 and not merely tested for being nonzero.
    for (int32_t keep : {1, 0, 2}) {
        SCOPED_TRACE(keep);
        Settings().nKeepSkipAutoAfterChoice = keep;
        NewGame("<SltAdd 0,L0,T0>\r\n<SltRun>\r\n[L0]\r\nあ<KW>\r\n#");
        Settings().nAutoMode = 1;
        Frame();
        ASSERT_EQ(state->nSelectionMode, 1);
        // The choice itself switched the mode off, so a 1 after the pick means that it was brought
        // back and not that it had stayed on.
        EXPECT_EQ(Settings().nAutoMode, 0);
        Send(WM_KEYUP, VK_DOWN);
        Frame();
        ASSERT_EQ(scene->GetHoverChoice(), 0);
        Send(WM_LBUTTONUP);
        Frame();
        EXPECT_EQ(state->nSelectionMode, 0);
        EXPECT_EQ(Settings().nAutoMode, keep == 1 ? 1 : 0);
    }
}

}  // namespace
