// Takes arbitrary bytes as a kidoku.dat and addresses its flags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/data/read_flag_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The copy has the exact input size, so a read past the end shows. An empty input still gets
    // one byte, and a valid pointer.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    ReadFlagTable table;
    if (!table.Load(std::move(bytes), size, "gpvk", nullptr)) {
        if (!table.IsEmpty()) std::abort();
        return 0;
    }
    const int32_t n = table.GetNameCount();
    const uint8_t* begin = table.GetBytes();
    const uint8_t* end = begin + table.GetSize();
    // Includes -1 and n, both outside the names, and stops at 63 to bound the time.
    for (int32_t i = -1; i <= n && i < 64; ++i) {
        table.FindName(table.GetName(i));
        const int32_t f = table.GetFlagCount(i);
        for (int32_t k : {-1, 0, 1, 2, f - 1, f, f + 1, 100000, INT32_MAX}) {
            if (uint8_t* p = table.FlagAt(i, k)) {
                // A flag must lie behind the 4-byte head and the 36-byte name records: with two
                // names, at offset 76 or later.
                if (p < begin + 4 + 36 * static_cast<size_t>(n) || p >= end) std::abort();
                *p = 1;
            }
        }
    }
    std::unique_ptr<uint8_t[]> file;
    // Writing the table out must still work after the flags set above.
    if (!table.MakeFile("gpvk", &file)) std::abort();
    return 0;
}
