/*
 * Imitates the part of DirectDraw that hands out pixel memory. DirectDraw::CreateSurface and
 * CreateFrameSurface pick a layout, compute a pitch and take a zeroed block through TakePixels; a
 * surface's Release deletes it, and its destructor gives the block back through GivePixels. A pool
 * shared by all threads sits between these and the large-block allocator. Process-wide atomics
 * carry the test hooks, while the hint that surfaces are written whole belongs to each thread.
 */
#include "host/display/ddraw.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "host/system/large_blocks.h"

namespace host {
namespace {

std::atomic<int> g_layoutOverride{0};
std::atomic<int> g_failCount{0};
std::atomic<int> g_failSkip{0};
std::atomic<HRESULT> g_failCode{DD_OK};

// An unknown code leaves *layout untouched, which lets DisplayLayout use 0 for "nothing asked".
bool LayoutFromCode(int code, PixelLayout* layout) {
    switch (code) {
        case 555: *layout = PixelLayout::Rgb555; return true;
        case 565: *layout = PixelLayout::Rgb565; return true;
        case 888: *layout = PixelLayout::Bgr24; return true;
        case 8888: *layout = PixelLayout::Bgrx32; return true;
        default: return false;
    }
}

}  // namespace

DDPIXELFORMAT DescribeLayout(PixelLayout layout) {
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof(DDPIXELFORMAT);
    pf.dwFlags = DDPF_RGB;
    switch (layout) {
        case PixelLayout::Bgrx32:
            pf.dwRGBBitCount = 32;
            pf.dwRBitMask = 0xFF0000;
            pf.dwGBitMask = 0xFF00;
            pf.dwBBitMask = 0xFF;
            break;
        case PixelLayout::Bgr24:
            pf.dwRGBBitCount = 24;
            pf.dwRBitMask = 0xFF0000;
            pf.dwGBitMask = 0xFF00;
            pf.dwBBitMask = 0xFF;
            break;
        case PixelLayout::Rgb565:
            pf.dwRGBBitCount = 16;
            pf.dwRBitMask = 0xF800;
            pf.dwGBitMask = 0x7E0;
            pf.dwBBitMask = 0x1F;
            break;
        case PixelLayout::Rgb555:
            pf.dwRGBBitCount = 16;
            pf.dwRBitMask = 0x7C00;
            pf.dwGBitMask = 0x3E0;
            pf.dwBBitMask = 0x1F;
            break;
    }
    return pf;
}

bool LayoutFromDescriptor(const DDPIXELFORMAT& pf, PixelLayout* layout) {
    for (PixelLayout l : {PixelLayout::Bgrx32, PixelLayout::Bgr24, PixelLayout::Rgb565, PixelLayout::Rgb555}) {
        const DDPIXELFORMAT d = DescribeLayout(l);
        // Bit count and masks are both needed: 565 and 555 share 16 bits, and the 32-bit and
        // 24-bit layouts share their masks. Flags, size and the alpha mask are not compared.
        if (pf.dwRGBBitCount == d.dwRGBBitCount && pf.dwRBitMask == d.dwRBitMask && pf.dwGBitMask == d.dwGBitMask &&
            pf.dwBBitMask == d.dwBBitMask) {
            *layout = l;
            return true;
        }
    }
    return false;
}

// The override wins over the environment, and an unrecognised value in either falls through to the
// next choice. Nothing is cached, so a change applies from the next call.
PixelLayout DisplayLayout() {
    PixelLayout layout = PixelLayout::Bgrx32;
    if (LayoutFromCode(g_layoutOverride.load(), &layout)) return layout;
    if (const char* env = std::getenv("TORVELUN_PIXEL_FORMAT")) {
        const std::string_view v(env);
        const int code = v == "555" ? 555 : v == "565" ? 565 : v == "888" ? 888 : v == "8888" ? 8888 : 0;
        if (LayoutFromCode(code, &layout)) return layout;
    }
    return PixelLayout::Bgrx32;
}

void SetDisplayLayoutOverride(int code) { g_layoutOverride.store(code); }

void FailNextSurfaceCreations(int count, HRESULT code, int skip) {
    g_failCode.store(code);
    g_failSkip.store(skip);
    // The count goes last because CreateSurface tests it first: once it is seen above zero, the
    // code and skip that belong to it are already in place.
    g_failCount.store(count);
}

namespace {

// Pixel blocks of freed surfaces, kept for the next surface of the same size:
// a loaded save frees and rebuilds a dozen screens at once, and each fresh
// page of a new block costs a fault when it is first drawn on. A block taken
// again is zeroed, so a new surface always reads as zero.
constexpr size_t kPoolBlocks = 16;
constexpr size_t kPoolBytes = size_t{32} << 20;
struct PixelBlock {
    uint8_t* bits;
    size_t size;
};
std::mutex g_poolLock;
std::vector<PixelBlock>& Pool() {
    static std::vector<PixelBlock>* pool = new std::vector<PixelBlock>;  // lives until the process ends
    return *pool;
}
// Sum of the sizes in the pool, guarded by g_poolLock; it must change together with every
// insertion and removal.
size_t g_poolHeld = 0;

thread_local bool t_wholeSurfaces = false;

}  // namespace

// The previous value is kept and put back, so an inner scope that ends does not switch off the
// hint of the outer one.
WholeSurfaces::WholeSurfaces() : m_outer(t_wholeSurfaces) { t_wholeSurfaces = true; }
WholeSurfaces::~WholeSurfaces() { t_wholeSurfaces = m_outer; }

uint8_t* TakePixels(size_t size, BlockUse use) {
    uint8_t* bits = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_poolLock);
        std::vector<PixelBlock>& pool = Pool();
        for (size_t i = 0; i < pool.size(); ++i) {
            // Only an exact size will do: the block later goes back under the size asked for here,
            // and that size is what FreeLargeBlock is told.
            if (pool[i].size != size) continue;
            bits = pool[i].bits;
            g_poolHeld -= size;
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (bits) {
        // Cleared after the lock is released, so other threads do not wait while a large block is
        // zeroed. The use is not consulted for a recycled block.
        std::memset(bits, 0, size);
        return bits;
    }
    return AllocateLargeBlock(size, use);
}

// Takes ownership of the block; size must be the one it was taken with. Both limits count: sixteen
// 800 × 600 blocks at 4 bytes a pixel make 30,720,000 bytes and fit under 33,554,432, but of 1024
// × 768 blocks only ten do, and the eleventh is freed.
void GivePixels(uint8_t* bits, size_t size) {
    if (!bits) return;
    {
        std::lock_guard<std::mutex> lock(g_poolLock);
        std::vector<PixelBlock>& pool = Pool();
        if (pool.size() < kPoolBlocks && g_poolHeld + size <= kPoolBytes) {
            pool.push_back(PixelBlock{bits, size});
            g_poolHeld += size;
            return;
        }
    }
    FreeLargeBlock(bits, size);
}

DisplaySurface::~DisplaySurface() {
    // Pitch times rows gives back exactly the size that was passed to TakePixels. A primary, or a
    // surface whose creation failed, has null bits, which GivePixels ignores.
    GivePixels(m_bits, static_cast<size_t>(m_pitch) * static_cast<size_t>(m_rows));
}

// The rectangle is ignored: the description always points at the first byte of the whole surface,
// so a caller must add its own offset. No lock is counted, and Unlock has nothing to undo.
HRESULT DisplaySurface::Lock(const RECT*, DDSURFACEDESC* desc, DWORD, void*) {
    if (!desc) return DDERR_INVALIDPARAMS;
    if (m_lost) return DDERR_SURFACELOST;
    if (!m_bits) return DDERR_UNSUPPORTED;
    GetSurfaceDesc(desc);
    return DD_OK;
}

HRESULT DisplaySurface::Unlock(const RECT*) { return DD_OK; }

// Answers for lost surfaces and primaries too; for a primary lpSurface is null although its flag
// is set.
HRESULT DisplaySurface::GetSurfaceDesc(DDSURFACEDESC* desc) const {
    if (!desc) return DDERR_INVALIDPARAMS;
    std::memset(desc, 0, sizeof(*desc));
    desc->dwSize = sizeof(DDSURFACEDESC);
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    desc->dwWidth = static_cast<DWORD>(m_width);
    desc->dwHeight = static_cast<DWORD>(m_rows);
    desc->lPitch = m_pitch;
    desc->lpSurface = m_bits;
    desc->ddpfPixelFormat = DescribeLayout(m_layout);
    desc->ddsCaps.dwCaps = m_caps;
    return DD_OK;
}

HRESULT DisplaySurface::GetPixelFormat(DDPIXELFORMAT* pf) const {
    if (!pf) return DDERR_INVALIDPARAMS;
    *pf = DescribeLayout(m_layout);
    return DD_OK;
}

HRESULT DisplaySurface::GetDC(HDC* dc) {
    if (!dc) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    if (m_lost) return DDERR_SURFACELOST;
    if (!m_bits) return DDERR_UNSUPPORTED;
    *dc = CreateMemoryDC(m_bits, m_width, m_rows, m_pitch, m_layout);
    if (!*dc) return DDERR_OUTOFMEMORY;
    return DD_OK;
}

HRESULT DisplaySurface::ReleaseDC(HDC dc) {
    if (!dc) return DDERR_INVALIDPARAMS;
    DeleteDC(dc);
    return DD_OK;
}

// A failing result leaves the surface lost, so each further call gives the same code until
// SimulateLost sets another. The pixels are not touched.
HRESULT DisplaySurface::Restore() {
    if (!m_lost) return DD_OK;
    const HRESULT r = m_restoreResult;
    if (r == DD_OK) m_lost = false;
    return r;
}

HRESULT DisplaySurface::IsLost() const { return m_lost ? DDERR_SURFACELOST : DD_OK; }

// There is no reference count: the first call deletes the surface, whoever else still points at
// it.
void DisplaySurface::Release() { delete this; }

void DisplaySurface::SimulateLost(HRESULT restoreResult) {
    m_lost = true;
    m_restoreResult = restoreResult;
}

HRESULT DirectDraw::CreateSurface(const DDSURFACEDESC* desc, DisplaySurface** out, void*) {
    if (!desc || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Skips are used up before failures: with a count of 2 and a skip of 1, the first call goes
    // through, the next two fail and the fourth goes through. Calls refused above for a null
    // pointer use up neither.
    if (g_failCount.load() > 0 && g_failSkip.load() > 0) {
        g_failSkip.fetch_sub(1);
    } else if (g_failCount.load() > 0) {
        g_failCount.fetch_sub(1);
        return g_failCode.load();
    }
    const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
    PixelLayout layout = DisplayLayout();
    if ((desc->dwFlags & DDSD_PIXELFORMAT) && !LayoutFromDescriptor(desc->ddpfPixelFormat, &layout)) {
        return DDERR_INVALIDPARAMS;
    }
    DisplaySurface* s = new (std::nothrow) DisplaySurface();
    if (!s) return DDERR_OUTOFMEMORY;
    s->m_layout = layout;
    s->m_caps = caps;
    // Decided before the size is looked at, so a primary ignores any width and height in the
    // description. Its bits stay null, which makes Lock and GetDC answer DDERR_UNSUPPORTED.
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        // The window's client area; presenting is the display task's business.
        s->m_width = 800;
        s->m_rows = 600;
        s->m_pitch = 800 * BytesPerPixel(layout);
        *out = s;
        return DD_OK;
    }
    if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT)) {
        delete s;
        return DDERR_INVALIDPARAMS;
    }
    const int64_t w = desc->dwWidth;
    const int64_t h = desc->dwHeight;
    if (w <= 0 || w > kMaxImageSide || h <= 0 || h > kMaxImageSide + 2) {
        delete s;
        return DDERR_INVALIDPARAMS;
    }
    // Rounds up to a multiple of 4: a row of 303 bytes becomes 306 after adding 3, and clearing
    // the low two bits leaves 304. The arithmetic is 64-bit, and the bounds above keep the product
    // small.
    const int64_t pitch = (w * BytesPerPixel(layout) + 3) & ~int64_t{3};
    s->m_bits = TakePixels(static_cast<size_t>(pitch * h), t_wholeSurfaces ? BlockUse::WrittenWhole : BlockUse::Sparse);
    if (!s->m_bits) {
        delete s;
        return DDERR_OUTOFMEMORY;
    }
    // Set only once the block exists; the failure paths above delete a surface that still has null
    // bits and zero sizes.
    s->m_width = static_cast<int>(w);
    s->m_rows = static_cast<int>(h);
    s->m_pitch = static_cast<int>(pitch);
    *out = s;
    return DD_OK;
}

