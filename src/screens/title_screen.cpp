/*
 * Runs the title as a state machine that EventProc moves on by at most one step per call. The full
 * openings load the pictures and set the first state; after the fades the menu state waits until
 * WndProc or one of the Select methods puts an item into m_nSelected and sets kItemChosen.
 * ChooseItem then starts the matching fade or screen. While the title waits on another screen,
 * m_WaitLink holds back both EventProc and WndProc, so the step that starts a wait also sets the
 * state to resume in.
 */
#include "screens/title_screen.h"

#include "game/data/game_names.h"
#include "screens/extra_screen.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/text/sj_literal.h"
#include "host/window/window.h"
#include "platform/app/tov_app.h"
#include "resources/main_menu.h"
#include "screens/extra_screen.h"
#include "screens/save_load_screen.h"
#include "screens/screen_common.h"
#include "screens/screens.h"
#include "screens/system_screen.h"
#include "screens/wait_scene.h"

namespace {

// The title draws its picture on every second call.
uint8_t g_bDrawToggle = 0;

// One heroine's figure: its place and size on the background, then its source in the parts
// picture. Two versions lie side by side in row sy, sxOne for one of her two event-CG flags and
// sxBoth for both; in the third entry 576 + 408 = 984.
struct Figure {
    int dx, dy, width, height, sy, sxOne, sxBoth;
};
constexpr Figure kFigures[heroines::kCount] = {
    {352, 36, 448, 564, 562, 0, 448}, {369, 324, 288, 276, 0, 0, 288}, {392, 63, 408, 272, 0, 576, 984},
    {360, 0, 352, 263, 276, 0, 352},  {352, 0, 448, 290, 272, 704, 1152},
};
// Indexed by GetClearState, so the order has to follow its values 0, 1 and 2.
constexpr const char* kBackgrounds[3] = {"start_base_A.bmp", "start_base_B.bmp", "start_base_C.bmp"};
// Source columns of the lit bands in the parts picture, 240 apart, which is the width
// DrawHighlight copies.
constexpr int kHighlightX = 896;
constexpr int kHighlightHeldX = 1136;
constexpr int kHighlightY = 562;

// The screen lives in the game application and runs only while it stands.
int32_t Variable(std::string_view name) { return GetGameApp()->GetGameSystem()->GetVariables().GetValue(name); }

std::pair<int32_t, int32_t> Pointer() { return GetApp()->GetMouse()->GetPosition(); }

void ShowReturnToTitleText() {
    if (CGameApp* app = GetGameApp()) app->SetReturnMenuText(u8"タイトル画面に戻る(&T)"_sj);
}

}  // namespace

CTitleScreen::CTitleScreen() : m_nState(0), m_nSelected(-1), m_bButtonHeld(0) {
    SetHandler(0, &CTitleScreen::EventProc);
}

// Slot 0 points at a method of this class; putting the base's empty handler back keeps a late call
// from reaching a title that is already gone.
CTitleScreen::~CTitleScreen() { m_pfnHandler[0] = &CTask::EmptyProc; }

// Item 3 appears from clear state 1 on, item 5 only in state 2; the other valid items are there in
// each state. HitTest and DrawHighlight both ask here, so a band that is missing can be neither
// picked nor lit.
bool CTitleScreen::ItemPresent(int item, int clearState) {
    if (item == 3) return clearState == 1 || clearState == 2;
    if (item == 5) return clearState == 2;
    return item >= 0 && item < kItems;
}

int CTitleScreen::GetClearState() {
    if (Variable(game_names::kClearFlag) == 0) return 0;
    for (std::string_view flag : heroines::kEventCgFlags)
        if (Variable(flag) != 1) return 1;
    return 2;
}

int CTitleScreen::IsCleared() { return Variable(game_names::kClearFlag) == 1; }

// The parts picture has to be loaded before BuildBackground, which copies the figures out of it.
void CTitleScreen::StartOpen(int32_t state) {
    screens::SetMenuCommands(0, 0, 0, 0);
    screens::JoinFrame(this, this, m_WaitLink);
    m_Parts.Free();
    if (CGameApp* app = GetGameApp()) m_Parts.Load("TITLE_PARTS.BMP", app->GetPictureArchive());
    BuildBackground();
    m_nState = state;
    m_nSelected = -1;
    m_bButtonHeld = 0;
}

int CTitleScreen::Open() {
    StartOpen(kLogo);
    return 1;
}

