/*
 * Keeps a record and a surface for each slot under the same index and changes them together.
 * Callers take a slot through LoadPicture or CreateBlank, share it with AddRef and give it back
 * with Release, which ends in Free at the last user. Both ways of filling a slot free the old
 * surface, make the new one, then write count, name, colour and size. A picture that cannot be
 * made is logged and still takes its slot, so the index stays usable. CopyRecords and
 * RestoreRecords carry the records to and from a saved state and keep the slot numbers.
 */
#include "game/scene/picture_slot_table.h"

#include <cstdint>
#include <cstring>

#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"
#include "platform/draw/blit_kernels.h"

namespace {

// This text is stored in the records and is what tells a blank from an archive picture. With a
// different text, blanks in existing saves would be looked up in the archive.
constexpr auto kBlankName = u8"指定無し"_sj;

// Count and name alone mark a slot as free. Colour and size keep their old values, so read them
// only while the slot is in use.
void ClearRecord(PictureSlot& s) {
    s.nRefCount = 0;
    std::memset(s.szName, 0, sizeof s.szName);
}

}  // namespace

CPictureSlotTable::CPictureSlotTable() {
    // ClearAll resets only count and name, so this is what gives the remaining fields, padding
    // included, a defined value before records are copied out.
    std::memset(m_Slots, 0, sizeof m_Slots);
    ClearAll();
}

CPictureSlotTable::~CPictureSlotTable() { ClearAll(); }

const char* CPictureSlotTable::BlankName() { return kBlankName.c_str(); }

bool CPictureSlotTable::IsBlankName(std::string_view name) { return name == std::string_view(kBlankName.c_str(), kBlankName.size()); }

PictureSlot* CPictureSlotTable::GetSlot(int32_t i) { return IsIndex(i) ? &m_Slots[i] : nullptr; }

const PictureSlot* CPictureSlotTable::GetSlot(int32_t i) const { return IsIndex(i) ? &m_Slots[i] : nullptr; }

CDirectDrawSurface* CPictureSlotTable::GetSurface(int32_t i) { return IsIndex(i) ? &m_Surfaces[i] : nullptr; }

void CPictureSlotTable::RecordSize(int32_t i) {
    // A surface without pixels reports 0 x 0, whatever it held before.
    const bool has = m_Surfaces[i].HasPixels();
    m_Slots[i].nWidth = has ? m_Surfaces[i].GetWidth() : 0;
    m_Slots[i].nHeight = has ? m_Surfaces[i].GetHeight() : 0;
}

int CPictureSlotTable::SetPicture(int32_t i, int32_t count, std::string_view name, CArchive* archive) {
    return SetPictureFrom(i, count, name, archive, nullptr);
}

// The name must not point into this slot's own szName, which is cleared before the name is copied
// in. The result is 1 even when the picture could not be read.
int CPictureSlotTable::SetPictureFrom(int32_t i, int32_t count, std::string_view name, CArchive* archive,
                                      const CDirectDrawSurface* loaded) {
    if (!IsIndex(i)) return 0;
    if (name.size() >= sizeof(PictureSlot::szName)) {
        g_ErrorLog.Printf("picture name of %zu bytes refused: %.40s...", name.size(), std::string(name).c_str());
        return 0;
    }
    if (count <= 0) return Free(i);
    PictureSlot& s = m_Slots[i];
    CDirectDrawSurface& surface = m_Surfaces[i];
    surface.Free();
    // Zero means success for both calls. A successful copy skips the archive, a failed copy falls
    // back to it, and the log line appears only when the picture could not be loaded either way.
    if ((!loaded || surface.LoadCopyOf(*loaded) != 0) && surface.Load(name, archive) != 0)
        g_ErrorLog.Printf("picture %s could not be read", std::string(name).c_str());
    s.nRefCount = count;
    std::memset(s.szName, 0, sizeof s.szName);
    std::memcpy(s.szName, name.data(), name.size());
    s.red = s.green = s.blue = 0;
    RecordSize(i);
    return 1;
}

