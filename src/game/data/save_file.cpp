// Save files: the plain header with its thumbnail, the scrambled body of the
// game state and the variable values, and the checks a save passes before
// it replaces anything live.
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "game/data/system_data.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "game/scene/picture_slot_table.h"
#include "game/script/script_text.h"
#include "host/system/files.h"
#include "platform/app/error_log.h"
#include "platform/draw/dib.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/direct_draw_surface.h"
#include "text/text_renderer.h"

namespace {

constexpr int kThumbWidth = 100;
constexpr int kThumbHeight = 75;
constexpr int kThumbBlock = 5;  // the thumbnail averages blocks of 5 x 5 pixels of the shrunk picture

// Takes the array by reference so that N is its real size. A text that fills its field loses its
// last character; a shorter one is unchanged.
template <size_t N>
void Terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}

void TerminateHeader(SaveHeader& h) {
    Terminate(h.szDate);
    Terminate(h.szSceneTitle);
    Terminate(h.szMessage);
}

// Both ends belong to the range, so callers pass count - 1 for an index and the count itself for a
// number of used entries.
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Bounds of what a game writes, far beyond it, chosen so that the arithmetic
// of later code on these values cannot overflow.
constexpr int32_t kMaxSlotReferences = 1 << 20;  // layers sharing a picture hold a few each
constexpr int32_t kMaxCellExtent = 1 << 15;      // laid-out text lies inside an 800 x 600 window
// Blank pictures are made in full when a save is loaded; a screen is 0.48 M.
constexpr int64_t kMaxBlankPixels = int64_t{64} << 20;

// Negative values pass as well. With both at the bound, a position plus a size is 65,536 at most,
// far from the limits of int32.
bool CellInRange(const MessageChar& c) {
    for (int32_t v : {c.nX, c.nY, c.nWidth, c.nHeight})
        if (!InRange(v, -kMaxCellExtent, kMaxCellExtent)) return false;
    return true;
}

// Checks the slots one by one and the blank pictures as a sum, since many slots of a permitted
// size could still ask for too much memory together. The sum may reach 67,108,864 pixels, which is
// 139 full screens of 800 x 600.
const char* FirstBadSlot(const GameState& s) {
    int64_t blankPixels = 0;
    for (const PictureSlot& slot : s.slots) {
        // A free slot counts 0; below it the slot would be freed at the load
        // while the layers that name it still draw from it.
        if (!InRange(slot.nRefCount, 0, kMaxSlotReferences)) return "picture slot reference count";
        if (slot.nRefCount <= 0 || !CPictureSlotTable::IsBlankName(FieldText(slot.szName))) continue;
        // Sides outside 1 to kMaxBlankSide add nothing to the sum; testing them first also keeps
        // negative products from lowering it.
        if (InRange(slot.nWidth, 1, kMaxBlankSide) && InRange(slot.nHeight, 1, kMaxBlankSide))
            blankPixels += int64_t{slot.nWidth} * slot.nHeight;
    }
    return blankPixels > kMaxBlankPixels ? "blank pictures' size" : nullptr;
}

