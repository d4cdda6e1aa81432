/*
 * Collects named entries in memory and turns them into the bytes of one archive. LayOut compresses
 * where needed and fixes each entry's sizes and offset, Write serializes that layout and scrambles
 * its index, and Build runs the two in turn. A caller may alter the layout between the steps, as
 * Write checks nothing. The compression switch takes effect in LayOut and the key in Write, so
 * both can be set after entries are added.
 */
#include "platform/files/archive_builder.h"

#include <cstring>

#include "platform/files/lzss_encoder.h"

bool CArchiveBuilder::Add(const std::string& name, std::vector<uint8_t> data) {
    // Names are not compared with earlier ones: two that fold alike are both written, and
    // CArchive::Open then keeps the later.
    if (name.size() > sizeof(ArchiveIndexRecord::szName) || data.size() > kArchiveMaxEntrySize) return false;
    const auto expanded = static_cast<uint32_t>(data.size());
    m_Items.push_back(Item{name, std::move(data), false, expanded});
    return true;
}

bool CArchiveBuilder::AddStored(const std::string& name, std::vector<uint8_t> stored, uint32_t expandedSize) {
    if (name.size() > sizeof(ArchiveIndexRecord::szName) || stored.size() > UINT32_MAX) return false;
    m_Items.push_back(Item{name, std::move(stored), true, expandedSize});
    return true;
}

bool CArchiveBuilder::LayOut(Layout& out) const {
    if (m_Items.size() > kArchiveMaxEntries) return false;
    Layout l;
    l.header.dwCount = static_cast<uint32_t>(m_Items.size());
    l.header.dwCompressed = m_bCompressed ? 1 : 0;
    // Offsets count from the start of the file: with two entries the data begins at 8 + 2 * 44 =
    // 96.
    const uint64_t dataStart = sizeof(ArchiveHeader) + uint64_t{m_Items.size()} * sizeof(ArchiveIndexRecord);
    for (const Item& item : m_Items) {
        std::vector<uint8_t> compressed;
        const std::vector<uint8_t>* bytes = &item.bytes;
        // Bytes from AddStored go in untouched, so in a compressed archive they must already be
        // LZSS.
        if (!item.stored && m_bCompressed) {
            compressed = LzssCompress(item.bytes.data(), item.bytes.size());
            bytes = &compressed;
        }
        // Zeroed first, so a name under 32 bytes ends in the zeros the reader stops at.
        ArchiveIndexRecord r{};
        std::memcpy(r.szName, item.name.data(), item.name.size());
        r.dwExpandedSize = item.expanded;
        const uint64_t offset = dataStart + l.data.size();
        // A stored size of 0 marks an entry absent, so an empty one keeps a
        // byte: a zero control byte, or a byte never read.
        const uint64_t size = (!item.stored && bytes->empty()) ? 1 : bytes->size();
        if (offset + size > UINT32_MAX) return false;
        r.dwOffset = static_cast<uint32_t>(offset);
        r.dwStoredSize = static_cast<uint32_t>(size);
        l.data.insert(l.data.end(), bytes->begin(), bytes->end());
        // The filler byte keeps the data as long as the sizes recorded, on which the next entry's
        // offset rests.
        if (bytes->size() < size) l.data.push_back(0);
        l.index.push_back(r);
    }
    out = std::move(l);
    return true;
}

std::vector<uint8_t> CArchiveBuilder::Write(const Layout& layout) const {
    std::vector<uint8_t> file(sizeof(ArchiveHeader) + layout.index.size() * sizeof(ArchiveIndexRecord));
    for (int i = 0; i < 4; ++i) {
        file[i] = static_cast<uint8_t>(layout.header.dwCount >> (8 * i));
        file[4 + i] = static_cast<uint8_t>(layout.header.dwCompressed >> (8 * i));
    }
    uint8_t* index = file.data() + sizeof(ArchiveHeader);
    for (size_t i = 0; i < layout.index.size(); ++i) layout.index[i].Store(index + i * sizeof(ArchiveIndexRecord));
    ScrambleArchiveIndex(index, layout.index.size() * sizeof(ArchiveIndexRecord), m_strKey);
    file.insert(file.end(), layout.data.begin(), layout.data.end());
    return file;
}

bool CArchiveBuilder::Build(std::vector<uint8_t>& out) const {
    Layout layout;
    if (!LayOut(layout)) return false;
    out = Write(layout);
    return true;
}
