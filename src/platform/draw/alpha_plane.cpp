/*
 * Holds one byte per pixel in a single zeroed block and fills, copies or adds rectangles of it.
 * The CreateFrom functions allocate through Create, which refuses while a plane exists, so Free
 * has to come before a new size. m_ppRows points into the block, and m_pRaw keeps the address that
 * must be freed. m_bZero lets Fill(0) skip a plane known to be zero, so code that writes other
 * bytes must clear it.
 */
#include "platform/draw/alpha_plane.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/draw/dib.h"
#include "platform/draw/pixel_format.h"

CAlphaPlane::CAlphaPlane() : m_pBuf(nullptr), m_ppRows(nullptr), m_pRaw(nullptr), m_nHeight(0), m_nWidth(0) {}

CAlphaPlane::~CAlphaPlane() { Free(); }

int CAlphaPlane::Create(int width, int height) {
    if (m_pBuf) return 1;
    if (width <= 0 || height <= 0) return 2;
    const size_t bytes = static_cast<size_t>(width) * (static_cast<size_t>(height) + 2) + 8;
    // Most planes stay all zero (every picture without alpha has one): fresh
    // pages from the allocator cost nothing until written, where the blocks
    // of pixels, which share large pages, would be faulted in whole.
    uint8_t* raw = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!raw) return 2;
    uint8_t** rows = new (std::nothrow) uint8_t*[static_cast<size_t>(height)];
    if (!rows) {
        std::free(raw);
        return 2;
    }
    // 8-byte aligned, with up to 8 bytes of slack before the plane.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) & ~uintptr_t{7}) + 8;
    // A block at 0x1003 gives 0x1008 and one at 0x1000 also gives 0x1008, so the skip is 1 to 8
    // bytes and the 8 extra bytes requested cover it. Members are set only now, so a failed
    // allocation leaves the object without a plane.
    m_pRaw = raw;
    m_pBuf = raw + (aligned - reinterpret_cast<uintptr_t>(raw));
    m_ppRows = rows;
    m_nWidth = width;
    m_nHeight = height;
    for (int y = 0; y < height; ++y) m_ppRows[y] = m_pBuf + static_cast<size_t>(y) * width;
    m_bZero = true;
    return 0;
}

int CAlphaPlane::CreateFromBottomUp(int width, int height, const uint8_t* source) {
    const int r = Create(width, height);
    if (r != 0) return r;
    m_bZero = false;
    for (int y = 0; y < height; ++y) {
        std::memcpy(m_ppRows[y], source + static_cast<size_t>(height - 1 - y) * width, static_cast<size_t>(width));
    }
    return 0;
}

int CAlphaPlane::CreateFromRgb(const uint8_t* pixels, int width, int height) {
    const int r = Create(width, height);
    if (r != 0) return r;
    m_bZero = false;
    // At width 5, a row has 15 bytes of pixels and a pitch of 16.
    const size_t pitch = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = pixels + static_cast<size_t>(y) * pitch;
        uint8_t* d = m_ppRows[y];
        for (int x = 0; x < width; ++x) d[x] = s[3 * x];
    }
    return 0;
}

int CAlphaPlane::Load(std::string_view name, CArchive* archive) {
    CDIB picture;
    if (picture.Read(name, archive) != 0) return 1;
    return CreateFromRgb(picture.GetBits(), picture.GetWidth(), picture.GetHeight());
}

int CAlphaPlane::SetData(const uint8_t* bytes, size_t length) {
    if (!m_pBuf) return 1;
    if (length != static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight)) return 2;
    m_bZero = false;
    std::memcpy(m_pBuf, bytes, length);
    return 0;
}

int CAlphaPlane::Fill(uint8_t value) {
    // Take row pointers anew after Fill(0): GetRow and GetBuffer clear m_bZero when called, not
    // when the caller writes, so a write through an older pointer would make the next Fill(0) skip
    // its work.
    if (!m_pBuf || (m_bZero && value == 0)) return 0;
    std::memset(m_pBuf, value, static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight));
    m_bZero = value == 0;
    return 0;
}

int CAlphaPlane::FillIfCreated(uint8_t value) {
    if (!m_pBuf) return 1;
    return Fill(value);
}

int CAlphaPlane::FillRect(int x, int y, int w, int h, uint8_t value) {
    if (!m_pBuf) return 1;
    BltRect r = BltRect::ForFill(x, y, w, h, m_nWidth, m_nHeight);
    if (!BltRect::ClipBlt(r)) return 1;
    m_bZero = false;
    for (int j = 0; j < r.clipHeight; ++j) {
        std::memset(m_ppRows[r.clipDy + j] + r.clipDx, value, static_cast<size_t>(r.clipWidth));
    }
    return 0;
}

namespace {

// min(a + b, 255) in each byte of a 32-bit word: the sum without carries
// between bytes, then all ones in every byte that carried out.
inline uint32_t SaturatingAdd4(uint32_t a, uint32_t b) {
    // The low seven bits of two bytes add up to 0xFE at most, so no carry enters the next byte;
    // the xor then adds bit 7. For 0xC0 + 0x50, low is 0x90 and sum 0x10.
    const uint32_t low = (a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu);
    const uint32_t sum = low ^ ((a ^ b) & 0x80808080u);
    // A byte overflowed if both top bits were set, or if one was and the sum's is clear: 0xC0 +
    // 0x50 gives 0x80 here, which the next line widens to 0xFF.
    const uint32_t carry = ((a & b) | ((a | b) & ~sum)) & 0x80808080u;
    return sum | ((carry >> 7) * 0xFFu);
}

}  // namespace

int CAlphaPlane::Blt(int dx, int dy, int w, int h, CAlphaPlane* source, int sx, int sy, int mode) {
    if (!m_pBuf) return 2;
    if (!source || !source->m_pBuf) return 3;
    BltRect r = BltRect::ForBlt(dx, dy, w, h, m_nWidth, m_nHeight, sx, sy, source->m_nWidth, source->m_nHeight);
    if (!BltRect::ClipBlt(r)) return 4;
    if (mode != 0 && mode != 1) return 1;
    m_bZero = false;
    const size_t n = static_cast<size_t>(r.clipWidth);
    for (int j = 0; j < r.clipHeight; ++j) {
        uint8_t* d = m_ppRows[r.clipDy + j] + r.clipDx;
        const uint8_t* s = source->m_ppRows[r.clipSy + j] + r.clipSx;
        if (mode == 0) {
            std::memmove(d, s, n);
            continue;
        }
        size_t i = 0;
        // Ten bytes take two words, at 0 and 4, and the loop below adds bytes 8 and 9. memcpy
        // allows any alignment of d and s.
        for (; i + 4 <= n; i += 4) {
            uint32_t a, b;
            std::memcpy(&a, d + i, 4);
            std::memcpy(&b, s + i, 4);
            a = SaturatingAdd4(a, b);
            std::memcpy(d + i, &a, 4);
        }
        for (; i < n; ++i) {
            const unsigned v = static_cast<unsigned>(d[i]) + s[i];
            d[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
    return 0;
}

void CAlphaPlane::Free() {
    std::free(m_pRaw);
    delete[] m_ppRows;
    m_pRaw = nullptr;
    m_ppRows = nullptr;
    m_pBuf = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
    m_bZero = false;
}
