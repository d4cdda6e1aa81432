// Tables for the effects and rotating blitters, computed for the screen size:
// integer sine and cosine (1024 steps a turn, scaled by 1024), a float sine
// table for the 3D matrices, two per-pixel maps around the screen centre and
// a ramp table for the circle transition. Readers use the members; the
// circle transition's three blocks may be left for EnsureCircleMaps.
#pragma once

#include <cstdint>

class CLookupTables {
public:
    static constexpr int kSinCount = 1024;
    static constexpr int kRampCount = 1048576;
    static constexpr int kSinFCount = 5120;

    CLookupTables();
    virtual ~CLookupTables();
    CLookupTables(const CLookupTables&) = delete;
    CLookupTables& operator=(const CLookupTables&) = delete;

    // 0, or 1 when a size is not positive or memory runs out (then nothing
    // is held).
    int Allocate(int width, int height);
    // Every table, now.
    int Build(int width, int height);
    // The sine tables now; the two maps and the ramp table (3 MB that only
    // the circle transition reads) on the first EnsureCircleMaps. Same
    // result as Build.
    int BuildDeferred(int width, int height);
    // True when the maps and the ramp table hold their values, building them
    // first when they were deferred. False without a size or without memory
    // (the sine tables stay). Window thread only, like every reader.
    bool EnsureCircleMaps();
    void Free();

    int16_t* m_pPolarAngle;
    int16_t* m_pRadialWave;
    int16_t* m_pSinTable;
    int16_t* m_pCosTable;
    uint8_t* m_pRampTable;
    float* m_pSinTableF;
    int m_nWidth;
    int m_nHeight;

private:
    int AllocateSines();
    bool FillCircleMaps();
};

extern CLookupTables g_LookupTables;
