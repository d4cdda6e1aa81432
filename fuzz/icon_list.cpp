// Arbitrary bytes as iconlist.csv, then every lookup the drawing makes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/system/system.h"
#include "text/icon_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (host::SetDiagEcho(false), true);
    (void)quiet;
    static CIconList list;
    // The list outlives the input, so entries of the previous one must go first.
    list.Clear();
    list.ParseCsv(data, size);
    char file[32];
    // Starts one below the first index and ends one past the last, so GetFile also meets indices
    // it has to refuse.
    for (int32_t i = -1; i <= kIconEntries; ++i) {
        if (list.GetFile(i, file) && strnlen(file, sizeof file) == sizeof file) __builtin_trap();
        if (i >= 0 && i < list.GetCount()) {
            const IconEntry& e = list.GetEntry(i);
            const int32_t found = list.Find(std::string_view(e.szName, strnlen(e.szName, sizeof e.szName)));
            // With duplicate names an earlier entry may answer: if 2 and 5 share one, looking up 5
            // may give 2, but never 6.
            if (found > i) __builtin_trap();
        }
    }
    list.Find(std::string_view(reinterpret_cast<const char*>(data), size < 40 ? size : 40));
    return 0;
}
