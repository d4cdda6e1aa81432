/*
 * Runs the extras screens, a CG gallery, a replay list and a music room, on one 800 × 600 page.
 * Open registers the object for messages and as a task; WndProc then turns clicks into item
 * numbers through HitTest and passes them to OnClick, while EventProc redraws the page or takes
 * the next step according to m_nState. A change of page copies the back buffer to m_FadeSource,
 * prepares the goal in m_PagePicture and calls StartFade, which blocks m_WaitLink. While that link
 * is blocked, input is ignored and EventProc does nothing, so the effect can finish before the
 * next step.
 */
#include "screens/extra_gallery.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "effects/effects.h"
#include "game/data/game_names.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"
#include "platform/app/mouse.h"
#include "platform/app/tov_window.h"
#include "platform/draw/display_task.h"
#include "platform/files/archive.h"
#include "resources/main_menu.h"
#include "screens/confirm_scene.h"
#include "screens/extra_data.h"
#include "screens/screens.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kCellX[4] = {20, 151, 282, 413};
constexpr int kCellY[4] = {67, 167, 267, 367};
// Source x by tab number; the pictures do not lie in tab order, tab 1 being at 128 and tab 2 at
// 64.
constexpr int kTabSourceX[5] = {0, 128, 64, 192, 256};
constexpr int kModeButtonSourceX[3] = {344, 120, 0};  // by the mode it leads to: CG, replay, music

CGameApp* App() { return GetGameApp(); }

// The replay marks that may stand before a script name, by entry type 1 to 3.
std::string_view Mark(int type) {
    switch (type) {
        case 1: return u8"□"_sj;
        case 2: return u8"○"_sj;
        case 3: return u8"×"_sj;
        default: return {};
    }
}

// 0 means no mark. Mark(0) is empty, so a caller can strip the mark's length without testing for
// that case.
int MarkOf(std::string_view script) {
    for (int t = 1; t <= 3; ++t)
        if (script.substr(0, Mark(t).size()) == Mark(t)) return t;
    return 0;
}

// Both edges count as inside, so touching rectangles share a line and the order of the tests
// decides. At x 64 the first page button wins over the second.
bool Inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

}  // namespace

CExtraGallery::CExtraGallery()
    : m_nPageCount(2), m_nTab(0), m_nPage(0), m_nEntry(0), m_nVariant(0), m_bPanPending(0), m_bButtonHeld(0),
      m_nMode(kModeCg), m_nState(kClosed), m_bWaitingForPan(0) {
    SetHandler(0, &CExtraGallery::EventProc);
}

// Puts the base class's empty handler back, because EventProc must not be called once this part of
// the object is gone.
CExtraGallery::~CExtraGallery() { m_pfnHandler[0] = &CTask::EmptyProc; }

void CExtraGallery::FreePictures() {
    for (CDirectDrawSurface* s : {&m_FadeSource, &m_PagePicture, &m_Base, &m_Parts, &m_Return, &m_TabPicture,
                                  &m_Thumbnails, &m_Viewer, &m_MusicParts})
        s->Free();
}

// Both pictures must be filled before the call. The effect's link is given this object's link as
// its waiter, and blocking that link holds back EventProc and WndProc meanwhile.
void CExtraGallery::StartFade(uint32_t ms, int skippable) {
    CGameApp* app = App();
    CCrossEffect* fade = app->GetExtraCrossEffect();
    fade->SetKeepTarget(0);
    fade->Start(ms, app->GetDraw()->GetBackBuffer(), &m_FadeSource, &m_PagePicture, 1, nullptr);
    fade->m_WaitLink.SetWaiter(&m_WaitLink);
    fade->SetSkippable(skippable);
    m_WaitLink.SetBlocked(1);
}

