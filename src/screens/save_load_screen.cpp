/*
 * Serves both saving and loading through pages of numbered slot files. Open draws the page off
 * screen and fades to it; WndProc turns the mouse into a hovered item, a page change or a chosen
 * slot; EventProc steps a state machine that asks the question in one call and acts on the answer
 * in a later one. Fades block m_WaitLink, which stops both input and state steps until they end.
 * Back and a successful load both go through kClosing and kClosed to FinalClose, while a confirmed
 * return to the title calls FinalClose directly.
 */
#include "screens/save_load_screen.h"

#include <cstdio>
#include <cstring>

#include "game/data/system_data.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/system/files.h"
#include "host/system/system.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/tov_app.h"
#include "platform/app/error_log.h"
#include "screens/confirm_scene.h"
#include "screens/screen_common.h"
#include "screens/title_screen.h"
#include "text/text_renderer.h"

namespace {

// Slot j of a page starts at y 64 + 95 * j and is 92 high, which leaves 3 pixels between slots:
// the first covers 64 to 156, the second starts at 159.
constexpr int kSlotX = 113;
constexpr int kSlotY = 64;
constexpr int kSlotStep = 95;
constexpr int kSlotWidth = 584;
constexpr int kSlotHeight = 92;

// The screen lives in the game application and runs only while it stands.
CSystemData* Data() { return &GetGameApp()->GetGameSystem()->GetSystemData(); }

// Tells only whether the file can be opened, not whether it holds a readable save; ReadSaveHeader
// decides that.
bool SlotFileOpens(int slot) {
    host::InputFile file;
    return file.Open(CSaveLoadScreen::GetSlotPath(slot));
}

void ErrorBox(const char* text) { host::MessageBox(GetAppWindow(), text, "ERROR", MB_OK); }

}  // namespace

CSaveLoadScreen::CSaveLoadScreen()
    : m_nState(0), m_nMode(kSave), m_nHover(0), m_nPage(1), m_nChosenSlot(0), m_bLoaded(0), m_bButtonHeld(0),
      m_bTitleQuestionPending(0), m_nTitleAnswer(CConfirmScene::kNo), m_nSlotAnswer(CConfirmScene::kNo) {
    SetHandler(0, &CSaveLoadScreen::EventProc);
}

CSaveLoadScreen::~CSaveLoadScreen() { m_pfnHandler[0] = &CTask::EmptyProc; }

// Slot numbers start at 1 and run on across pages, so slot 12 is File12.sav in the save folder.
std::string CSaveLoadScreen::GetSlotPath(int slot) {
    return GetGameApp()->GetGameSystem()->MakePath("save\\File" + std::to_string(slot) + ".sav");
}

void CSaveLoadScreen::FreePictures() {
    m_Backdrop.Free();
    m_Base.Free();
    m_PagePicture.Free();
    m_Parts.Free();
}

void CSaveLoadScreen::WaitForFade(uint32_t ms, CDirectDrawSurface* from, CDirectDrawSurface* to, int skippable) {
    screens::StartFade(m_WaitLink, ms, from, to, skippable);
}

