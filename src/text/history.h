// The backlog: a ring of the last 100 message pages, each laid out again in a
// small white type. Only the ring lives here so far; the page buffer writes
// it (CGameSystem::PushPageToHistory) and the backlog screen reads it.
#pragma once

#include <cstdint>
#include <memory>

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
