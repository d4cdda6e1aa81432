/*
 * Offers a window message to the registered targets in list order until one returns nonzero, and
 * otherwise hands it to DefWindowProc. Removal is a mark on the target: Dispatch skips marked ones
 * and Purge erases them later. The list holds plain pointers, so a target must outlive its entry.
 */
#include "platform/app/message_target.h"

#include <mutex>

#include "host/window/window.h"

CMessageTarget::CMessageTarget()
    : m_strName("Default Name"), m_bRemoved(0), m_bDisabled(0), m_bPermanent(0), m_dwGroup(0x80000000) {}

CMessageTarget::~CMessageTarget() = default;

CMessageTargetList::CMessageTargetList() : m_nCount(0), m_nDepth(0) {}

CMessageTargetList::~CMessageTargetList() {
    std::lock_guard<CCriticalSection> lock(m_Lock);
    m_Targets.clear();
    m_nCount = 0;
}

int CMessageTargetList::IsListed(const CMessageTarget* target) const {
    for (const CMessageTarget* t : m_Targets)
        if (t == target) return 1;
    return 0;
}

int CMessageTargetList::Register(CMessageTarget* target, int permanent) {
    std::lock_guard<CCriticalSection> lock(m_Lock);
    // Already listed comes first: a target that re-registers before its purge
    // keeps its place even on a full list.
    if (IsListed(target)) {
        // Cancels a pending removal; the permanent argument is not applied here.
        target->m_bRemoved = 0;
        return 1;
    }
    if (m_nCount >= kMaxTargets) return 0;
    target->m_bPermanent = permanent;
    m_Targets.push_back(target);
    ++m_nCount;
    return 1;
}

LRESULT CMessageTargetList::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<CCriticalSection> lock(m_Lock);
        ++m_nDepth;
        LRESULT result = 0;
        bool answered = false;
        for (auto it = m_Targets.begin(); it != m_Targets.end(); ++it) {
            CMessageTarget* t = *it;
            if (t->m_bRemoved || t->m_bDisabled) continue;
            // Zero means not handled, so the next target is asked.
            result = t->WndProc(window, message, wParam, lParam);
            if (result != 0) {
                answered = true;
                break;
            }
        }
        // A handler may dispatch again: the inner call drops the depth from 2 to 1 and erases
        // nothing, so the outer loop's iterator stays valid until its own end.
        if (--m_nDepth == 0) Purge();
        if (answered) return result;
    }
    return host::DefWindowProc(window, message, wParam, lParam);
}

void CMessageTargetList::Purge() {
    for (auto it = m_Targets.begin(); it != m_Targets.end();) {
        CMessageTarget* t = *it;
        if (t->m_bRemoved) {
            t->m_bRemoved = 0;
            // A target that registers again starts enabled, unless it is permanent.
            if (t->m_bPermanent != 1) t->m_bDisabled = 0;
            it = m_Targets.erase(it);
            --m_nCount;
        } else {
            ++it;
        }
    }
}

int CMessageTargetList::SetDisabledRange(uint32_t lo, uint32_t hi, int value) {
    std::lock_guard<CCriticalSection> lock(m_Lock);
    // Both ends are inclusive: 0 to 0x7FFFFFFF leaves the default group 0x80000000 alone.
    for (CMessageTarget* t : m_Targets)
        if (t->m_bPermanent != 1 && lo <= t->m_dwGroup && t->m_dwGroup <= hi) t->m_bDisabled = value;
    return 0;
}