int CPictureSlotTable::SetBlank(int32_t i, int32_t count, int32_t width, int32_t height, uint8_t red,
                                uint8_t green, uint8_t blue) {
    if (!IsIndex(i)) return 0;
    if (count <= 0) return Free(i);
    PictureSlot& s = m_Slots[i];
    CDirectDrawSurface& surface = m_Surfaces[i];
    surface.Free();
    // Checked before Create so that a damaged size cannot ask for a huge surface. The record is
    // still written below, with RecordSize setting 0 x 0.
    if (width < 1 || height < 1 || width > kMaxBlankSide || height > kMaxBlankSide) {
        g_ErrorLog.Printf("blank picture of %d x %d refused", static_cast<int>(width), static_cast<int>(height));
    } else if (surface.Create(width, height, DDSCAPS_SYSTEMMEMORY) != 0) {
        g_ErrorLog.Printf("blank picture of %d x %d could not be made", static_cast<int>(width),
                          static_cast<int>(height));
    } else if (surface.GetPixelFormat() != kPixelFormatGdi && blit::PackColour(surface.GetPixelFormat(), red, green,
                                                                               blue) == 0) {
        // A new surface reads as zero already: the fill would change only the
        // dirty rectangle, and writing a screen of zeros is what makes loading
        // a save slow.
        surface.AddDirtyRect(0, 0, width, height);
    } else {
        surface.FillRect(0, 0, width, height, red, green, blue);
    }
    s.nRefCount = count;
    std::memset(s.szName, 0, sizeof s.szName);
    CopyToField(s.szName, std::string_view(kBlankName.c_str(), kBlankName.size()));
    s.red = red;
    s.green = green;
    s.blue = blue;
    RecordSize(i);
    return 1;
}

// Returns the lowest free index. Testing for exactly 0 is enough because the setters free a slot
// for counts of 0 or less and Release never counts below 0.
int32_t CPictureSlotTable::FirstFree() const {
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (m_Slots[i].nRefCount == 0) return i;
    return -1;
}

int32_t CPictureSlotTable::LoadPicture(std::string_view name, CArchive* archive) {
    const int32_t i = FirstFree();
    // With a valid index and a count of 1, only a refused name makes SetPicture return 0, and the
    // slot is then still free. An unreadable picture does return its index.
    if (i < 0 || !SetPicture(i, 1, name, archive)) return -1;
    return i;
}

int32_t CPictureSlotTable::CreateBlank(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue) {
    const int32_t i = FirstFree();
    if (i < 0) return -1;
    SetBlank(i, 1, width, height, red, green, blue);
    return i;
}

int32_t CPictureSlotTable::AddRef(int32_t i) {
    if (!IsIndex(i)) return 0;
    int32_t& count = m_Slots[i].nRefCount;
    // Stops at the largest value: one step further would overflow, and a negative count would make
    // the next Release free a shared picture.
    if (count < INT32_MAX) ++count;
    return count;
}

int32_t CPictureSlotTable::Release(int32_t i) {
    if (!IsIndex(i)) return 0;
    // A count at 0 or below is a free slot already: it is freed again and
    // never counted further down.
    if (m_Slots[i].nRefCount <= 1) {
        Free(i);
        return 0;
    }
    return --m_Slots[i].nRefCount;
}

// Ignores the count, so every layer that shares the slot loses its picture. Use Release to give up
// a single reference.
int CPictureSlotTable::Free(int32_t i) {
    if (!IsIndex(i)) return 0;
    m_Surfaces[i].Free();
    ClearRecord(m_Slots[i]);
    return 1;
}

int CPictureSlotTable::ClearAll() {
    for (int32_t i = 0; i < kSlotCount; ++i) Free(i);
    return 1;
}

void CPictureSlotTable::CopyRecords(PictureSlot (&out)[kSlotCount]) const {
    std::memcpy(out, m_Slots, sizeof m_Slots);
}

// Each record returns to its old index because layers refer to slots by number. The saved array
// must not be the table's own, since ClearAll runs first.
int CPictureSlotTable::RestoreRecords(const PictureSlot (&saved)[kSlotCount], CArchive* archive) {
    ClearAll();
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const PictureSlot& s = saved[i];
        const std::string_view name = FieldText(s.szName);
        if (name.empty()) continue;
        if (IsBlankName(name)) {
            SetBlank(i, s.nRefCount, s.nWidth, s.nHeight, s.red, s.green, s.blue);
            continue;
        }
        // A picture that an earlier slot loaded in this loop (the frames of
        // the three windows) is copied from there: nothing has drawn on it yet.
        const CDirectDrawSurface* loaded = nullptr;
        // If saved slots 3, 4 and 5 carry one name, slot 3 reads the archive and slots 4 and 5
        // copy its surface. A slot whose load failed has no pixels and is passed over.
        for (int32_t k = 0; k < i && !loaded; ++k)
            if (m_Slots[k].nRefCount > 0 && FieldText(m_Slots[k].szName) == name && m_Surfaces[k].HasPixels() &&
                FieldText(saved[k].szName) == name)
                loaded = &m_Surfaces[k];
        SetPictureFrom(i, s.nRefCount, name, archive, loaded);
    }
    return 1;
}