// The picture passed as under is what Close later fades back to. A mode other than kLoad counts as
// kSave.
int CSaveLoadScreen::Open(CDirectDrawSurface* under, int mode) {
    CGameApp* app = GetGameApp();
    screens::SetMenuCommands(1, 0, 0, 0);
    screens::JoinFrame(this, this, m_WaitLink);
    screens::FreezeBehind(this, this);
    m_nHover = 0;
    m_nChosenSlot = 0;
    m_bLoaded = 0;
    m_bButtonHeld = 0;
    m_bTitleQuestionPending = 0;
    m_nState = kOpening;
    m_nMode = mode == kLoad ? kLoad : kSave;
    // The last saved slot comes from system.dat unchecked.
    const int32_t last = Data()->GetSettings().nLastSavedSlot;
    // Pages count from 1. If a page held five slots, slot 7 would give (7 - 1) / 5 + 1 = page 2; a
    // number out of range opens page 1.
    m_nPage = (last >= 1 && last <= kSlots) ? (last - 1) / kSlotsPerPage + 1 : 1;
    FreePictures();
    m_Base.Load("data_base.bmp", app->GetPictureArchive());
    m_Parts.Load("data_parts.bmp", app->GetPictureArchive());
    m_Backdrop.Create(800, 600, DDSCAPS_SYSTEMMEMORY);
    // A private copy is kept because the work surfaces are overwritten by each fade of this
    // screen.
    screens::CopySurface(&m_Backdrop, under);
    m_PagePicture.Create(800, 600, DDSCAPS_SYSTEMMEMORY);
    // The page must be drawn before DrawButtons, which starts from a copy of m_PagePicture.
    DrawPage(m_nPage - 1);
    screens::CopySurface(app->GetWorkSurface2(), screens::BackBuffer());
    DrawButtons(app->GetWorkSurface1());
    WaitForFade(500, app->GetWorkSurface2(), app->GetWorkSurface1(), 0);
    return 1;
}

// Takes a page index from 0, while m_nPage counts from 1. The result is cached in m_PagePicture,
// so the save files are read when a page is opened or a save has changed it, not on every frame.
void CSaveLoadScreen::DrawPage(int pageIndex) {
    m_PagePicture.FillRect(0, 0, 800, 600, 0, 0, 0);
    screens::CopySurface(&m_PagePicture, &m_Base);
    for (int j = 0; j < kSlotsPerPage; ++j)
        DrawSlot(&m_PagePicture, kSlotsPerPage * pageIndex + j + 1, kSlotX, kSlotY + kSlotStep * j);
}

void CSaveLoadScreen::DrawSlot(CDirectDrawSurface* target, int slot, int x, int y) {
    if (!target) return;
    CGameApp* app = GetGameApp();
    CSystemData* data = Data();
    CTextRenderer* text = app->GetTextRenderer();
    text->SetMode(2);
    text->SetFace(u8"ＭＳ Ｐゴシック"_sj);
    // A file that cannot be read as a save shows nothing, as an empty slot.
    SaveHeader header;
    if (data->ReadSaveHeader(GetSlotPath(slot), header) != 1) return;
    CDirectDrawSurface thumbnail;
    // Create returns 0 on success. If it fails, only the thumbnail is missing and the texts are
    // still drawn.
    if (thumbnail.Create(100, 75, DDSCAPS_SYSTEMMEMORY) == 0) {
        CSystemData::DrawThumbnail(header, &thumbnail);
        target->Blt(x + 12, y + 8, 100, 75, &thumbnail, 0, 0, 0);
    }
    // The numbers are file data: the buffer holds five full int32 values.
    char date[64];
    std::snprintf(date, sizeof date, u8"%04d年%02d月%02d日 %02d:%02d"_sj, header.nDate[0], header.nDate[1],
                  header.nDate[2], header.nDate[3], header.nDate[4]);
    DrawSlotText(target, date, x + 390, y + 8, 14, 14, x + kSlotWidth);
    DrawSlotText(target, header.szMessage, x + 142, y + 30, 14, 14, x + kSlotWidth);
    // The mark goes on the slot saved last; a stored number that matches no slot simply marks
    // none.
    if (slot == data->GetSettings().nLastSavedSlot) target->Blt(x + 157, y + 7, 120, 21, &m_Parts, 608, 105, 1);
}