// The first field out of range, or null.
const char* FirstBadField(const GameState& s) {
    if (!InRange(s.nCurrentWindow, 0, kWindowCount - 1)) return "current window";
    // The depth stops one short of the number of entries. ReturnPointsInRange later indexes the
    // call stack with every value below it and relies on this test.
    if (!InRange(s.nCallDepth, 0, kCallStackEntries - 1)) return "call-stack depth";
    if (!InRange(s.nChoiceCount, 0, kTextChoices)) return "choice count";
    if (!InRange(s.nMaskChoiceCount, 0, kMaskChoices)) return "mask choice count";
    if (!InRange(s.nSelectionMode, 0, 3)) return "selection mode";
    for (const LayerBlock* block : {&s.shown, &s.current}) {
        // A slot of -1 is let through besides the real slot indices, here and for the window
        // layers.
        for (const LayerRecord& layer : block->layers)
            if (!InRange(layer.nSlot, -1, kPictureSlots - 1)) return "layer slot";
        for (int32_t index : block->nOrder)
            if (!InRange(index, 0, 5)) return "layer draw order";
    }
    for (const LayerRecord& layer : s.windowLayers)
        if (!InRange(layer.nSlot, -1, kPictureSlots - 1)) return "window layer slot";
    for (int32_t index : s.nWindowOrder)
        if (!InRange(index, 0, 7)) return "window draw order";
    for (const MessagePage& page : s.pages) {
        if (!InRange(page.nCharCount, 0, kPageCells)) return "page character count";
        if (!InRange(page.nRubyCount, 0, kPageRubies)) return "page ruby count";
        if (!InRange(page.nRubyGlyphCount, 0, kPageRubyGlyphs)) return "page ruby glyph count";
        // The upper end is the page's own character count, which is known to be valid only because
        // it was tested above; keep this order. A value equal to the count passes.
        if (!InRange(page.nFirstBacklogCell, 0, page.nCharCount)) return "first backlog cell";
        if (!InRange(page.nSpeakerColor, -1, kSpeakerNames - 1)) return "speaker colour";
        // All cells of the page are checked, not just the first nCharCount, so a later change of
        // the count cannot bring an unchecked cell into use.
        for (const MessageChar& cell : page.cells)
            if (!CellInRange(cell)) return "character cell position or size";
        for (const MessageChar& glyph : page.rubyGlyphs)
            if (!CellInRange(glyph)) return "ruby glyph position or size";
    }
    for (const MessageStyle& style : s.styles) {
        // What "WinFontSize" stores: the sizes the glyph renderer draws.
        if (!InRange(style.nFontWidth, 0, CTextRenderer::kMaxCellWidth)) return "font width";
        if (!InRange(style.nFontHeight, 0, CTextRenderer::kMaxCellHeight)) return "font height";
    }
    if (const char* bad = FirstBadSlot(s)) return bad;
    if (!InRange(s.nHoveredPlace, -1, kPlaces - 1)) return "hovered place";
    if (!InRange(s.nPlaceCount, 0, kPlaces)) return "place count";
    return nullptr;
}

// Puts a NUL at the end of each text field, because the bytes come from a file and need not hold
// one. A new text field in GameState needs a line here, or reading it as a string could run into
// the fields behind it.
void TerminateTexts(GameState& s) {
    Terminate(s.szScript);
    Terminate(s.szSceneTitle);
    for (MessagePage& page : s.pages) {
        for (MessageChar& cell : page.cells) Terminate(cell.text);
        for (auto& voice : page.szVoice) Terminate(voice);
        Terminate(page.szSpeaker);
        for (RubyEntry& ruby : page.ruby) Terminate(ruby.szRuby);
        for (MessageChar& glyph : page.rubyGlyphs) Terminate(glyph.text);
    }
    for (MessageStyle& style : s.styles) Terminate(style.szFace);
    for (WindowFrameNote& note : s.frames) Terminate(note.szPicture);
    // The last text byte of a choice lies past a mask choice's colour bytes.
    for (ChoiceEntry* table : {s.choices, s.maskChoices}) {
        // Both tables have the same entry type but different lengths, and the pointer alone does
        // not carry the length.
        const int n = table == s.choices ? kTextChoices : kMaskChoices;
        for (int i = 0; i < n; ++i) {
            Terminate(table[i].szScript);
            Terminate(table[i].szLabel);
            Terminate(table[i].szText);
        }
    }
    Terminate(s.szMaskPicture);
    for (auto& name : s.szCallScript) Terminate(name);
    for (LayerBlock* block : {&s.shown, &s.current}) {
        for (LayerRecord& layer : block->layers) Terminate(layer.szFile);
        Terminate(block->szOverlay);
    }
    for (LayerRecord& layer : s.windowLayers) Terminate(layer.szFile);
    for (ChannelRecord& channel : s.channels) Terminate(channel.szFile);
    for (WeatherRecord* w : {&s.rain, &s.snow, &s.leaves}) Terminate(w->szPicture);
    Terminate(s.szWeatherMask);
    for (PictureSlot& slot : s.slots) Terminate(slot.szName);
    Terminate(s.szReserved103980);
    for (PlaceEntry& place : s.places) {
        Terminate(place.szScript);
        Terminate(place.szLabel);
        Terminate(place.szCharacter);
        Terminate(place.szPlace);
    }
}

