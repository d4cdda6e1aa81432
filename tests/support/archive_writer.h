// Builds archive files for tests, well-formed or damaged in one chosen way:
//   testsupport::ArchiveWriter w;
//   w.SetKey("KEY"); w.SetCompressed(true);
//   size_t i = w.Add("a.bmp", bytes);
//   w.SetStoredSize(i, 0);            // damage after the layout is made
//   std::vector<uint8_t> file = w.Build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/archive_builder.h"
#include "platform/files/lzss_encoder.h"

namespace testsupport {

using ::LzssCompress;
inline std::vector<uint8_t> LzssCompress(const std::vector<uint8_t>& data) {
    return ::LzssCompress(data.data(), data.size());
}

class ArchiveWriter {
public:
    void SetKey(const std::string& key) { m_Builder.SetKey(key); }
    void SetCompressed(bool on) { m_Builder.SetCompressed(on); }
    // name: CP932 bytes, at most 32 (32 leaves it unterminated). Returns the
    // entry's position in the index.
    size_t Add(const std::string& name, const std::vector<uint8_t>& data);
    size_t Add(const std::string& name, std::string_view data);
    // Bytes written as the entry's data unchanged, e.g. hand-made LZSS input.
    size_t AddStored(const std::string& name, const std::vector<uint8_t>& stored, uint32_t expandedSize);

    // Damage, applied to the laid-out file.
    void SetCount(uint32_t count) { m_Count = count; }
    void SetCompressedField(uint32_t value) { m_CompressedField = value; }
    void SetExpandedSize(size_t entry, uint32_t size) { Patch(entry).expanded = size; }
    void SetStoredSize(size_t entry, uint32_t size) { Patch(entry).stored = size; }
    void SetOffset(size_t entry, uint32_t offset) { Patch(entry).offset = offset; }
    void TruncateTo(size_t bytes) { m_Truncate = bytes; }

    std::vector<uint8_t> Build() const;
    // Writes the file at a host path.
    bool WriteTo(const std::string& hostPath) const;
    // Where the entry's data starts in the built file.
    uint32_t OffsetOf(size_t entry) const;

private:
    struct EntryPatch {
        std::optional<uint32_t> expanded, stored, offset;
    };
    EntryPatch& Patch(size_t entry);
    CArchiveBuilder::Layout MakeLayout() const;

    CArchiveBuilder m_Builder;
    std::vector<EntryPatch> m_Patches;
    std::optional<uint32_t> m_Count, m_CompressedField;
    std::optional<size_t> m_Truncate;
};

inline std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace testsupport
