// The scene's 100 reference-counted picture slots: each holds one surface
// (a picture from the archive or a blank of one colour) under its name.
// Layers that show the same picture share a slot through AddRef; the slot is
// freed when its last user releases it. The records without the surfaces go
// into the game state, from which a loaded game rebuilds its pictures.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/scene/picture_slot.h"
#include "platform/draw/direct_draw_surface.h"

class CArchive;

constexpr int kSlotCount = 100;
// Blanks larger than this on either side are not made: the sizes may come
// from a save file.
constexpr int kMaxBlankSide = 4096;

class CPictureSlotTable {
public:
    CPictureSlotTable();
    ~CPictureSlotTable();
    CPictureSlotTable(const CPictureSlotTable&) = delete;
    CPictureSlotTable& operator=(const CPictureSlotTable&) = delete;

    // Null for an index outside 0..99 (a layer's -1 among them).
    PictureSlot* GetSlot(int32_t i);
    const PictureSlot* GetSlot(int32_t i) const;
    CDirectDrawSurface* GetSurface(int32_t i);

    // Every operation below does nothing and returns 0 for an index outside
    // 0..99. A count of 0 or less frees the slot instead, so a free slot never
    // holds a picture or a name.
    //
    // Loads the picture into slot i under the count. A picture that cannot be
    // read leaves the slot in use without pixels (0 x 0). A name of 32 bytes
    // or more is refused with a log line (0, the slot unchanged).
    int SetPicture(int32_t i, int32_t count, std::string_view name, CArchive* archive);
    // A w x h surface filled with the colour, named "指定無し". A side outside
    // 1..4096 (or no memory) keeps the slot in use without pixels, 0 x 0.
    int SetBlank(int32_t i, int32_t count, int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue);
    // The first free slot after SetPicture or SetBlank with count 1; -1 when
    // every slot is taken or the name is refused (no slot is taken then).
    int32_t LoadPicture(std::string_view name, CArchive* archive);
    int32_t CreateBlank(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue);

    int32_t AddRef(int32_t i);
    // The new count; at 0 or below the slot is freed and 0 returned.
    int32_t Release(int32_t i);
    int Free(int32_t i);
    int ClearAll();

    // The records as the game state keeps them.
    void CopyRecords(PictureSlot (&out)[kSlotCount]) const;
    // Frees every slot and re-creates those with a name from saved records:
    // blanks by their colour and size, pictures from the archive.
    int RestoreRecords(const PictureSlot (&saved)[kSlotCount], CArchive* archive);

    // The name of a blank slot.
    static const char* BlankName();
    static bool IsBlankName(std::string_view name);

private:
    static bool IsIndex(int32_t i) { return i >= 0 && i < kSlotCount; }
    int32_t FirstFree() const;
    void RecordSize(int32_t i);
    // SetPicture, taking the picture over from a surface just loaded from the
    // same name when there is one.
    int SetPictureFrom(int32_t i, int32_t count, std::string_view name, CArchive* archive,
                       const CDirectDrawSurface* loaded);

    PictureSlot m_Slots[kSlotCount];
    CDirectDrawSurface m_Surfaces[kSlotCount];
};