// A picture in under starts a fresh visit: the selection is reset and that picture becomes the one
// faded to on leaving. With null, the previous mode, tab and page are kept, and the title screen
// is drawn into m_Return instead.
int CExtraGallery::Open(CDirectDrawSurface* under, int) {
    CGameApp* app = App();
    app->GetWindow()->GetTargetList()->Register(this, 0);
    app->GetTaskList()->AddTask(this, kPriorityScreen);
    m_WaitLink.SetBlocked(0);
    app->EnableMenuCommand(IDM_RETURN_TO_TITLE, 1);
    app->EnableMenuCommand(IDM_SAVE, 0);
    app->EnableMenuCommand(IDM_LOAD, 0);
    app->EnableMenuCommand(IDM_SYSTEM, 0);
    if (under) {
        m_nTab = m_nPage = m_nEntry = m_nVariant = 0;
        m_nMode = kModeCg;
    }
    m_bPanPending = 0;
    m_bWaitingForPan = 0;
    m_nState = kBrowsing;
    app->PlayBgm("19.ogg", 1, 0);
    CArchive* pictures = app->GetPictureArchive();
    m_MusicParts.Free();
    m_MusicParts.Load("mode_music_parts.bmp", pictures);
    m_Parts.Free();
    m_Parts.Load("omake_parts.bmp", pictures);
    // Needs the mode and tab settled above, and must come before DrawPage, which copies from the
    // pictures loaded here.
    LoadPageImages(m_nTab, m_nPage);
    m_Return.Create(kWidth, kHeight, DDSCAPS_SYSTEMMEMORY);
    if (under)
        m_Return.Blt(0, 0, kWidth, kHeight, under, 0, 0, 0);
    else
        app->GetTitleScreen()->Draw(&m_Return, 1);
    m_PagePicture.Create(kWidth, kHeight, DDSCAPS_SYSTEMMEMORY);
    m_FadeSource.Create(kWidth, kHeight, DDSCAPS_SYSTEMMEMORY);
    m_FadeSource.Blt(0, 0, kWidth, kHeight, app->GetDraw()->GetBackBuffer(), 0, 0, 0);
    DrawPage(&m_PagePicture);
    StartFade(1000, 1);
    return 1;
}

// Sets the gallery aside while a replay runs. Unlike Close it does not signal the wait link or
// stop the music, and it leaves the return command enabled. The mode, tab and page are untouched,
// so Open with null can show the same page again.
int CExtraGallery::HideForReplay() {
    CGameApp* app = App();
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
    FreePictures();
    app->EnableMenuCommand(IDM_RETURN_TO_TITLE, 1);
    app->EnableMenuCommand(IDM_SYSTEM, 1);
    app->EnableMenuCommand(IDM_SAVE, 0);
    app->EnableMenuCommand(IDM_LOAD, 0);
    return 1;
}

int CExtraGallery::Close() {
    CGameApp* app = App();
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
    m_WaitLink.Signal();
    FreePictures();
    app->EnableMenuCommand(IDM_RETURN_TO_TITLE, 0);
    app->EnableMenuCommand(IDM_SAVE, 0);
    app->EnableMenuCommand(IDM_LOAD, 1);
    app->EnableMenuCommand(IDM_SYSTEM, 1);
    app->StopBgm();
    return 1;
}

void CExtraGallery::Leave() {
    // EventProc calls Close in this state once the fade is over. Closing here would free the two
    // pictures that the fade still reads.
    m_nState = kLeaving;
    m_nPage = 0;
    LoadPageImages(m_nTab, m_nPage);
    m_FadeSource.Blt(0, 0, kWidth, kHeight, App()->GetDraw()->GetBackBuffer(), 0, 0, 0);
    m_PagePicture.Blt(0, 0, kWidth, kHeight, &m_Return, 0, 0, 0);
    StartFade(500, 1);
}

// 0 means that the gallery is not running or that a pan is in progress, and nothing was asked. 1
// means that the question was put, whatever the answer.
int CExtraGallery::ConfirmReturnToTitle() {
    CGameApp* app = App();
    if (!app->GetTaskList()->HasTask(this) || m_bKilled) return 0;
    if (m_bWaitingForPan && m_WaitLink.IsBlocked()) return 0;
    CConfirmScene* confirm = app->GetConfirmScene();
    confirm->Ask(u8"タイトルに戻ります、宜しいですか？"_sj);
    if (confirm->GetResult() == CConfirmScene::kYes) Leave();
    return 1;
}