HRESULT DirectDraw::GetDisplayPixelFormat(DDPIXELFORMAT* pf) const {
    if (!pf) return DDERR_INVALIDPARAMS;
    *pf = DescribeLayout(DisplayLayout());
    return DD_OK;
}

void DirectDraw::Release() { delete this; }

HRESULT DirectDrawCreate(void*, DirectDraw** out, void*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = new (std::nothrow) DirectDraw();
    return *out ? DD_OK : DDERR_OUTOFMEMORY;
}

// Allows no rows beyond kMaxImageSide, unlike CreateSurface, and reports every failure as null.
// The failure hook does not reach it, and the thread's hint is not asked.
DisplaySurface* CreateFrameSurface(int width, int height, PixelLayout layout) {
    if (width <= 0 || width > kMaxImageSide || height <= 0 || height > kMaxImageSide) return nullptr;
    DisplaySurface* s = new (std::nothrow) DisplaySurface();
    if (!s) return nullptr;
    const int64_t pitch = (static_cast<int64_t>(width) * BytesPerPixel(layout) + 3) & ~int64_t{3};
    s->m_bits = TakePixels(static_cast<size_t>(pitch * height), BlockUse::WrittenWhole);  // every frame
    if (!s->m_bits) {
        delete s;
        return nullptr;
    }
    s->m_layout = layout;
    s->m_caps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN;
    s->m_width = width;
    s->m_rows = height;
    s->m_pitch = static_cast<int>(pitch);
    return s;
}

}  // namespace host
