// The title screen: the brand logo, the title picture of the player's clear
// state with its menu bands, the title music, and whatever the player picks.
// It stays listed for the whole run and is blocked while the game or another
// screen runs. Its lifecycle is the pattern the other full-screen screens share.
#pragma once

#include <cstdint>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

class CTitleScreen : public CTask, public CMessageTarget {
public:
    static constexpr int kItems = 6;
    static constexpr int kBandLeft = 40;
    static constexpr int kBandRight = 279;  // inclusive
    static constexpr int kFirstBandTop = 257;
    static constexpr int kBandHeight = 50;

    enum State : int32_t {
        kLogo = 1,
        kLogoShown = 2,
        kAfterLogo = 3,
        kFadeIn = 4,
        kShortFadeIn = 5,
        kShown = 6,
        kMenu = 8,
        kItemChosen = 9,
        kStartNewGame = 11,
        kBackFromLoad = 12,
        kOpenGallery = 13,
        kOpenSystem = 14,
    };

    CTitleScreen();
    ~CTitleScreen() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int Open();
    int OpenSkipLogo();
    // Listed and unblocked at the new-game step, without pictures (an opening
    // loads them): the story begins on the first frame.
    int OpenAtNewGame();
    // The menu's load and system items, chosen from the application's keys.
    int SelectLoad();
    int SelectSystem();
    int EventProc();
    int Draw(CDirectDrawSurface* target, int force);
    void DrawHighlight(CDirectDrawSurface* target);
    int HitTest() const;
    void WarpCursor();
    int BuildBackground();
    // 0: "g_clear_flg" is 0; 2: every event-CG flag is 1 as well; else 1.
    static int GetClearState();
    static int IsCleared();
    // The question on F2 or the menu's return to title: the title asks none.
    int ConfirmReturnToTitle() { return 0; }

    int32_t GetState() const { return m_nState; }
    int32_t GetSelectedItem() const { return m_nSelected; }
    CDirectDrawSurface* GetBackground() { return &m_Background; }

    CTaskWaitLink m_WaitLink;

private:
    static int BandTop(int item) { return kFirstBandTop + kBandHeight * item; }
    static bool ItemPresent(int item, int clearState);
    void StartOpen(int32_t state);
    void ChooseItem();
    // Links the title to the task's wait link and blocks it.
    void WaitFor(CTaskWaitLink& worker);

    CDirectDrawSurface m_Background;
    CDirectDrawSurface m_Parts;
    // The archive the background was loaded from when it holds the plain
    // picture of its clear state, without figures; null otherwise.
    CArchive* m_pPlainArchive = nullptr;
    int32_t m_nState;
    int32_t m_nSelected;
    int32_t m_bButtonHeld;
};