int CExtraGallery::LoadPageImages(int tab, int page) {
    CArchive* pictures = App()->GetPictureArchive();
    static const char* const kBases[3] = {"mode_graph_base.bmp", "mode_rply_base.bmp", "mode_music_base.bmp"};
    const int mode = (m_nMode >= kModeCg && m_nMode <= kModeMusic) ? m_nMode : kModeCg;
    // HitTest and DrawPage take the number of page buttons from here, so it must follow each
    // change of mode.
    m_nPageCount = mode == kModeCg ? 2 : 1;
    m_Base.Free();
    m_Base.Load(kBases[mode], pictures);
    m_Thumbnails.Free();
    // The music room has neither a tab picture nor thumbnails, so the base is enough.
    if (mode == kModeMusic) return 1;
    std::string character = mode == kModeCg ? "chara_change_graph_" : "chara_change_rply_";
    if (tab >= 0 && tab < heroines::kCount)
        character += std::string(heroines::kAbbreviations[tab]) + ".bmp";
    else
        character += "etc.bmp";
    m_TabPicture.Free();
    // The tab's picture is laid into the base once, after a Load that returned 0. DrawPage then
    // gets both in one copy, and the separate surface can be freed.
    if (m_TabPicture.Load(character, pictures) == 0) m_Base.Blt(376, 0, 424, 544, &m_TabPicture, 0, 0, 1);
    m_TabPicture.Free();
    char sheet[48];
    // File names count from 1 where the members count from 0: tab 2, page 1 in CG mode gives
    // "cg_sum3-2.bmp".
    std::snprintf(sheet, sizeof sheet, mode == kModeCg ? "cg_sum%d-%d.bmp" : "scene_sum%d-%d.bmp", tab + 1, page + 1);
    m_Thumbnails.Load(sheet, pictures);
    return 1;
}

bool CExtraGallery::PictureSeen(const char* name) const {
    if (!name || !*name) return false;
    CGameApp* app = App();
    // The flag is numbered by the picture's index in the archive, so a name the archive does not
    // hold reads as unseen.
    const CArchiveEntry* entry = app->GetPictureArchive()->Find(std::string(name) + ".bmp");
    if (!entry) return false;
    // An index past the flag table reads as unseen.
    const int32_t index = entry->dwIndex > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(entry->dwIndex);
    return app->GetGameSystem()->GetSystemData().GetSeenFlag(index) != 0;
}

int CExtraGallery::GetEntryState(int cell) const {
    if (cell < 0 || cell >= 16) return kEmpty;
    const CExtraData* data = App()->GetExtraData();
    if (m_nMode == kModeCg) {
        // A tab takes 32 groups, 16 to a page: tab 2, page 1, cell 5 is group 85. The last cell of
        // tab 5 is group 191, the highest the table can hold.
        const ExtraCgEntry* group = data->GetCg(m_nTab * 32 + m_nPage * 16 + cell);
        if (!group) return kEmpty;
        if (group->nVariants <= 0) return kAvailable;
        // A name of "x" leaves the cell blank. Otherwise the first picture alone decides whether
        // the group is open; ShowEntry checks the others one by one.
        if (std::strcmp(group->images[0].szName, "x") == 0) return kEmpty;
        return PictureSeen(group->images[0].szName) ? kAvailable : kLocked;
    }
    if (m_nMode == kModeReplay) {
        const ExtraMemEntry* replay = data->GetReplay(m_nTab * 16 + cell);
        if (!replay || std::strcmp(replay->szScript, "x") == 0) return kEmpty;
        // The condition must evaluate to exactly 1; another non-zero value leaves the replay
        // locked.
        return App()->GetGameSystem()->EvalOperand(FieldText(replay->szCondition)) == 1 ? kAvailable : kLocked;
    }
    return kEmpty;
}

