// The flip-book: a named sequence of full-screen pictures from
// "InstantChange.csv", each shown until its time, the last one left as the
// scene's background. It always wakes its waiter and leaves the application's
// effect-running flag alone.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "effects/effect_base.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/files/key_value_file.h"

struct InstantChangeFrame {
    char szName[32];
    std::unique_ptr<CDirectDrawSurface> pSurface;
    int32_t nTime;  // ms from the start until which the frame stays
};

class CInstantChangeEffect : public CEffectBase {
public:
    CInstantChangeEffect();
    ~CInstantChangeEffect() override;

    // Reads "InstantChange.csv" from the script archive; 0 after its message.
    int LoadDefinitions();
    // 1 when the sequence runs; 0 after its message when it cannot be set up.
    int Start(CDirectDrawSurface* target, std::string_view name, int repeats);
    int EventProc();
    void Finish();
    void FreeFrames();
    // Splits at commas into the two fields; the number of fields found.
    int SplitValue(std::string_view value);

    int GetFrameCount() const { return m_nFrameCount; }
    int GetCurrentFrame() const { return m_nCurrent; }
    int GetRepeatsLeft() const { return m_nRepeatsLeft; }
    CKeyValueFile& GetTable() { return m_Table; }

    int32_t m_nRepeatsLeft;
    int32_t m_nFrameCount;
    int32_t m_nCurrent;
    uint32_t m_dwStartTime;
    std::vector<InstantChangeFrame> m_Frames;
    CKeyValueFile m_Table;
    char m_szField[2][32];
    CDirectDrawSurface* m_pTarget;

private:
    void Show(int frame);
};
