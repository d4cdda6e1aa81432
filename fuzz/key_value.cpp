// Arbitrary bytes as a key=value file (setting.ini and the other tables):
// no key or value holds a blank or a tab, and what the table holds is what
// Get gives back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/system/system.h"
#include "platform/files/key_value_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (host::SetDiagEcho(false), true);
    (void)quiet;
    if (size > (1u << 20)) return 0;
    CKeyValueFile file;
    file.Parse(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto table = file.GetTable();
    for (const auto& [key, value] : table) {
        if (key.find_first_of(" \t") != std::string::npos || value.find_first_of(" \t") != std::string::npos)
            std::abort();
        if (file.Get(key) != value) std::abort();
    }
    // A second parse of the same text adds nothing new.
    file.Parse(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (file.GetTable() != table) std::abort();
    return 0;
}
