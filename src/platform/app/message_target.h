// Objects that receive window messages, and the ordered list the main window
// offers each message to until one answers non-zero.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "host/window/win_types.h"
#include "platform/app/critical_section.h"

class CMessageTarget {
public:
    CMessageTarget();
    virtual ~CMessageTarget();
    virtual LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    void SetRemoved(int value) { m_bRemoved = value; }
    int IsRemoved() const { return m_bRemoved; }
    void SetDisabled(int value) { m_bDisabled = value; }
    int IsDisabled() const { return m_bDisabled; }
    const std::string& GetTargetName() const { return m_strName; }

    std::string m_strName;
    int m_bRemoved;
    int m_bDisabled;
    int m_bPermanent;
    uint32_t m_dwGroup;
};

class CMessageTargetList {
public:
    static constexpr int kMaxTargets = 256;

    CMessageTargetList();
    // Frees the nodes only: targets may already be gone at exit.
    virtual ~CMessageTargetList();
    CMessageTargetList(const CMessageTargetList&) = delete;
    CMessageTargetList& operator=(const CMessageTargetList&) = delete;

    int Register(CMessageTarget* target, int permanent);
    LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    int SetDisabledRange(uint32_t lo, uint32_t hi, int value);
    int GetCount() const { return m_nCount; }
    int IsListed(const CMessageTarget* target) const;
    // The targets in dispatch order.
    const std::list<CMessageTarget*>& GetTargets() const { return m_Targets; }

private:
    void Purge();

    CCriticalSection m_Lock;
    int m_nCount;
    std::list<CMessageTarget*> m_Targets;
    // Nested dispatches (a handler that runs a modal loop) leave the purge to
    // the outermost one, so the node an outer walk stands on stays valid.
    int m_nDepth;
};
