// The LZSS encoder matching the archive reader's expansion: a 4096-byte ring
// that starts as zeros with its write position at 4078, references of 3 to 18
// bytes, eight flags to a control byte, least significant bit first. The game
// never writes an archive; the packing tool and the tests do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> LzssCompress(const uint8_t* data, size_t size);
