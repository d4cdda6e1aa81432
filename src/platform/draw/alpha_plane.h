// An 8-bit alpha or mask plane of width × height bytes, rows without padding,
// 8-byte aligned, with two spare rows after the last one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CArchive;

class CAlphaPlane {
public:
    CAlphaPlane();
    virtual ~CAlphaPlane();
    CAlphaPlane(const CAlphaPlane&) = delete;
    CAlphaPlane& operator=(const CAlphaPlane&) = delete;

    // 0 done, 1 the plane already exists, 2 a side ≤ 0 or no memory.
    int Create(int width, int height);
    // As Create; row y comes from source row height − 1 − y.
    int CreateFromBottomUp(int width, int height, const uint8_t* source);
    // As Create; each byte is the blue byte of a 24-bit pixel, rows at the
    // image's pitch (3 × width + 3) & ~3.
    int CreateFromRgb(const uint8_t* pixels, int width, int height);
    // 1 when the picture cannot be read, else the CreateFromRgb result.
    int Load(std::string_view name, CArchive* archive);
    // 1 without a plane, 2 when length ≠ width × height.
    int SetData(const uint8_t* bytes, size_t length);
    int Fill(uint8_t value);
    int FillIfCreated(uint8_t value);
    // 1 when nothing of the rectangle lies on the plane.
    int FillRect(int x, int y, int w, int h, uint8_t value);
    // Mode 0 copies, mode 1 adds with saturation at 255. 2 without a
    // destination plane, 3 without a source plane, 4 clipped away, 1 for
    // another mode.
    int Blt(int dx, int dy, int w, int h, CAlphaPlane* source, int sx, int sy, int mode);
    int RotateZoomBlt(int offsetX, int offsetY, int centreX, int centreY, CAlphaPlane* source, int angle,
                      float zoom);
    void Free();

    // Whoever takes a row or the buffer may write into it.
    uint8_t* GetRow(int y) const {
        m_bZero = false;
        return m_pBuf ? m_ppRows[y] : nullptr;
    }
    uint8_t* GetBuffer() const {
        m_bZero = false;
        return m_pBuf;
    }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    bool IsCreated() const { return m_pBuf != nullptr; }

protected:
    uint8_t* m_pBuf;
    uint8_t** m_ppRows;
    uint8_t* m_pRaw;
    int32_t m_nHeight;
    int32_t m_nWidth;
    // Every byte is known to be zero (fresh zeroed memory, or a fill with
    // zero, and no pointer handed out since): a fill with zero does nothing.
    mutable bool m_bZero = false;
};