// Eight bytes at once, each byte on its own (no carry into the next); byte 0
// of memory is the low byte.
static_assert(std::endian::native == std::endian::little);
// The low seven bits of each byte are added with the top bits cleared, so a carry gets no further
// than bit 7; the top bits are then put in by exclusive or. For one byte, 0xFF + 0x01 gives 0x7F +
// 0x01 = 0x80, and 0x80 ^ 0x80 = 0x00, with the neighbour untouched.
uint64_t AddBytes(uint64_t a, uint64_t b) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    return ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh);
}
// The mirror of AddBytes: setting the top bit of each byte of a first gives it something to borrow
// from, so no borrow leaves the byte. For one byte, 0x00 - 0x01 gives 0x80 - 0x01 = 0x7F, and the
// top bit then turns it into 0xFF.
uint64_t SubtractBytes(uint64_t a, uint64_t b) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
}

}  // namespace

// Direction 0 adds the key and any other value subtracts it. The key bytes change as the data goes
// by and each call starts from the key as given, so a block must be unscrambled from the same
// first byte it was scrambled from. An empty key leaves the data as it is.
int CSystemData::Scramble(int direction, std::string_view key, uint8_t* data, size_t length) {
    const size_t n = key.size();
    if (n == 0 || !data) return 0;
    uint8_t k[64];
    // Only the first 64 bytes of a longer key count, and the round length is then 64.
    const size_t used = n < sizeof k ? n : sizeof k;
    std::memcpy(k, key.data(), used);
    size_t i = 0;
    if (used == 8) {
        // The usual key: a whole round of eight bytes per step, each key
        // byte j advancing by j + 1.
        uint64_t keys = 0, steps = 0;
        // Running from 7 down to 0 leaves key byte 0 in the low byte, where byte 0 of the data
        // lands when it is copied into v. Data byte 0 thus gets k[0], byte 8 gets k[0] + 1 and
        // byte 16 gets k[0] + 2.
        for (int j = 7; j >= 0; --j) {
            keys = keys << 8 | k[j];
            steps = steps << 8 | static_cast<uint64_t>(j + 1);
        }
        for (; i + 8 <= length; i += 8) {
            uint64_t v;
            std::memcpy(&v, data + i, 8);
            v = direction == 0 ? AddBytes(v, keys) : SubtractBytes(v, keys);
            std::memcpy(data + i, &v, 8);
            keys = AddBytes(keys, steps);
        }
        // The advanced key goes back to k so that the loop below can finish the last one to seven
        // bytes. i is a multiple of 8 here, so starting again at key byte 0 is right.
        for (int j = 0; j < 8; ++j) k[j] = static_cast<uint8_t>(keys >> (8 * j));
    }
    // Byte i uses key byte j = i mod L, which then advances by j + 1.
    while (i < length) {
        for (size_t j = 0; j < used && i < length; ++j, ++i) {
            data[i] = static_cast<uint8_t>(direction == 0 ? data[i] + k[j] : data[i] - k[j]);
            k[j] = static_cast<uint8_t>(k[j] + j + 1);
        }
    }
    return 0;
}

// What a save's thumbnail is made in: the composed page, the page as a
// picture and the picture shrunk.
struct ThumbnailPictures {
    CDirectDrawSurface page;
    CDIB full;
    CDIB shrunk;
};

void ThumbnailPicturesDeleter::operator()(ThumbnailPictures* p) const { delete p; }

namespace {

// A picture of exactly width x height, kept when it already is one.
bool Sized(CDIB& picture, int width, int height) {
    // Only a picture of another size is released, so saves that follow one another can use the
    // same pictures.
    if (picture.IsCreated() && (picture.GetWidth() != width || picture.GetHeight() != height)) picture.Release();
    return picture.Create(width, height, 1, 24) == 0;
}

// Shrinks the source to 500 x 375 and averages each block of 5 x 5 pixels into one of the 100 x 75
// thumbnail pixels. The thumbnail is cleared first, so without a usable source or picture it stays
// black; the result is 1 even then, as a missing thumbnail is no reason to lose a save.
int MakeThumbnailIn(SaveHeader& header, CDirectDrawSurface* source, CDIB& full, CDIB& shrunk) {
    std::memset(header.thumbnail, 0, sizeof header.thumbnail);
    if (!source || !source->HasPixels()) return 1;
    constexpr int kShrunkWidth = kThumbWidth * kThumbBlock;
    constexpr int kShrunkHeight = kThumbHeight * kThumbBlock;
    const int w = source->GetWidth(), h = source->GetHeight();
    if (!Sized(full, w, h) || !Sized(shrunk, kShrunkWidth, kShrunkHeight)) return 1;
    full.CopyFromSurface(source);
    shrunk.StretchBlt(0, 0, kShrunkWidth, kShrunkHeight, &full, 0, 0, w, h);
    for (int ty = 0; ty < kThumbHeight; ++ty) {
        for (int tx = 0; tx < kThumbWidth; ++tx) {
            unsigned sum[3] = {0, 0, 0};
            for (int v = 0; v < kThumbBlock; ++v) {
                // Three bytes make a pixel, so block tx starts 15 * tx bytes into the row. For tx
                // = 2, ty = 1 the block covers rows 5 to 9 from byte 30, and the result goes to
                // byte (100 + 2) * 3 = 306.
                const uint8_t* row = shrunk.GetRow(ty * kThumbBlock + v) + tx * kThumbBlock * 3;
                // u % 3 keeps the three colour bytes apart. A sum reaches 25 * 255 = 6,375 at
                // most.
                for (int u = 0; u < kThumbBlock * 3; ++u) sum[u % 3] += row[u];
            }
            uint8_t* out = header.thumbnail + (static_cast<size_t>(ty) * kThumbWidth + tx) * 3;
            for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sum[c] / (kThumbBlock * kThumbBlock));
        }
    }
    return 1;
}

}  // namespace