// Both outputs may be null. In CG mode the file is that of the current m_nVariant, so the result
// changes as a group is paged through.
bool CExtraGallery::GetEntryFile(int cell, std::string* file, int* type) const {
    const CExtraData* data = App()->GetExtraData();
    if (type) *type = 0;
    if (m_nMode == kModeCg) {
        const ExtraCgEntry* group = data->GetCg(m_nTab * 32 + m_nPage * 16 + cell);
        if (!group || m_nVariant < 0 || m_nVariant >= group->nVariants) return false;
        const std::string_view name = FieldText(group->images[m_nVariant].szName);
        if (name.empty()) return false;
        if (file) *file = std::string(name) + ".bmp";
        return true;
    }
    if (m_nMode == kModeReplay) {
        const ExtraMemEntry* replay = data->GetReplay(m_nTab * 16 + cell);
        if (!replay) return false;
        std::string_view script = FieldText(replay->szScript);
        const int mark = MarkOf(script);
        // The mark chooses the cover picture and is no part of the file name, so it comes off
        // before the length is cut and ".txt" added.
        script.remove_prefix(Mark(mark).size());
        if (script.size() > 31) script = script.substr(0, 31);
        if (type) *type = mark;
        if (script.empty()) return false;
        if (file) *file = std::string(script) + ".txt";
        return true;
    }
    return false;
}

// Cells run across, then down: cell 6 is column 2, row 1, at 282, 167. For a cell out of range, x
// and y are left unset.
bool CExtraGallery::CellRect(int cell, int* x, int* y) const {
    if (cell < 0 || cell >= 16) return false;
    *x = kCellX[cell % 4];
    *y = kCellY[cell / 4];
    return true;
}

// Returns the item number that OnClick acts on and DrawPage highlights, so the three must change
// together. 1 to 5 are the tabs, 6 the extra CG tab, 7 and 8 the pages, 11 to 13 the modes; 0 is a
// point on nothing.
int CExtraGallery::HitTest(int x, int y) const {
    for (int t = 0; t < 5; ++t)
        if (Inside(x, y, 12 + 66 * t, 500, 76 + 66 * t, 600)) return t + 1;
    if (m_nMode == kModeCg) {
        if (Inside(x, y, 342, 500, 406, 600)) return 6;
        for (int n = 0; n < 2 && n < m_nPageCount; ++n)
            if (Inside(x, y, 8 + 56 * n, 465, 64 + 56 * n, 495)) return 7 + n;
    }
    // The two mode buttons other than the current mode; on their shared edge
    // the right one wins, in music mode the left one.
    const int atRight = m_nMode == kModeReplay ? 13 : 11;
    // Worked through by mode: CG has music (13) at the left and replay (11) at the right, replay
    // has CG (12) and music (13), music has CG (12) and replay (11).
    const int atLeft = m_nMode == kModeCg ? 13 : 12;
    const bool inRight = Inside(x, y, 572, 544, 692, 600);
    const bool inLeft = Inside(x, y, 452, 544, 572, 600);
    if (m_nMode == kModeMusic) {
        if (inLeft) return atLeft;
        if (inRight) return atRight;
    } else {
        if (inRight) return atRight;
        if (inLeft) return atLeft;
    }
    if (Inside(x, y, 692, 544, 796, 600)) return kItemLeave;
    if (m_nMode == kModeMusic) {
        for (int t = 0; t < kTracks; ++t) {
            // Two columns of 11: track 13 is column 1, row 2, with its corner at 418, 171.
            // DrawPage repeats this arithmetic.
            const int c = t / 11, r = t % 11;
            if (Inside(x, y, 124 + 294 * c, 101 + 35 * r, 388 + 294 * c, 136 + 35 * r)) return kFirstTrack + t;
        }
    } else {
        for (int k = 0; k < 16; ++k)
            if (Inside(x, y, kCellX[k % 4], kCellY[k / 4], kCellX[k % 4] + 120, kCellY[k / 4] + 90))
                return kFirstCell + k;
    }
    return 0;
}

