// The extras gallery, opened from the title once the game is cleared: the
// CG gallery (a page of thumbnails per heroine tab, a viewer that fades and
// pans through the seen pictures of a group), scene replay (a seen scene's
// script played, then back here) and the music room.
#pragma once

#include <cstdint>
#include <string>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

class CExtraGallery : public CTask, public CMessageTarget {
public:
    enum Mode { kModeCg = 0, kModeReplay = 1, kModeMusic = 2 };
    enum State { kClosed = 0, kBrowsing = 2, kViewing = 3, kLeaving = 7 };
    enum CellState { kEmpty = 0, kLocked = 1, kAvailable = 2 };
    static constexpr int kItemLeave = 14;
    static constexpr int kFirstCell = 15;
    static constexpr int kFirstTrack = 31;
    static constexpr int kTracks = 22;

    CExtraGallery();
    ~CExtraGallery() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    int EventProc();

    // With the picture under it (the first opening from the title) the
    // gallery starts on the first page of the CG mode; without one (back
    // from a replay) it keeps its mode, tab and page and fades from the title.
    int Open(CDirectDrawSurface* under = nullptr, int unused = 0);
    int Close();
    int HideForReplay();
    int ConfirmReturnToTitle();
    int OnClick(int item);
    int ShowEntry(int cell, int closing);
    int LoadPageImages(int tab, int page);
    int DrawPage(CDirectDrawSurface* target);
    // The item under a point, as the layout's shared edges decide.
    int HitTest(int x, int y) const;
    int GetEntryState(int cell) const;
    // The entry's file ("….bmp" of the current picture, "….txt" of the
    // replay) and its mark type; false when there is none.
    bool GetEntryFile(int cell, std::string* file, int* type) const;

    int32_t GetMode() const { return m_nMode; }
    int32_t GetState() const { return m_nState; }
    int32_t GetTab() const { return m_nTab; }
    int32_t GetPage() const { return m_nPage; }
    int32_t GetEntry() const { return m_nEntry; }
    int32_t GetVariant() const { return m_nVariant; }
    int32_t IsPanPending() const { return m_bPanPending; }

    CTaskWaitLink m_WaitLink;

private:
    void FreePictures();
    void StartFade(uint32_t ms, int skippable);
    void Leave();
    bool PictureSeen(const char* name) const;
    bool CellRect(int cell, int* x, int* y) const;

    CDirectDrawSurface m_FadeSource;
    CDirectDrawSurface m_PagePicture;
    CDirectDrawSurface m_Base;
    CDirectDrawSurface m_Parts;
    CDirectDrawSurface m_Return;
    CDirectDrawSurface m_TabPicture;
    CDirectDrawSurface m_Thumbnails;
    CDirectDrawSurface m_Viewer;
    CDirectDrawSurface m_MusicParts;
    int32_t m_nPageCount;
    int32_t m_nTab;
    int32_t m_nPage;
    int32_t m_nEntry;
    int32_t m_nVariant;
    int32_t m_bPanPending;
    int32_t m_bButtonHeld;
    int32_t m_nMode;
    int32_t m_nState;
    // The gallery waits for its pan: the return question must not start a
    // fade that the pan's end would wake it from.
    int32_t m_bWaitingForPan;
};