int CSystemData::MakeThumbnail(SaveHeader& header, CDirectDrawSurface* source) {
    CDIB full, shrunk;
    return MakeThumbnailIn(header, source, full, shrunk);
}

int CSystemData::DrawThumbnail(const SaveHeader& header, CDirectDrawSurface* target) {
    if (!target) return 1;
    CDIB picture;
    if (picture.Create(kThumbWidth, kThumbHeight, 1, 24) != 0) return 1;
    // The header holds its rows packed at 300 bytes each; asking GetRow for every row leaves the
    // placing of rows to the picture.
    for (int y = 0; y < kThumbHeight; ++y)
        std::memcpy(picture.GetRow(y), header.thumbnail + static_cast<size_t>(y) * kThumbWidth * 3, kThumbWidth * 3);
    HDC dc = nullptr;
    if (target->GetDC(&dc) != 0) return 1;
    host::BitBlt(dc, 0, 0, kThumbWidth, kThumbHeight, picture.GetDC(), 0, 0, SRCCOPY);
    // Each GetDC that succeeded must be matched by this call, so no return may come between them.
    target->ReleaseDC(dc);
    return 1;
}

// Reads just the plain header, so a save can be listed without the key or the cost of its body.
// The file must have the exact size of a save; on any failure the header is left all zero. Success
// does not mean that the body would pass ParseSaveFile.
int CSystemData::ReadSaveHeader(std::string_view path, SaveHeader& header) {
    std::memset(&header, 0, sizeof header);
    host::InputFile file;
    if (!file.Open(path)) return 0;
    if (file.Size() != kSaveFileSize) return 0;
    if (file.Read(&header, sizeof header) != sizeof header) {
        // A short read may have filled part of the header, so it is cleared once more.
        std::memset(&header, 0, sizeof header);
        return 0;
    }
    TerminateHeader(header);
    return 1;
}

int CSystemData::SaveGame(std::string_view path, CDirectDrawSurface* source) {
    if (!m_pState || !m_pHeader) return 0;
    return WriteSaveFile(path, *m_pState, *m_pHeader, source);
}

