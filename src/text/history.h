// The backlog: a ring of the last 100 message pages, each laid out again in a
// small white type. Only the ring lives here so far; the page buffer writes
// it (CGameSystem::PushPageToHistory) and the backlog screen reads it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "text/message_records.h"

constexpr int kHistoryEntries = 100;
// The entry at the head is the oldest and never shown.
constexpr int kHistoryShown = 99;

class CHistory {
public:
    CHistory();
    ~CHistory();
    CHistory(const CHistory&) = delete;
    CHistory& operator=(const CHistory&) = delete;

    // Empties the ring.
    void ClearRing();
    // Opens the backlog screen over the scene, which waits for it. The screen
    // itself is still to come: nothing opens yet and the result is 0.
    int Open(CTask* scene, CMessageTarget* target) {
        (void)scene;
        (void)target;
        return 0;
    }
    HistoryEntry& GetEntry(int32_t i) { return m_pRing[static_cast<size_t>(i) % kHistoryEntries]; }
    const HistoryEntry& GetEntry(int32_t i) const { return m_pRing[static_cast<size_t>(i) % kHistoryEntries]; }
    int32_t GetHead() const { return m_nHead; }
    int32_t GetCount() const { return m_nCount; }
    // The entry that the next page is written into.
    HistoryEntry& HeadEntry() { return m_pRing[m_nHead]; }
    // Moves the head past the entry just written.
    void Advance();

private:
    std::unique_ptr<HistoryEntry[]> m_pRing;
    int32_t m_nHead;
    int32_t m_nCount;
};
