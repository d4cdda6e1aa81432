// Expands arbitrary input as LZSS into buffers of the exact size, and checks
// that the encoder's output of the same bytes expands back to them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/files/archive.h"
#include "platform/files/lzss_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t outSize = data[0] | size_t{data[1]} << 8;
    std::vector<uint8_t> out(outSize);
    CArchive::ExpandLzss(data + 2, size - 2, out.data(), out.size());
    std::vector<uint8_t> packed = LzssCompress(data, size);
    std::vector<uint8_t> back(size);
    if (!CArchive::ExpandLzss(packed.data(), packed.size(), back.data(), back.size())) std::abort();
    if (back != std::vector<uint8_t>(data, data + size)) std::abort();
    return 0;
}
