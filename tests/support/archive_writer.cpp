/*
 * Records entries and chosen damage, then turns them into archive bytes on request. Build, WriteTo
 * and OffsetOf each lay the archive out afresh and apply the overrides to that local layout, so
 * overrides may be set in any order, even before their entry is added.
 */
#include "support/archive_writer.h"

#include <gtest/gtest.h>

#include "host/system/files.h"

namespace testsupport {

size_t ArchiveWriter::Add(const std::string& name, const std::vector<uint8_t>& data) {
    EXPECT_TRUE(m_Builder.Add(name, data)) << "entry name over 32 bytes";
    return m_Builder.GetCount() - 1;
}

size_t ArchiveWriter::Add(const std::string& name, std::string_view data) { return Add(name, Bytes(data)); }

size_t ArchiveWriter::AddStored(const std::string& name, const std::vector<uint8_t>& stored, uint32_t expandedSize) {
    EXPECT_TRUE(m_Builder.AddStored(name, stored, expandedSize)) << "entry name over 32 bytes";
    return m_Builder.GetCount() - 1;
}

ArchiveWriter::EntryPatch& ArchiveWriter::Patch(size_t entry) {
    // Growing fills the gap with empty patches, which change nothing. It can also move the
    // elements, so a returned reference holds only until the next growth.
    if (m_Patches.size() <= entry) m_Patches.resize(entry + 1);
    return m_Patches[entry];
}

CArchiveBuilder::Layout ArchiveWriter::MakeLayout() const {
    CArchiveBuilder::Layout layout;
    EXPECT_TRUE(m_Builder.LayOut(layout));
    if (m_Count) layout.header.dwCount = *m_Count;
    if (m_CompressedField) layout.header.dwCompressed = *m_CompressedField;
    // A patch whose entry was not added is ignored.
    for (size_t i = 0; i < m_Patches.size() && i < layout.index.size(); ++i) {
        ArchiveIndexRecord& r = layout.index[i];
        if (m_Patches[i].expanded) r.dwExpandedSize = *m_Patches[i].expanded;
        if (m_Patches[i].stored) r.dwStoredSize = *m_Patches[i].stored;
        if (m_Patches[i].offset) r.dwOffset = *m_Patches[i].offset;
    }
    return layout;
}

std::vector<uint8_t> ArchiveWriter::Build() const {
    std::vector<uint8_t> file = m_Builder.Write(MakeLayout());
    // Cuts only: resize with a larger size would pad the file with zeros.
    if (m_Truncate && *m_Truncate < file.size()) file.resize(*m_Truncate);
    return file;
}

bool ArchiveWriter::WriteTo(const std::string& hostPath) const {
    std::vector<uint8_t> file = Build();
    return host::WriteWholeHostFile(hostPath, file.data(), file.size());
}

uint32_t ArchiveWriter::OffsetOf(size_t entry) const {
    // Read after the overrides, so a patched offset is what comes back.
    CArchiveBuilder::Layout layout = MakeLayout();
    return entry < layout.index.size() ? layout.index[entry].dwOffset : 0;
}

}  // namespace testsupport