// Draws Shift-JIS text on a grid of half-width columns: a single-byte character advances one
// column and a two-byte character two, so with a cell width of 14 they move 7 and 14 pixels. Lines
// are 18 pixels apart and the third line feed ends the text, giving at most three lines.
void CSaveLoadScreen::DrawSlotText(CDirectDrawSurface* target, const char* text, int x, int y, int cellWidth,
                                   int cellHeight, int right) {
    CGameApp* app = GetGameApp();
    if (!app || !target || !text) return;
    CTextRenderer* renderer = app->GetTextRenderer();
    HDC dc = nullptr;
    // From here on the function must reach ReleaseDC: the early ends below break out of the loop
    // and do not return.
    if (target->GetDC(&dc) != 0 || !dc) return;
    renderer->SetColor(0, 0, 0);
    renderer->SetSize(cellWidth, cellHeight);
    const int column = cellWidth / 2;
    int col = 0, line = 0, breaks = 0;
    for (const char* p = text; *p;) {
        const auto c = static_cast<unsigned char>(*p);
        // FillSaveHeader stores line ends as a carriage return and a line feed; only the line feed
        // moves to the next line.
        if (c == '\r') {
            ++p;
            continue;
        }
        if (c == '\n') {
            if (++breaks == 3) break;
            ++line;
            col = 0;
            ++p;
            continue;
        }
        // These are the Shift-JIS lead byte ranges. The bytes 0xA1 to 0xDF between them are
        // half-width katakana, one byte each.
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        char ch[3] = {static_cast<char>(c), 0, 0};
        // A zero byte ends the text, even right after a lead byte.
        if (lead && p[1] == 0) break;
        if (lead) ch[1] = p[1];
        // The renderer composes two cell widths for any character.
        const int64_t left = int64_t{x} + int64_t{col} * column;
        // A character that would cross the right edge is skipped, but its columns still count, so
        // the rest of the line stays off too until a line feed. For the message, 584 - 142 = 442
        // pixels are free, and the last column that fits is 59: 59 * 7 + 28 = 441.
        if (left + 2 * int64_t{cellWidth} <= right) {
            renderer->SetPos(static_cast<int>(left), y + line * 18);
            renderer->DrawToDC(dc, ch);
        }
        col += lead ? 2 : 1;
        p += lead ? 2 : 1;
    }
    target->ReleaseDC(dc);
}

// Rebuilds the whole picture from the cached page, which wipes the previous highlight. The order
// matters: heading, then the hovered item, then the current tab over it.
void CSaveLoadScreen::DrawButtons(CDirectDrawSurface* target) {
    if (!target) return;
    screens::CopySurface(target, &m_PagePicture);
    target->Blt(0, 0, 304, 56, &m_Parts, m_nMode == kSave ? 0 : 304, 105, 1);
    if (m_nHover >= kFirstTab && m_nHover < kFirstTab + kPages) {
        const int k = m_nHover - kFirstTab;
        // The tab pictures lie in three rows of 35 pixels: pressed at 0, current page at 35,
        // hovered at 70.
        target->Blt(4, 95 + 40 * k, 80, 35, &m_Parts, 80 * k, m_bButtonHeld ? 0 : 70, 0);
    } else if (m_nHover >= kFirstSlot && m_nHover < kFirstSlot + kSlotsPerPage) {
        const int j = m_nHover - kFirstSlot;
        target->Blt(kSlotX, kSlotY + kSlotStep * j, kSlotWidth, kSlotHeight, &m_Parts, 0, m_bButtonHeld ? 161 : 253,
                    1);
    } else if (m_nHover == kBack) {
        target->Blt(692, 544, 104, 56, &m_Parts, m_bButtonHeld ? 584 : 688, 161, 1);
    }
    // The current page's tab keeps its look even while hovered.
    const int k = m_nPage - 1;
    target->Blt(4, 95 + 40 * k, 80, 35, &m_Parts, 80 * k, 35, 0);
}

// All bounds are exclusive, so edges and the gaps between slots hit nothing: the first slot takes
// y 65 to 155, the second 160 to 250, and 156 to 159 give 0.
int CSaveLoadScreen::HitTest(int x, int y) {
    if (x > 4 && x < 84)
        for (int k = 0; k < kPages; ++k)
            if (y > 95 + 40 * k && y < 130 + 40 * k) return kFirstTab + k;
    if (x > kSlotX && x < kSlotX + kSlotWidth)
        for (int j = 0; j < kSlotsPerPage; ++j)
            if (y > kSlotY + kSlotStep * j && y < kSlotY + kSlotHeight + kSlotStep * j) return kFirstSlot + j;
    if (x > 692 && x < 796 && y > 544 && y < 600) return kBack;
    return 0;
}

