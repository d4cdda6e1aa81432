// Reads one table entry (a .csv of the script archive) whole into memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CArchive;

// False when there is no archive, the entry is missing, memory runs out or
// the entry cannot be read. The data has one zero byte after its size.
bool ReadTableEntry(CArchive* archive, const std::string& name, std::unique_ptr<uint8_t[]>& data, uint32_t& size);