int CExtraGallery::DrawPage(CDirectDrawSurface* target) {
    CGameApp* app = App();
    target->Blt(0, 0, kWidth, kHeight, &m_Base, 0, 0, 0);
    // The pointer is read at the time of drawing, so a page prepared for a fade already shows the
    // highlight under it.
    const auto [mx, my] = g_Mouse.GetPosition();
    const int hover = HitTest(mx, my);
    const int held = m_bButtonHeld;
    // Tabs.
    for (int t = 0; t < 5; ++t)
        if (t == m_nTab || hover == t + 1) target->Blt(12 + 66 * t, 500, 64, 100, &m_Parts, kTabSourceX[t], 0, 1);
    if (m_nMode == kModeCg && (m_nTab == 5 || hover == 6)) target->Blt(342, 500, 64, 100, &m_Parts, 320, 0, 1);
    // Page buttons.
    if (m_nMode == kModeCg) {
        target->Blt(0, 465, m_nPageCount * 62, 30, &m_Parts, 224, 272, 1);
        for (int n = 0; n < m_nPageCount && n < 2; ++n) {
            // -1 draws nothing over the strip. The pointer comes first: a held button uses row
            // 212, otherwise the current page uses 242 and the other 272.
            int sy = -1;
            if (hover == 7 + n)
                sy = held ? 212 : (n == m_nPage ? 242 : 272);
            else if (n == m_nPage)
                sy = 242;
            if (sy >= 0) target->Blt(8 + 56 * n, 465, 56, 30, &m_Parts, 56 * n, sy, 1);
        }
    }
    // Mode buttons and leave, only under the pointer.
    if (hover >= 11 && hover <= 13) {
        const int leadsTo = hover == 11 ? kModeReplay : (hover == 12 ? kModeCg : kModeMusic);
        // Must pick the side HitTest used: 11 occurs only at the right, 12 only at the left, and
        // 13 at the right in replay mode but at the left in CG mode.
        const bool right = hover == (m_nMode == kModeReplay ? 13 : 11);
        target->Blt(right ? 572 : 452, 544, 120, 56, &m_Parts, kModeButtonSourceX[leadsTo], held ? 156 : 100, 1);
    }
    if (hover == kItemLeave) target->Blt(692, 544, 104, 56, &m_Parts, 240, held ? 156 : 100, 1);
    if (m_nMode == kModeMusic) {
        const bool playing = app->IsBgmPlaying() != 0;
        for (int t = 0; t < kTracks; ++t) {
            const int c = t / 11, r = t % 11;
            int sx = -1;
            if (t == m_nEntry && playing)
                sx = 528;
            else if (hover == kFirstTrack + t)
                sx = held ? 264 : 0;
            if (sx >= 0) target->Blt(124 + 294 * c, 101 + 35 * r, 264, 35, &m_MusicParts, sx, 35 * t, 0);
        }
        return 1;
    }
    const CExtraData* data = app->GetExtraData();
    for (int k = 0; k < 16; ++k) {
        const int x = kCellX[k % 4], y = kCellY[k / 4];
        const int state = GetEntryState(k);
        if (state == kEmpty) continue;
        // The tint goes down first, shifted by 2 and 4 pixels, so that a thumbnail copied over it
        // leaves a strip at the right and bottom.
        target->TintRect(x + 2, y + 4, 120, 90, 128, 0, 0, 0);
        if (state == kAvailable) {
            target->Blt(x, y, 120, 90, &m_Thumbnails, 120 * (k % 4), 90 * (k / 4), 0);
            if (hover == kFirstCell + k) target->Blt(x - 2, y - 2, 128, 94, &m_Parts, 384, 302, 1);
            continue;
        }
        // The cover of a locked cell; for a replay, the mark before the script name selects
        // another one.
        int sx = 384, sy = 0;
        if (m_nMode == kModeReplay) {
            const ExtraMemEntry* replay = data->GetReplay(m_nTab * 16 + k);
            switch (replay ? MarkOf(FieldText(replay->szScript)) : 0) {
                case 1: sx = 256, sy = 302; break;
                case 2: sx = 128, sy = 302; break;
                case 3: sx = 0, sy = 302; break;
                default: break;
            }
        }
        target->Blt(x, y, 120, 90, &m_Parts, sx, sy, 1);
    }
    return 1;
}

