/*
 * Loads, holds and frees a 24-bit picture with a separate alpha plane, and works out the blending
 * tables. Read fetches the bytes of a BMP from an archive or from disk and hands them to
 * LoadFromMemory, which checks the header before Allocate makes the section, row table, DC and
 * plane. m_bCreated tells a full object from an empty one: loading refuses a full one, so Release
 * must come before a second load. StretchBlt, CopyFromSurface and WM_PAINT then work through the
 * memory DC.
 */
#include "platform/draw/dib.h"

#include <cstring>
#include <new>
#include <vector>

#include "host/display/paint.h"
#include "host/system/files.h"
#include "host/system/large_blocks.h"
#include "host/system/little_endian.h"
#include "host/system/system.h"
#include "host/text/encoding.h"
#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/files/archive.h"

int CDIB::s_bMmx = 0;
uint32_t CDIB::s_nNoiseState = 1;

namespace {

// A local static is built on first use, so the folder can be set or read even while other globals
// are still being constructed.
std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

// The 14-byte file header and the 40-byte info header of a BMP. The last field read ends at byte
// 30, so this one size check covers every header read.
constexpr size_t kBmpHeaderSize = 54;
// One less than m_szName holds, leaving room for the terminating zero.
constexpr size_t kNameMax = 255;

}  // namespace

CDIB::CDIB()
    : m_pBits(nullptr),
      m_ppRows(nullptr),
      m_bHasAlpha(0),
      m_hDC(nullptr),
      m_nPitch(0),
      m_nWidth(0),
      m_nHeight(0),
      m_szName{},
      m_hBitmap(nullptr),
      m_nImageSize(0),
      m_bCreated(0) {
    m_strName = "CDIB";
    std::strcpy(m_szName, "none");
    RefreshMmxFlag();
}

CDIB::~CDIB() { CDIB::Release(); }

// The flag is static, so each picture constructed refreshes it for all pictures.
void CDIB::RefreshMmxFlag() {
    s_bMmx = 0;
    s_bMmx = host::HasMmx();
}

void CDIB::SetStartupFolder(std::string_view cp932) { FolderOverride().assign(cp932); }

std::string CDIB::GetStartupFolder() {
    if (!FolderOverride().empty()) return FolderOverride();
    std::string folder = CTOVApp::GetCurrentDir();
    if (folder.empty()) host::GetCurrentFolder(folder);
    return folder;
}

LRESULT CDIB::WndProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT || !m_hDC) return 0;
    host::PAINTSTRUCT paint{};
    if (HDC dc = host::BeginPaint(window, &paint)) {
        host::BitBlt(dc, 0, 0, m_nWidth, m_nHeight, m_hDC, 0, 0, SRCCOPY);
        host::EndPaint(window, &paint);
    }
    return 0;
}