// Composes the thumbnail into header, then builds the whole file in memory: the header, the state
// and the variable values. The caller's state is not changed, since scrambling works on the copy;
// the caller's header keeps the new thumbnail even when the write fails.
int CSystemData::WriteSaveFile(std::string_view path, const GameState& state, SaveHeader& header,
                               CDirectDrawSurface*) {
    // The thumbnail is a fresh composition of the state, without the button
    // bar. Its pictures are kept from one save to the next (composing clears
    // the page first, and the page's alpha is cleared as a new page's is).
    if (!m_pThumbnail) m_pThumbnail.reset(new (std::nothrow) ThumbnailPictures);
    // Without memory for the pictures the save goes on with a black thumbnail.
    if (!m_pThumbnail) {
        std::memset(header.thumbnail, 0, sizeof header.thumbnail);
    } else {
        CDirectDrawSurface& page = m_pThumbnail->page;
        if (m_pScene) {
            // The page from an earlier save is used again only when its size and pixel format
            // still match; the format can change with the display mode.
            if (page.HasPixels() && (page.GetWidth() != kScreenWidth || page.GetHeight() != kScreenHeight ||
                                     page.GetPixelFormat() != GetDirectDrawManager()->GetPixelFormat()))
                page.Free();
            if (!page.HasPixels()) page.Create(kScreenWidth, kScreenHeight, DDSCAPS_SYSTEMMEMORY);
        }
        if (m_pScene && page.HasPixels()) {
            page.GetAlphaPlane()->FillIfCreated(0);
            m_pScene->ComposePageMasked(&page, state.current);
            const int32_t bar = m_Settings.nButtonBar;
            // DrawWindows takes no argument for the button bar, so the setting itself is switched
            // off around the call. It must be put back afterwards, or the player's choice would be
            // lost.
            m_Settings.nButtonBar = 0;
            m_pScene->DrawWindows(&page, state);
            m_Settings.nButtonBar = bar;
        }
        MakeThumbnailIn(header, m_pScene ? &page : nullptr, m_pThumbnail->full, m_pThumbnail->shrunk);
    }

    std::unique_ptr<uint8_t[]> file(new (std::nothrow) uint8_t[kSaveFileSize]);
    if (!file) {
        g_ErrorLog.Printf("no memory to write a save; nothing written");
        return 0;
    }
    uint8_t* body = file.get() + sizeof(SaveHeader);
    std::memcpy(file.get(), &header, sizeof header);
    std::memcpy(body, &state, sizeof state);
    // Values are stored by slot number without their names, so CommitSave can give them back only
    // by the same numbers.
    for (int32_t i = 0; i < kVariableSlots; ++i) {
        const int32_t v = m_Variables.GetEntry(i).nValue;
        std::memcpy(body + sizeof state + 4 * static_cast<size_t>(i), &v, 4);
    }
    // Scrambling starts behind the header, which stays plain for ReadSaveHeader.
    Scramble(0, m_strSaveKey, body, kSaveBodySize);
    if (!host::WriteWholeFile(path, file.get(), kSaveFileSize)) {
        g_ErrorLog.Printf("save %s could not be written; the previous file is kept", std::string(path).c_str());
        return 0;
    }
    return 1;
}

// Takes apart what WriteSaveFile put together, working on a copy of the body so that the caller's
// bytes stay as they were. data is filled before the state is checked, so after a result of 0 its
// contents must not be used.
int CSystemData::ParseSaveFile(const uint8_t* bytes, size_t size, SaveData& data) const {
    if (!bytes || size != kSaveFileSize) {
        g_ErrorLog.Printf("a save file is %zu bytes, not %zu; refused", size, kSaveFileSize);
        return 0;
    }
    std::memcpy(&data.header, bytes, sizeof data.header);
    std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[kSaveBodySize]);
    if (!body) return 0;
    std::memcpy(body.get(), bytes + sizeof(SaveHeader), kSaveBodySize);
    Scramble(1, m_strSaveKey, body.get(), kSaveBodySize);
    std::memcpy(&data.state, body.get(), sizeof data.state);
    std::memcpy(data.values, body.get() + sizeof data.state, sizeof data.values);
    TerminateHeader(data.header);
    return CheckSavedState(data.state) ? 1 : 0;
}

bool CSystemData::CheckSavedState(GameState& state) {
    // This comes before the range checks because FirstBadSlot already reads the slot names as
    // text.
    TerminateTexts(state);
    // The number in the file is dropped, so a loaded state starts with 0 here whatever was saved.
    state.nScriptText = 0;
    if (const char* bad = FirstBadField(state)) {
        g_ErrorLog.Printf("a save file's %s is out of range; refused", bad);
        return false;
    }
    return true;
}

// Replaces the live header, state and variables with no way to refuse, so every check must be done
// before the call.
void CSystemData::CommitSave(const SaveData& data, GameState& state, SaveHeader& header) {
    header = data.header;
    state = data.state;
    for (int32_t i = 0; i < kVariableSlots; ++i) {
        // Variables with a system name keep their live value: loading an older save does not turn
        // them back.
        if (CVariableTable::IsSystemName(FieldText(m_Variables.GetEntry(i).szName))) continue;
        m_Variables.SetValueAt(i, data.values[i]);
    }
}

