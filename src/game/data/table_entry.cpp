/*
 * Loads one archive entry into a new heap buffer; data and size are assigned only after the read
 * succeeds, so a failure leaves both untouched.
 */
#include "game/data/table_entry.h"

#include <new>

#include "platform/files/archive.h"

bool ReadTableEntry(CArchive* archive, const std::string& name, std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
    uint32_t n = 0;
    if (!archive || !archive->GetSize(name, &n)) return false;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(n) + 1]);
    if (!bytes || !archive->Read(name, bytes.get())) return false;
    bytes[n] = 0;
    data = std::move(bytes);
    size = n;
    return true;
}
