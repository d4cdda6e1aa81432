// Lays out archive files for the packing tool and the tests; the game itself
// only reads them. Entries keep the order they were added in, their data
// follows the index in that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/archive.h"

class CArchiveBuilder {
public:
    // The file's parts before the index is scrambled; the header's count is
    // written as it stands, whatever the number of records.
    struct Layout {
        ArchiveHeader header;
        std::vector<ArchiveIndexRecord> index;
        std::vector<uint8_t> data;  // the bytes that follow the index
    };

    void SetKey(const std::string& key) { m_strKey = key; }
    void SetCompressed(bool on) { m_bCompressed = on; }
    // name: CP932 bytes; 32 bytes are kept without a terminator, longer names
    // are refused.
    bool Add(const std::string& name, std::vector<uint8_t> data);
    // Stored bytes taken as they are, with the expanded size they claim.
    bool AddStored(const std::string& name, std::vector<uint8_t> stored, uint32_t expandedSize);
    size_t GetCount() const { return m_Items.size(); }

    // False when an entry is beyond what a reader takes or the file would not
    // be addressable with 32-bit offsets.
    bool LayOut(Layout& out) const;
    std::vector<uint8_t> Write(const Layout& layout) const;
    bool Build(std::vector<uint8_t>& out) const;

private:
    struct Item {
        std::string name;
        std::vector<uint8_t> bytes;
        bool stored;  // bytes are the file's bytes already
        uint32_t expanded;
    };
    std::string m_strKey;
    bool m_bCompressed = false;
    std::vector<Item> m_Items;
};
