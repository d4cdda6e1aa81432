// Feeds arbitrary bytes to the BMP reader: it must refuse what does not fit
// and never read past the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/draw/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy lets the sanitizer see any read past the end.
    std::vector<uint8_t> file(data, data + size);
    CDIB dib;
    if (dib.LoadFromMemory(file.data(), file.size()) != 0) return 0;
    unsigned sum = 0;
    for (int y = 0; y < dib.GetHeight(); ++y) {
        sum += dib.GetRow(y)[dib.GetPitch() - 1];
        sum += dib.GetAlphaPlane()->GetRow(y)[dib.GetWidth() - 1];
    }
    return static_cast<int>(sum & 0);
}