int CExtraGallery::OnClick(int item) {
    CGameApp* app = App();
    // While a picture is shown, a click anywhere moves on. The item is ignored because HitTest
    // still measures against the page that the picture hides.
    if (m_nState == kViewing) return ShowEntry(m_nEntry, 0);
    if (item >= kFirstTrack && item < kFirstTrack + kTracks) {
        m_nEntry = item - kFirstTrack;
        app->StopBgm();
        const ExtraNameEntry* music = app->GetExtraData()->GetMusic(m_nEntry);
        if (music && music->szName[0]) app->PlayBgm((std::string(music->szName) + ".ogg").c_str(), 0, 1);
    } else if (item >= 1 && item <= 5) {
        m_nTab = item - 1;
        m_nPage = 0;
    } else if (item == 6) {
        if (m_nMode == kModeCg) {
            m_nTab = 5;
            m_nPage = 0;
        }
    } else if (item >= 7 && item <= 10) {
        m_nPage = item - 7;
    } else if (item == 11 || item == 12) {
        m_nMode = item == 11 ? kModeReplay : kModeCg;
        m_nPage = 0;
        app->PlayBgm("19.ogg", 1, 0);
        // The replay list has five tabs, so the sixth CG tab falls back to the first.
        if (m_nMode == kModeReplay && m_nTab == 5) m_nTab = 0;
    } else if (item == 13) {
        m_nMode = kModeMusic;
        // No track is selected yet; otherwise the music already playing would light up the last
        // entry used.
        m_nEntry = -1;
        m_nPage = 0;
    } else if (item == kItemLeave) {
        m_nState = kLeaving;
        m_nPage = 0;
    } else if (item >= kFirstCell && item < kFirstCell + 16) {
        m_nEntry = item - kFirstCell;
        m_nVariant = 0;
        if (GetEntryState(m_nEntry) == kAvailable) ShowEntry(m_nEntry, 0);
        // A cell leaves here because ShowEntry starts its own fade; a locked or blank one changes
        // nothing on screen.
        return 1;
    }
    // Runs after the branches above have settled mode, tab and page, since both the pictures and
    // DrawPage depend on them.
    LoadPageImages(m_nTab, m_nPage);
    m_FadeSource.Blt(0, 0, kWidth, kHeight, app->GetDraw()->GetBackBuffer(), 0, 0, 0);
    if (item == kItemLeave)
        m_PagePicture.Blt(0, 0, kWidth, kHeight, &m_Return, 0, 0, 0);
    else
        DrawPage(&m_PagePicture);
    StartFade(500, 1);
    return 1;
}