namespace {

// Reads a whole save file into data; 0 (logged) when it is refused.
std::unique_ptr<SaveData> ReadSave(const CSystemData& system, std::string_view path) {
    host::InputFile file;
    if (!file.Open(path)) return nullptr;
    if (file.Size() != kSaveFileSize) {
        g_ErrorLog.Printf("save %s is %llu bytes, not %zu; refused", std::string(path).c_str(),
                          static_cast<unsigned long long>(file.Size()), kSaveFileSize);
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[kSaveFileSize]);
    std::unique_ptr<SaveData> data(new (std::nothrow) SaveData);
    // SaveData and the raw bytes live on the heap. Allocations and a short read are tested
    // together, and data reaches the caller only after ParseSaveFile accepts it.
    if (!raw || !data || file.Read(raw.get(), kSaveFileSize) != kSaveFileSize) return nullptr;
    if (!system.ParseSaveFile(raw.get(), kSaveFileSize, *data)) return nullptr;
    return data;
}

}  // namespace

// Fills the state, the header and the variables without looking at the script the save names.
// LoadGame goes through LoadSaveData, which also checks the script and the statements.
int CSystemData::ReadSaveFile(std::string_view path, GameState& state, SaveHeader& header) {
    std::unique_ptr<SaveData> data = ReadSave(*this, path);
    if (!data) return 0;
    CommitSave(*data, state, header);
    return 1;
}

int CSystemData::LoadGame(std::string_view path) {
    if (!m_pState || !m_pHeader) return 0;
    std::unique_ptr<SaveData> data = ReadSave(*this, path);
    if (!data) return 0;
    return LoadSaveData(*data, path);
}

// Confirms that every script on the saved call stack can be read and that each return statement
// lies in it. nCallDepth must already have passed FirstBadField, as it bounds the index into the
// stack.
bool CSystemData::ReturnPointsInRange(const GameState& state, const std::string& script, int32_t statements,
                                      std::string_view name) {
    // Each script is read once, however many return points lie in it.
    std::map<std::string, int32_t> counts{{script, statements}};
    for (int32_t k = 0; k < state.nCallDepth; ++k) {
        const std::string caller(FieldText(state.szCallScript[k]));
        auto known = counts.find(caller);
        if (known == counts.end()) {
            CScriptSource parsed;
            if (!m_Owner.ReadScript(caller, parsed)) {
                g_ErrorLog.Printf("save %s: return point %d names a script that cannot be read; refused",
                                  std::string(name).c_str(), static_cast<int>(k));
                return false;
            }
            known = counts.emplace(caller, parsed.GetStatementCount()).first;
        }
        const int32_t index = state.nCallStatement[k];
        // An index equal to the count passes, since a call may be the last statement of its
        // script; for 10 statements 0 to 10 are valid.
        if (index < 0 || index > known->second) {
            g_ErrorLog.Printf("save %s: return point %d, statement %d, lies outside %s; refused",
                              std::string(name).c_str(), static_cast<int>(k), static_cast<int>(index),
                              caller.c_str());
            return false;
        }
    }
    return true;
}

// Does everything that can be refused first, on data and a separately parsed script, so a result
// of 0 leaves the running game untouched. From CommitSave on nothing is refused.
int CSystemData::LoadSaveData(const SaveData& data, std::string_view name) {
    if (!m_pState || !m_pHeader) return 0;
    // The saved script is parsed aside; the old one stays until all is well.
    const std::string script(FieldText(data.state.szScript));
    CScriptSource parsed;
    if (!m_Owner.ReadScript(script, parsed)) return 0;
    const int32_t statement = data.state.nStatement;
    // As for return points, a position just behind the last statement is accepted.
    if (statement < 0 || statement > parsed.GetStatementCount()) {
        g_ErrorLog.Printf("save %s: statement %d lies outside %s; refused", std::string(name).c_str(),
                          static_cast<int>(statement), script.c_str());
        return 0;
    }
    if (!ReturnPointsInRange(data.state, script, parsed.GetStatementCount(), name)) return 0;
    CommitSave(data, *m_pState, *m_pHeader);
    m_Owner.CommitScript(*m_pState, script, parsed, statement);
    // CountKwToLine counts in the owner's script source, not in parsed, so this has to follow
    // CommitScript.
    SetKwOrdinal(CountKwToLine(statement));
    if (m_pScene) {
        m_pScene->ResetButtonState();
        // The scene is reset and its parts picture loaded again before RestoreScene, which comes
        // last and works from the state committed above.
        m_pScene->ResetScene();
        CDirectDrawSurface* parts = m_pScene->GetPartsSurface(0);
        parts->Free();
        parts->Load("WIN_PARTS.BMP", m_pScene->GetPictureArchive());
        m_pScene->RestoreScene(*m_pState);
    }
    return 1;
}
