// The save/load screen: the 50 save slots on 10 pages of 5, each with its
// thumbnail, date and text; saves the running game into a slot or loads one,
// with the game standing still behind it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

struct SaveHeader;

class CSaveLoadScreen : public CTask, public CMessageTarget {
public:
    static constexpr int kSave = 0;
    static constexpr int kLoad = 1;
    static constexpr int kSlots = 50;
    static constexpr int kPages = 10;
    static constexpr int kSlotsPerPage = 5;
    // Hover items.
    static constexpr int kFirstTab = 1;
    static constexpr int kFirstSlot = 11;
    static constexpr int kBack = 16;

    enum State : int32_t { kOpening = 1, kBrowsing = 2, kSlotChosen = 3, kAct = 4, kClosing = 5, kClosed = 6 };

    CSaveLoadScreen();
    ~CSaveLoadScreen() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int Open(CDirectDrawSurface* under, int mode);
    int EventProc();
    void DrawPage(int pageIndex);
    void DrawSlot(CDirectDrawSurface* target, int slot, int x, int y);
    // Draws a character only where all it may write lies left of right: a
    // line longer than the slot is cut there.
    static void DrawSlotText(CDirectDrawSurface* target, const char* text, int x, int y, int cellWidth,
                             int cellHeight, int right);
    void DrawButtons(CDirectDrawSurface* target);
    static int HitTest(int x, int y);
    int ConfirmReturnToTitle();
    void Close();
    // "save\File<n>.sav" under the base folder.
    static std::string GetSlotPath(int slot);
    // The save header of the running game: date, scene title and the
    // current page's text, at most what the field holds.
    static void FillSaveHeader(SaveHeader& header);

    int IsLoaded() const { return m_bLoaded; }
    int32_t GetState() const { return m_nState; }
    int32_t GetPage() const { return m_nPage; }
    int32_t GetMode() const { return m_nMode; }
    int32_t GetHover() const { return m_nHover; }
    CDirectDrawSurface* GetPagePicture() { return &m_PagePicture; }

    CTaskWaitLink m_WaitLink;

private:
    void OnSlotChosen(int slot);
    void SaveToSlot(int slot);
    int LoadFromSlot(int slot);
    void FinalClose();
    void FreePictures();
    void WaitForFade(uint32_t ms, CDirectDrawSurface* from, CDirectDrawSurface* to, int skippable);

    CDirectDrawSurface m_Backdrop;
    CDirectDrawSurface m_Base;
    CDirectDrawSurface m_PagePicture;
    CDirectDrawSurface m_Parts;
    int32_t m_nState;
    int32_t m_nMode;
    int32_t m_nHover;
    int32_t m_nPage;
    int32_t m_nChosenSlot;
    int32_t m_bLoaded;
    int32_t m_bButtonHeld;
    int32_t m_bTitleQuestionPending;
    // The answers as they were given, read in a later frame: another
    // question may have come in between.
    int32_t m_nTitleAnswer;
    int32_t m_nSlotAnswer;
};