// Shows the picture at m_nVariant and moves the index on, so repeated calls walk through a group;
// past the last seen picture, or with closing set, it fades back to the page. In replay mode it
// starts the script instead.
int CExtraGallery::ShowEntry(int cell, int closing) {
    CGameApp* app = App();
    if (m_nMode == kModeReplay) {
        std::string script;
        // The name is fetched before the gallery is hidden, so an entry without a script leaves
        // the screen as it was.
        if (closing || !GetEntryFile(cell, &script, nullptr)) return 1;
        HideForReplay();
        CGameMain* scene = app->GetGameMain();
        scene->NewGame(script);
        scene->Start();
        app->SetMenuMode(1);
        app->SetReturnMenuText(u8"メニューに戻る(&T)"_sj);
        return 1;
    }
    if (m_nMode != kModeCg) return 1;
    m_Viewer.Free();
    m_FadeSource.Blt(0, 0, kWidth, kHeight, app->GetDraw()->GetBackBuffer(), 0, 0, 0);
    const int32_t groupIndex = m_nTab * 32 + m_nPage * 16 + cell;
    const ExtraCgEntry* group = app->GetExtraData()->GetCg(groupIndex);
    const int count = group ? group->nVariants : 0;
    // Unseen pictures are skipped: with fades 0 and 2 seen and 1 not, the first call shows 0, the
    // second shows 2 and the third returns to the page. A missing group has a count of 0 and is
    // not dereferenced.
    if (m_nVariant < 0) m_nVariant = 0;
    while (m_nVariant < count && !PictureSeen(group->images[m_nVariant].szName)) ++m_nVariant;
    if (m_nVariant >= count || closing) {
        DrawPage(&m_PagePicture);
        m_nState = kBrowsing;
        StartFade(1000, 0);
        m_nVariant = 0;
        return 1;
    }
    const ExtraCgImage& image = group->images[m_nVariant];
    m_Viewer.Load(std::string(FieldText(image.szName)) + ".bmp", app->GetPictureArchive());
    m_nState = kViewing;
    if (image.nType == 0) {
        m_PagePicture.Blt(0, 0, kWidth, kHeight, &m_Viewer, 0, 0, 0);
        StartFade(500, 0);
        ++m_nVariant;
    } else if (image.nType == 1 && !m_bPanPending) {
        m_PagePicture.Blt(0, 0, kWidth, kHeight, &m_Viewer, image.nX, image.nY, 0);
        StartFade(500, 0);
        // A pan takes two calls. This first one fades to the starting view and leaves m_nVariant
        // alone, so that the second, made by EventProc after the fade, finds the same picture and
        // scrolls it.
        m_bPanPending = 1;
    } else if (image.nType == 1) {
        // The table's duration is signed; a negative one would pan for weeks.
        const uint32_t ms = image.nMs > 0 ? static_cast<uint32_t>(image.nMs) : 0u;
        CScrollEffect* pan = app->GetScrollEffect();
        pan->Start(ms, image.nX, image.nY, image.nX2, image.nY2, app->GetDraw()->GetBackBuffer(), &m_Viewer, 1);
        pan->m_WaitLink.SetWaiter(&m_WaitLink);
        pan->SetSkippable(1);
        pan->SetHold(1);
        m_WaitLink.SetBlocked(1);
        // Lets ConfirmReturnToTitle tell a pan from a plain fade; EventProc clears it when the
        // link is free again.
        m_bWaitingForPan = 1;
        ++m_nVariant;
    } else {
        g_ErrorLog.Printf("extra_cg.csv: cg%d, picture %d (%.*s): type %d is neither a fade (0) nor a pan (1); "
                          "it is not shown",
                          static_cast<int>(groupIndex), m_nVariant, static_cast<int>(FieldText(image.szName).size()),
                          FieldText(image.szName).data(), static_cast<int>(image.nType));
    }
    return 1;
}

int CExtraGallery::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    m_bWaitingForPan = 0;
    switch (m_nState) {
        case kBrowsing:
            DrawPage(App()->GetDraw()->GetBackBuffer());
            break;
        case kViewing:
            if (m_bPanPending == 1) {
                ShowEntry(m_nEntry, 0);
                // Cleared after the call, because ShowEntry reads it to choose the scroll over
                // another fade.
                m_bPanPending = 0;
            }
            break;
        case kLeaving:
            Close();
            m_nState = kClosed;
            break;
        default:
            break;
    }
    return 0;
}

LRESULT CExtraGallery::WndProc(HWND, UINT message, WPARAM, LPARAM) {
    if (m_WaitLink.IsBlocked()) return 0;
    switch (message) {
        case WM_LBUTTONDOWN:
            m_bButtonHeld = 1;
            return 0;
        case WM_LBUTTONUP: {
            // Released before OnClick, so the page drawn for the fade does not show the button as
            // pressed.
            m_bButtonHeld = 0;
            const auto [x, y] = g_Mouse.GetPosition();
            return OnClick(HitTest(x, y)) == 1 ? 1 : 0;
        }
        case WM_RBUTTONUP:
            // The right button goes back one level: from the page it leaves the gallery, from a
            // picture it returns to the page.
            if (m_nState == kBrowsing) {
                OnClick(kItemLeave);
                return 1;
            }
            if (m_nState == kViewing) return ShowEntry(m_nEntry, 1);
            return 0;
        default:
            return 0;
    }
}