// Expects an empty object, because it overwrites the pointers without freeing them; both callers
// test m_bCreated first. Members are set only after every part has been made, so a failure leaves
// the object empty.
int CDIB::Allocate(int width, int height, host::BlockUse use) {
    if (width <= 0 || height <= 0 || width > host::kMaxImageSide || height > host::kMaxImageSide) return 1;
    // The section gets two rows more than the picture, while the DC, the row table and m_nHeight
    // use the plain height.
    HBITMAP bitmap = host::CreateDibSection(width, height + 2, use);
    if (!bitmap) return 1;
    uint8_t** rows = new (std::nothrow) uint8_t*[static_cast<size_t>(height)];
    HDC dc = host::CreateDibDC(bitmap, height);
    if (!rows || !dc || m_Alpha.Create(width, height) != 0) {
        delete[] rows;
        host::DeleteDC(dc);
        host::DeleteObject(bitmap);
        m_Alpha.Free();
        return 1;
    }
    m_hBitmap = bitmap;
    m_hDC = dc;
    m_pBits = bitmap->Bits();
    m_nPitch = bitmap->Pitch();
    m_nWidth = width;
    m_nHeight = height;
    m_ppRows = rows;
    // Rows start at multiples of the pitch, not of 3 · width, because rows may carry padding.
    for (int y = 0; y < height; ++y) m_ppRows[y] = m_pBits + static_cast<size_t>(y) * m_nPitch;
    // Counts packed colour bytes only, without padding or the spare rows. The largest picture,
    // 16384 by 16384, gives 805306368, which fits in 32 bits.
    m_nImageSize = static_cast<uint32_t>(3u * static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
    m_bHasAlpha = 0;
    m_bCreated = 1;
    return 0;
}

// An existing image keeps its size, whatever size is asked for here. The last two arguments are
// ignored.
int CDIB::Create(int width, int height, int, int) {
    if (m_bCreated) return 0;
    return Allocate(width, height, host::BlockUse::Sparse);
}

int CDIB::LoadFromMemory(const uint8_t* data, size_t size) {
    if (m_bCreated) return 1;
    if (!data || size < kBmpHeaderSize) return 3;
    // BMP reserves this word; here a nonzero value says that a block of width · height alpha bytes
    // follows the pixel rows. It counts only for 24-bit files.
    const bool alphaBlock = host::LoadLe16(data + 6) != 0;
    const uint64_t offset = host::LoadLe32(data + 10);
    const int32_t width = static_cast<int32_t>(host::LoadLe32(data + 18));
    const int32_t height = static_cast<int32_t>(host::LoadLe32(data + 22));
    const unsigned bits = host::LoadLe16(data + 28);
    if (bits != 24 && bits != 32) return 3;
    // A negative height, which marks a top-down BMP, is refused too, so the loops below can rely
    // on bottom-up rows.
    if (width <= 0 || height <= 0 || width > host::kMaxImageSide || height > host::kMaxImageSide) return 3;
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    // 24-bit rows are padded to a multiple of four bytes: width 5 gives 15, rounded up to 16.
    // 32-bit rows need no padding.
    const uint64_t rowBytes = bits == 24 ? ((3 * w + 3) & ~uint64_t{3}) : 4 * w;
    // Summed in 64 bits so that a huge offset cannot wrap round and pass the size test.
    uint64_t need = offset + rowBytes * h;
    if (bits == 24 && alphaBlock) need += w * h;
    if (need > size) return 3;

    if (Allocate(width, height, host::BlockUse::WrittenWhole) != 0) return 1;
    const uint8_t* rows = data + offset;
    if (bits == 24) {
        for (int y = 0; y < height; ++y) {
            // The file's last row is the top of the picture. The copy includes the padding, so the
            // section's pitch must be at least rowBytes.
            std::memcpy(m_ppRows[y], rows + (h - 1 - y) * rowBytes, static_cast<size_t>(rowBytes));
        }
        if (alphaBlock) {
            // Allocate has already made a plane, which is dropped for one built from the file. If
            // that fails, the whole picture is released instead of staying without its alpha.
            m_Alpha.Free();
            if (m_Alpha.CreateFromBottomUp(width, height, rows + rowBytes * h) != 0) {
                Release();
                return 1;
            }
            m_bHasAlpha = 1;
        }
        return 0;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = rows + (h - 1 - y) * rowBytes;
        uint8_t* d = m_ppRows[y];
        uint8_t* a = m_Alpha.GetRow(y);
        // Each four-byte pixel is split: three colour bytes go to the section and the fourth to
        // the alpha plane.
        for (int x = 0; x < width; ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            a[x] = s[3];
        }
    }
    m_bHasAlpha = 1;
    return 0;
}

int CDIB::Read(std::string_view name, CArchive* archive) {
    if (name.size() > kNameMax) return 1;
    const std::string key(name);
    host::LargeBlock owned;
    std::vector<uint8_t> file;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (archive) {
        uint32_t entrySize = 0;
        // An empty entry counts as a failed read.
        if (!archive->GetSize(key, &entrySize) || entrySize == 0) return 1;
        owned = host::LargeBlock(entrySize);
        if (owned.empty() || !archive->Read(key, owned.data())) return 1;
        data = owned.data();
        size = entrySize;
    } else {
        std::string path = GetStartupFolder();
        // In CP932 the second byte of a two-byte character can equal a backslash, so comparing the
        // last byte alone could miss a needed separator.
        if (!path.empty() && !host::Cp932EndsWithChar(path, '\\') && !host::Cp932EndsWithChar(path, '/')) {
            path += '\\';
        }
        path += key;
        // A picture on disk is bounded as one in an archive is.
        host::ReadError why = host::ReadError::kNone;
        if (!host::ReadWholeFile(path, file, kArchiveMaxEntrySize, &why)) {
            if (why == host::ReadError::kTooLarge)
                g_ErrorLog.Printf("%s is larger than %u bytes; refused", path.c_str(), kArchiveMaxEntrySize);
            return 1;
        }
        data = file.data();
        size = file.size();
    }
    const int r = LoadFromMemory(data, size);
    if (r == 3) g_ErrorLog.Printf(u8"CDIB::Readで無効なフォーマットのファイル %s"_sj, key.c_str());
    if (r == 0) {
        // The length test at the top ensures that the name and its zero fit. The name is stored
        // only after a successful load.
        std::memcpy(m_szName, key.data(), key.size());
        m_szName[key.size()] = '\0';
    }
    return r;
}

// Does nothing on an empty object, so the destructor may follow an explicit call. The DC goes
// before the bitmap it draws on.
int CDIB::Release() {
    if (!m_bCreated) return 0;
    m_Alpha.Free();
    delete[] m_ppRows;
    m_ppRows = nullptr;
    host::DeleteDC(m_hDC);
    m_hDC = nullptr;
    host::DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_pBits = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nPitch = 0;
    m_nImageSize = 0;
    m_bHasAlpha = 0;
    m_szName[0] = '\0';
    m_bCreated = 0;
    return 0;
}

int CDIB::StretchBlt(int dx, int dy, int dw, int dh, CDIB* source, int sx, int sy, int sw, int sh) {
    if (!source) return 0;
    return host::StretchBlt(m_hDC, dx, dy, dw, dh, source->m_hDC, sx, sy, sw, sh, SRCCOPY);
}

int CDIB::CopyFromSurface(CDirectDrawSurface* surface) {
    if (!surface || surface->GetWidth() != m_nWidth || surface->GetHeight() != m_nHeight) return 1;
    HDC dc = nullptr;
    if (surface->GetDC(&dc) != 0) return 0;
    host::BitBlt(m_hDC, 0, 0, m_nWidth, m_nHeight, dc, 0, 0, SRCCOPY);
    // The surface's DC has to be given back, since DirectDraw keeps a surface locked while one is
    // out.
    surface->ReleaseDC(dc);
    return 0;
}

// For every a and v: Product[a][v] = floor(a · v / 255); Complement[v][a] =
// floor(v · (255 − a) / 255), raised by 1 where Product[v][a] falls one short
// of v with it, so that the two always sum to v.
constexpr BlendTables::Data CDIB::InitBlendTables() {
    BlendTables::Data t{};
    // The product table must be complete first, because the second loop reads it with the indices
    // swapped.
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) t.product[a][v] = static_cast<uint8_t>(a * v / 255);
    }
    for (int v = 0; v < 256; ++v) {
        for (int a = 0; a < 256; ++a) {
            int c = v * (255 - a) / 255;
            // Rounding both parts down can lose one level. For v = 100 and a = 100 the product is
            // 39 and c is 60, together 99, so c becomes 61.
            if (t.product[v][a] + c == v - 1) ++c;
            t.complement[v][a] = static_cast<uint8_t>(c);
        }
    }
    return t;
}

// Has to stand below the body of InitBlendTables, as a constexpr function must be defined before a
// constant can be computed from it.
constexpr BlendTables::Data BlendTables::kData = CDIB::InitBlendTables();
