// The backlog: a ring of the last 100 message pages, each laid out again in a
// small white type, and the screen that shows up to five of them over a
// dimmed picture of the scene, with buttons to move through them and the
// voices of each page to play again. The page buffer writes the ring
// (CGameSystem::PushPageToHistory); the screen takes the scene's place in
// the task list while it is open.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"
#include "sound/sound_channel.h"
#include "text/message_records.h"
#include "text/text_layer.h"

constexpr int kHistoryEntries = 100;
// The entry at the head is the oldest and never shown.
constexpr int kHistoryShown = 99;

class CHistory : public CTask, public CMessageTarget {
public:
    static constexpr int kShownEntries = 5;
    static constexpr int kVoices = 6;
    // Hover codes.
    enum Hover : int32_t {
        kNothing = 0,
        kToOldest = 1,
        kBack5 = 2,
        kBack1 = 3,
        kToNewest = 4,
        kForward5 = 5,
        kForward1 = 6,
        kVoiceIcon = 10,
        kClose = 11,
    };

    struct EntryLayout {
        int32_t nRingIndex;
        int32_t nX;
        int32_t nY;
        int32_t nWidth;
        int32_t nHeight;
        int32_t bUsed;
        char szVoices[kVoices][32];
        int32_t nVoiceSlot;
    };

    CHistory();
    ~CHistory() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Empties the ring.
    void ClearRing();
    // Opens the backlog over the scene, whose task and target it replaces
    // until it closes; 0 (nothing opened) while the ring is empty.
    int Open(CTask* scene, CMessageTarget* target);
    int Close();
    int EventProc();
    int DrawProc();
    void LayoutEntries();
    int HitTest(int x, int y);
    void ApplyVoiceVolumes();
    void StopVoices();
    void ReleaseResources();

    HistoryEntry& GetEntry(int32_t i) {
        m_bRingClean = 0;
        return m_pRing[static_cast<size_t>(i) % kHistoryEntries];
    }
    const HistoryEntry& GetEntry(int32_t i) const { return m_pRing[static_cast<size_t>(i) % kHistoryEntries]; }
    int32_t GetHead() const { return m_nHead; }
    int32_t GetCount() const { return m_nCount; }
    // The entry that the next page is written into.
    HistoryEntry& HeadEntry() {
        m_bRingClean = 0;
        return m_pRing[m_nHead];
    }
    // Moves the head past the entry just written.
    void Advance();

    CSoundChannel* GetVoiceChannel(int i) { return (i >= 0 && i < kVoices) ? &m_Voices[i] : nullptr; }
    int32_t GetPosition() const { return m_nPosition; }
    int32_t GetPositions() const { return m_nPositions; }
    int32_t GetShownCount() const { return m_nShown; }
    const EntryLayout& GetLayout(int i) const { return m_Layout[i]; }
    int32_t IsReplaying() const { return m_bReplaying; }
    int32_t GetPlayingEntry() const { return m_nPlayingEntry; }
    int32_t IsDirty() const { return m_bDirty; }
    // The height one entry takes in the column.
    static int32_t EntryHeight(const MessagePage& page);

private:
    void Move(int32_t by);
    void ReplayVoices();

    CDirectDrawSurface m_SavedScreen;
    CDirectDrawSurface m_Background;
    CDirectDrawSurface m_EntryPictures[kShownEntries];
    CDirectDrawSurface m_Parts;
    EntryLayout m_Layout[kShownEntries];
    int32_t m_nShown;
    CTextLayer m_TextLayers[kShownEntries];
    CSoundChannel m_Voices[kVoices];
    int32_t m_bClose;
    int32_t m_bDirty;
    int32_t m_bClick;
    int32_t m_bPressed;
    CTask* m_pSceneTask;
    CMessageTarget* m_pSceneTarget;
    int32_t m_nPosition;
    int32_t m_nPositions;
    int32_t m_nHover;
    int32_t m_nHoveredEntry;
    int32_t m_nPlayingEntry;
    char m_szHoveredVoices[kVoices][32];
    int32_t m_nHoveredVoiceSlot;
    int32_t m_bReplaying;
    struct FreeRing {
        void operator()(HistoryEntry* ring) const;
    };
    // Zeroed by the allocator (the pages cost nothing until written); 1 while
    // nothing has been handed out for writing since it was last zero, so that
    // clearing it again writes nothing.
    std::unique_ptr<HistoryEntry[], FreeRing> m_pRing;
    int32_t m_bRingClean = 1;
    int32_t m_nHead;
    int32_t m_nCount;
};