// Only stores the answer; EventProc acts on it once the wait link is free. The pending flag is set
// for a no as well, since that answer also has to return the screen to browsing.
int CSaveLoadScreen::ConfirmReturnToTitle() {
    CGameApp* app = GetGameApp();
    if (!app || !app->GetTaskList()->HasTask(this)) return 0;
    app->GetConfirmScene()->Ask(u8"タイトルに戻ります、宜しいですか？"_sj);
    m_nTitleAnswer = app->GetConfirmScene()->GetResult();
    m_bTitleQuestionPending = 1;
    return 1;
}

LRESULT CSaveLoadScreen::WndProc(HWND, UINT message, WPARAM, LPARAM) {
    if (m_WaitLink.IsBlocked() || !GetApp()) return 0;
    CGameApp* app = GetGameApp();
    switch (message) {
    case WM_MOUSEMOVE: {
        const auto [x, y] = app->GetMouse()->GetPosition();
        // The hovered item changes only here, and the button release below acts on it without
        // reading the mouse again. Moves during a fade are dropped, so the item stays as it was
        // until the next move.
        m_nHover = HitTest(x, y);
        return 0;
    }
    case WM_LBUTTONDOWN:
        m_bButtonHeld = 1;
        return 0;
    case WM_LBUTTONUP:
        m_bButtonHeld = 0;
        if (m_nHover >= kFirstTab && m_nHover < kFirstTab + kPages) {
            m_nPage = m_nHover - kFirstTab + 1;
            // The new page is drawn into the cache first, then the fade runs from the present
            // screen to the new page with its buttons.
            DrawPage(m_nPage - 1);
            screens::CopySurface(app->GetWorkSurface2(), screens::BackBuffer());
            DrawButtons(app->GetWorkSurface1());
            WaitForFade(200, app->GetWorkSurface2(), app->GetWorkSurface1(), 1);
            return 1;
        }
        if (m_nHover >= kFirstSlot && m_nHover < kFirstSlot + kSlotsPerPage) {
            // With five slots a page, the third slot on page 2 would be 5 * 1 + 2 + 1 = 8.
            const int slot = kSlotsPerPage * (m_nPage - 1) + (m_nHover - kFirstSlot) + 1;
            if (m_nMode == kLoad) {
                SaveHeader header;
                // In load mode, a slot whose header cannot be read swallows the click: no question
                // appears and the state stays as it was.
                if (Data()->ReadSaveHeader(GetSlotPath(slot), header) != 1) return 1;
            }
            // The handler only records the choice; EventProc asks the question on its next
            // unblocked call.
            m_nChosenSlot = slot;
            m_nState = kSlotChosen;
            return 1;
        }
        if (m_nHover == kBack) {
            Close();
            return 1;
        }
        return 0;
    case WM_RBUTTONUP:
        Close();
        return 1;
    default:
        return 0;
    }
}