int CTitleScreen::OpenSkipLogo() {
    StartOpen(kAfterLogo);
    return 1;
}

int CTitleScreen::OpenAtNewGame() {
    screens::SetMenuCommands(0, 0, 0, 0);
    screens::JoinFrame(this, this, m_WaitLink);
    m_nState = kStartNewGame;
    m_nSelected = -1;
    m_bButtonHeld = 0;
    return 1;
}

// Opens nothing itself: it only leaves item 1 for ChooseItem to act on in a later EventProc call.
// The request is dropped while the system screen is listed or the title is not, and the result is
// 1 either way.
int CTitleScreen::SelectLoad() {
    CGameApp* app = GetGameApp();
    if (!app || app->GetTaskList()->HasTask(app->GetSystemScreen())) return 1;
    if (!app->GetTaskList()->HasTask(this)) return 1;
    m_nState = kItemChosen;
    m_nSelected = 1;
    return 1;
}

// Mirrors SelectLoad with item 2; here the save/load screen is the one that must not be listed.
int CTitleScreen::SelectSystem() {
    CGameApp* app = GetGameApp();
    if (!app || app->GetTaskList()->HasTask(app->GetSaveLoadScreen())) return 1;
    if (!app->GetTaskList()->HasTask(this)) return 1;
    m_nState = kItemChosen;
    m_nSelected = 2;
    return 1;
}

// Only clear state 1 adds figures, since state 0 and state 2 have complete pictures of their own.
// The result replaces m_Background, which Draw then copies whole.
int CTitleScreen::BuildBackground() {
    const int clear = GetClearState();
    int sets[heroines::kCount] = {};
    bool figures = false;
    if (clear == 1) {
        for (int k = 0; k < heroines::kCount; ++k) {
            // Flags lie in pairs per heroine: k = 1 reads entries 2 and 3. The sum 0, 1 or 2 means
            // no figure, the sxOne version or the sxBoth version.
            sets[k] = (Variable(heroines::kEventCgFlags[2 * k]) == 1) +
                      (Variable(heroines::kEventCgFlags[2 * k + 1]) == 1);
            figures = figures || sets[k] != 0;
        }
    }
    CGameApp* app = GetGameApp();
    CArchive* archive = app->GetPictureArchive();
    // The same plain picture from the same archive is already there: nothing
    // but this function draws on it, so loading it again would change nothing.
    if (!figures && archive == m_pPlainArchive && m_Background.HasPixels() &&
        m_Background.GetFileName() == kBackgrounds[clear])
        return 1;
    m_Background.Free();
    // Cleared before loading and set again only when no figure is added, so a picture with figures
    // on it is not mistaken for the plain one next time.
    m_pPlainArchive = nullptr;
    m_Background.Load(kBackgrounds[clear], archive);
    if (!figures) {
        m_pPlainArchive = archive;
        return 1;
    }
    for (int k = 0; k < heroines::kCount; ++k) {
        if (sets[k] == 0) continue;
        const Figure& f = kFigures[k];
        m_Background.Blt(f.dx, f.dy, f.width, f.height, &m_Parts, sets[k] == 1 ? f.sxOne : f.sxBoth, f.sy, 2);
    }
    return 1;
}

int CTitleScreen::Draw(CDirectDrawSurface* target, int force) {
    // The toggle flips on each call, forced ones included. Unforced calls therefore draw on one
    // call and skip the next, while force = 1 draws whatever the toggle says.
    const uint8_t before = g_bDrawToggle;
    g_bDrawToggle ^= 1;
    if (!target || (force != 1 && before != 0)) return 1;
    target->Blt(0, 0, 800, 600, &m_Background, 0, 0, 0);
    // States above 7 are kMenu and later, so the pictures prepared for the fade-in carry no
    // highlight.
    if (m_nState > 7) DrawHighlight(target);
    return 1;
}

// Follows the pointer and not m_nSelected, which is why a choice by key has to warp the cursor.
// The lit area is slightly smaller than the one in HitTest: for item 0 it covers y 258 to 305,
// against 257 to 306 there.
void CTitleScreen::DrawHighlight(CDirectDrawSurface* target) {
    const auto [x, y] = Pointer();
    if (x < kBandLeft + 1 || x > kBandRight) return;
    const int clear = GetClearState();
    for (int item = 0; item < kItems; ++item) {
        const int top = BandTop(item);
        if (y <= top || y >= top + kBandHeight - 1 || !ItemPresent(item, clear)) continue;
        target->Blt(kBandLeft, top, 240, kBandHeight, &m_Parts, m_bButtonHeld ? kHighlightHeldX : kHighlightX,
                    kHighlightY + kBandHeight * item, 2);
        return;
    }
}

