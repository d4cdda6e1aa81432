#include "text/history.h"

#include <cstring>

CHistory::CHistory() : m_pRing(new HistoryEntry[kHistoryEntries]), m_nHead(0), m_nCount(0) { ClearRing(); }

CHistory::~CHistory() = default;

void CHistory::ClearRing() {
    std::memset(m_pRing.get(), 0, sizeof(HistoryEntry) * kHistoryEntries);
    m_nHead = 0;
    m_nCount = 0;
}

void CHistory::Advance() {
    m_nHead = (m_nHead + 1) % kHistoryEntries;
    if (m_nCount < kHistoryShown) ++m_nCount;
}