int CSaveLoadScreen::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    CGameApp* app = GetGameApp();
    // A pending title answer comes before the state machine, so a slot chosen earlier is not acted
    // on in the same call.
    if (m_bTitleQuestionPending == 1) {
        m_bTitleQuestionPending = 0;
        if (m_nTitleAnswer == CConfirmScene::kYes) {
            // A yes skips the closing fade: a running game is stopped, the title opened, and this
            // screen taken down at once.
            if (app->GetGameMain()->IsActive()) app->GetGameMain()->Stop();
            app->GetTitleScreen()->OpenSkipLogo();
            FinalClose();
            return 0;
        }
        // While closing, the close goes on: the picture under the screen is
        // already back and the menu set for what follows.
        if (m_nState >= kOpening && m_nState <= kAct) m_nState = kBrowsing;
        return 0;
    }
    switch (m_nState) {
    case kOpening:
        m_nState = kBrowsing;
        break;
    case kBrowsing:
        DrawButtons(screens::BackBuffer());
        break;
    case kSlotChosen: {
        // A file that opens but is no readable save still counts as existing, so saving over it
        // asks first.
        const bool exists = SlotFileOpens(m_nChosenSlot);
        CConfirmScene* confirm = app->GetConfirmScene();
        if (m_nMode == kSave) {
            if (exists) {
                confirm->Ask(u8"上書きしますか？"_sj);
                m_nSlotAnswer = confirm->GetResult();
            } else {
                // A free slot has nothing to overwrite, so it is saved without a question.
                m_nSlotAnswer = CConfirmScene::kYes;
            }
        } else if (exists) {
            confirm->Ask(u8"ロードしますか？"_sj);
            m_nSlotAnswer = confirm->GetResult();
        } else {
            m_nSlotAnswer = CConfirmScene::kNo;
        }
        m_nState = kAct;
        break;
    }
    case kAct:
        // On a yes, OnSlotChosen sets the next state itself: browsing after a save or a failed
        // load, closing after a successful load.
        if (m_nSlotAnswer == CConfirmScene::kYes)
            OnSlotChosen(m_nChosenSlot);
        else
            m_nState = kBrowsing;
        break;
    // This step is first reached when the closing fade has released the wait link; the teardown
    // follows one call later.
    case kClosing:
        m_nState = kClosed;
        break;
    case kClosed:
        FinalClose();
        break;
    default:
        break;
    }
    return 0;
}

// Carries out the confirmed choice. Saving keeps the screen open, while a successful load starts
// to close it.
void CSaveLoadScreen::OnSlotChosen(int slot) {
    CGameApp* app = GetGameApp();
    if (m_nMode == kSave) {
        m_nState = kBrowsing;
        SaveToSlot(slot);
        screens::SetMenuCommands(1, 1, 1, 1);
        return;
    }
    if (!LoadFromSlot(slot)) {
        ErrorBox(u8"ロードに失敗しました"_sj);
        m_nState = kBrowsing;
        return;
    }
    m_bLoaded = 1;
    // LoadFromSlot has already set kClosing, so the end of this fade leads straight into the
    // close. Unlike Close, it fades to the loaded game's page and not to m_Backdrop.
    screens::CopySurface(app->GetWorkSurface2(), screens::BackBuffer());
    screens::CopySurface(app->GetWorkSurface1(), app->GetGameMain()->GetPageSurface(0));
    WaitForFade(500, app->GetWorkSurface2(), app->GetWorkSurface1(), 1);
    screens::SetMenuCommands(1, 1, 1, 1);
}