// Bands touch without gaps, so the first one holding y decides: y = 410 falls into item 3 (407 to
// 456), and gives -1 if that item is absent.
int CTitleScreen::HitTest() const {
    const auto [x, y] = Pointer();
    if (x < kBandLeft || x > kBandRight) return -1;
    const int clear = GetClearState();
    for (int item = 0; item < kItems; ++item) {
        const int top = BandTop(item);
        if (y >= top && y <= top + kBandHeight - 1) return ItemPresent(item, clear) ? item : -1;
    }
    return -1;
}

// Moves the pointer into the selected band so that DrawHighlight lights it. For item 1 the client
// point is (60, 327), inside 307 to 356. With no valid selection nothing moves.
void CTitleScreen::WarpCursor() {
    if (m_nSelected < 0 || m_nSelected >= kItems || !GetApp()) return;
    const int top = BandTop(m_nSelected);
    RECT window{};
    host::GetWindowRect(GetAppWindow(), &window);
    const int menu = host::GetSystemMetrics(SM_CYMENU);
    host::SetCursorPos(window.left + 60, window.top + 2 * menu + top + 20);
    // The layer may not report a warp as a move: the hit test must see it
    // where the warp lands on the client.
    GetApp()->GetMouse()->SetPosition(60, top + 20);
}

// Each caller starts or opens the worker first, then calls this, and sets the state to resume in
// within the same step.
void CTitleScreen::WaitFor(CTaskWaitLink& worker) {
    worker.SetWaiter(&m_WaitLink);
    m_WaitLink.SetBlocked(1);
}

LRESULT CTitleScreen::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (m_WaitLink.IsBlocked()) return 0;
    const int clear = GetClearState();
    // The last item for the arrow keys to wrap at: 5 exists only in clear state 2, otherwise the
    // list ends at 4.
    const int last = clear == 2 ? 5 : 4;
    switch (message) {
    case WM_MOUSEMOVE:
        m_nSelected = HitTest();
        break;
    case WM_LBUTTONDOWN:
        m_bButtonHeld = 1;
        break;
    case WM_LBUTTONUP:
        m_bButtonHeld = 0;
        if (m_nState == kMenu) {
            // A release outside the bands leaves -1; ChooseItem's default case then just returns
            // to the menu.
            if (m_nSelected == -1) m_nSelected = HitTest();
            m_nState = kItemChosen;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_RETURN) {
            if (m_nState != kMenu) break;
            // The first Enter without a selection only selects item 0; a second one chooses it.
            if (m_nSelected == -1) {
                m_nSelected = 0;
                WarpCursor();
            } else {
                m_nState = kItemChosen;
            }
        } else if (wParam == VK_UP) {
            if (m_nSelected == -1) m_nSelected = 0;
            else if (m_nSelected == 0) m_nSelected = last;
            else if (m_nSelected == 4) m_nSelected = IsCleared() ? 3 : 2;
            else --m_nSelected;
            WarpCursor();
        } else if (wParam == VK_DOWN) {
            if (m_nSelected == -1 || m_nSelected >= last) m_nSelected = 0;
            else if (m_nSelected == 2) m_nSelected = IsCleared() ? 3 : 4;
            else ++m_nSelected;
            WarpCursor();
        }
        break;
    default:
        break;
    }
    return 0;
}

int CTitleScreen::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    CGameApp* app = GetGameApp();
    CDirectDrawSurface* back = screens::BackBuffer();
    CDirectDrawSurface* work1 = app->GetWorkSurface1();
    CDirectDrawSurface* work2 = app->GetWorkSurface2();
    switch (m_nState) {
    case kLogo:
        screens::CopySurface(work1, back);
        work2->Free();
        work2->Load("brand_BG.bmp", app->GetPictureArchive());
        // Later screens fade to and from this surface: it stays 800 x 600.
        screens::EnsureScreenSurface(work2);
        screens::StartFade(m_WaitLink, 1000, work1, work2, 1);
        m_nState = kLogoShown;
        break;
    case kLogoShown:
        // A click during the logo's fade skips the wait and goes straight on to the title picture.
        if (screens::TakeFadeClicked()) {
            m_nState = kFadeIn;
            break;
        }
        app->GetWaitScene()->Start(2000);
        WaitFor(app->GetWaitScene()->m_WaitLink);
        app->GetWaitScene()->SetSkippable(1);
        m_nState = kAfterLogo;
        break;
    case kAfterLogo:
        m_nState = kFadeIn;
        break;
    case kFadeIn:
    case kShortFadeIn:
        // Forced, because a call skipped by the toggle would leave the old contents of the work
        // surface as the fade's target.
        Draw(work1, 1);
        screens::CopySurface(work2, back);
        screens::StartFade(m_WaitLink, m_nState == kFadeIn ? 1000 : 500, work2, work1, 0);
        m_nState = kShown;
        break;
    case kShown:
        app->EnableMenuCommand(IDM_LOAD, 1);
        app->EnableMenuCommand(IDM_SYSTEM, 1);
        app->PlayBgm(game_names::kTitleMusic, 1, 0);
        // A release that arrives while the title is blocked is dropped by WndProc, so the flag
        // could still be set from before.
        m_bButtonHeld = 0;
        m_nState = kMenu;
        break;
    case kMenu:
        Draw(back, 0);
        break;
    case kItemChosen:
        ChooseItem();
        break;
    case kStartNewGame:
        app->StopSe();
        app->GetGameMain()->NewGame(game_names::kFirstScript);
        app->GetGameMain()->Start();
        app->SetMenuMode(0);
        ShowReturnToTitleText();
        // The title stays blocked while the game runs. The state is set ahead to kFadeIn, so once
        // unblocked it fades its picture in again.
        m_WaitLink.SetBlocked(1);
        m_nState = kFadeIn;
        screens::SetMenuCommands(1, 1, 1, 1);
        break;
    case kBackFromLoad:
        // Only a completed load starts the game; a cancelled one returns to the menu without a new
        // fade.
        if (app->GetSaveLoadScreen()->IsLoaded()) {
            app->GetGameMain()->Start();
            app->SetMenuMode(0);
            ShowReturnToTitleText();
            m_WaitLink.SetBlocked(1);
            m_nState = kFadeIn;
        } else {
            m_nState = kMenu;
        }
        break;
    case kOpenGallery:
        app->StopSe();
        app->FadeOutBgm();
        app->GetExtraGallery()->Open(back, 0);
        WaitFor(app->GetExtraGallery()->m_WaitLink);
        // Going through kShown starts the title music again, which was faded out above.
        m_nState = kShown;
        break;
    case kOpenSystem:
        app->StopSe();
        app->GetSystemScreen()->Open();
        WaitFor(app->GetSystemScreen()->m_WaitLink);
        m_nState = kShown;
        break;
    default:
        break;
    }
    return 0;
}

void CTitleScreen::ChooseItem() {
    CGameApp* app = GetGameApp();
    CDirectDrawSurface* back = screens::BackBuffer();
    CDirectDrawSurface* work1 = app->GetWorkSurface1();
    CDirectDrawSurface* work2 = app->GetWorkSurface2();
    switch (m_nSelected) {
    case 0:
        Draw(work2, 1);
        work1->FillRect(0, 0, 800, 600, 0, 0, 0);
        screens::StartFade(m_WaitLink, 500, work2, work1, 0);
        m_nState = kStartNewGame;
        screens::SetMenuCommands(0, 0, 0, 0);
        break;
    case 1:
        app->StopSe();
        app->GetSaveLoadScreen()->Open(back, CSaveLoadScreen::kLoad);
        WaitFor(app->GetSaveLoadScreen()->m_WaitLink);
        m_nState = kBackFromLoad;
        break;
    case 2:
        // The system screen is prepared and drawn off screen first, so the fade has its finished
        // picture as target; kOpenSystem opens it for real afterwards.
        app->GetSystemScreen()->Prepare();
        app->GetSystemScreen()->Draw(work2);
        screens::CopySurface(work1, back);
        screens::StartFade(m_WaitLink, 500, work1, work2, 0);
        m_nState = kOpenSystem;
        break;
    case 3:
        Draw(work2, 1);
        m_nState = kOpenGallery;
        break;
    case 4:
        app->RequestExit();
        // The menu goes on running for as long as the program does after the request.
        m_nState = kMenu;
        break;
    case 5:
        app->StopSe();
        app->GetExtraScreen()->Open();
        WaitFor(app->GetExtraScreen()->m_WaitLink);
        m_nState = kShortFadeIn;
        break;
    default:
        m_nState = kMenu;
        break;
    }
}