// Fills the date, scene title and message text that the slot list and the file header use. The
// clearing stops at the thumbnail, whose bytes are left untouched. Without a game state only the
// dates are filled in.
void CSaveLoadScreen::FillSaveHeader(SaveHeader& header) {
    std::memset(&header, 0, offsetof(SaveHeader, thumbnail));
    const host::LocalTime now = host::GetLocalTime();
    header.nDate[0] = now.year;
    header.nDate[1] = now.month;
    header.nDate[2] = now.day;
    header.nDate[3] = now.hour;
    header.nDate[4] = now.minute;
    std::snprintf(header.szDate, sizeof header.szDate, "%d/%02d/%02d/%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute);
    const GameState* state = Data()->GetState();
    if (!state) return;
    // The live title's field is the shorter: it bounds the read, and its last
    // byte ends the text in the header.
    constexpr size_t kTitleBytes = sizeof GameState::szSceneTitle;
    static_assert(kTitleBytes <= sizeof header.szSceneTitle);
    std::strncpy(header.szSceneTitle, state->szSceneTitle, kTitleBytes);
    header.szSceneTitle[kTitleBytes - 1] = 0;
    const int32_t w = state->nCurrentWindow;
    // An invalid window number leaves the message empty, as the clearing above made it.
    if (w < 0 || w >= kWindowCount) return;
    const MessagePage& page = state->pages[w];
    // The count is clamped to 0 to kPageCells so that the loop stays inside the page's cells.
    const int32_t count = page.nCharCount < 0 ? 0 : (page.nCharCount > kPageCells ? kPageCells : page.nCharCount);
    size_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        const MessageChar& cell = page.cells[i];
        const char* piece = std::strcmp(cell.text, "\n") == 0 ? "\r\n" : cell.text;
        const size_t n = strnlen(piece, sizeof cell.text);
        // A piece goes in whole or the text ends, so a two-byte character is not cut, and one byte
        // stays free for the final zero. In a buffer of 10 with 8 used, a two-byte piece needs 8 +
        // 2 + 1 = 11 and is left out.
        if (used + n + 1 > sizeof header.szMessage) break;
        std::memcpy(header.szMessage + used, piece, n);
        used += n;
    }
    header.szMessage[used] = 0;
}

// The header and the picture slots are brought up to date in the shared system data first, because
// SaveGame is given only the path and a surface.
void CSaveLoadScreen::SaveToSlot(int slot) {
    CGameApp* app = GetGameApp();
    CSystemData* data = Data();
    GameState* state = data->GetState();
    SaveHeader* header = data->GetSaveHeader();
    // An existing folder is no failure; a missing one shows in the write.
    host::CreateFolder(app->GetGameSystem()->MakePath("save\\"));
    if (header) FillSaveHeader(*header);
    if (state) {
        // Cleared first, so a slot for which the game returns no picture is stored as zeros and
        // not with old contents.
        std::memset(state->slots, 0, sizeof state->slots);
        for (int i = 0; i < kPictureSlots; ++i)
            if (const PictureSlot* live = app->GetGameMain()->GetSlots().GetSlot(i)) state->slots[i] = *live;
    }
    if (!data->SaveGame(GetSlotPath(slot), screens::BackBuffer())) ErrorBox(u8"保存に失敗しました"_sj);
    data->WriteReadFlags();
    data->GetSettings().nLastSavedSlot = slot;
    // Redrawn only after the file and the last slot number have changed, so the page shows the new
    // header and the mark moves to this slot.
    DrawPage(m_nPage - 1);
    DrawButtons(screens::BackBuffer());
}

// Returns 0 before touching the screen state when the load fails; the caller then shows the error
// and goes back to browsing.
int CSaveLoadScreen::LoadFromSlot(int slot) {
    CGameApp* app = GetGameApp();
    if (!Data()->LoadGame(GetSlotPath(slot))) return 0;
    app->GetGameMain()->SetMessageWindowEnabled(1);
    m_nState = kClosing;
    return 1;
}

// Starts the way out without a load: the state is set at once, but the fade to the picture kept by
// Open holds EventProc back until it ends. m_bLoaded keeps the 0 from Open.
void CSaveLoadScreen::Close() {
    CGameApp* app = GetGameApp();
    m_nState = kClosing;
    screens::CopySurface(app->GetWorkSurface2(), screens::BackBuffer());
    screens::CopySurface(app->GetWorkSurface1(), &m_Backdrop);
    WaitForFade(500, app->GetWorkSurface2(), app->GetWorkSurface1(), 1);
    screens::SetMenuCommandsAfterScreen();
}

// Ends both the normal close and the return to the title. It leaves the frame before undoing the
// freeze that Open put on what lies behind.
void CSaveLoadScreen::FinalClose() {
    m_Backdrop.Free();
    m_Base.Free();
    m_PagePicture.Free();
    screens::LeaveFrame(this, this, m_WaitLink);
    screens::Unfreeze();
}
