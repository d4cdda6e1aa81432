// Arbitrary bytes as name.csv: at most the 40 speakers are filled, each
// name terminated within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/data/name_table.h"
#include "game/data/system_settings.h"
#include "host/system/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (host::SetDiagEcho(false), true);
    (void)quiet;
    auto settings = std::make_unique<SystemSettings>();
    std::memset(settings.get(), 0, sizeof *settings);
    const int n = CNameTable::ParseNameCsv(data, size, *settings);
    if (n < 0 || n > kSpeakerNames) std::abort();
    for (const auto& name : settings->szSpeakerNames)
        if (strnlen(name, sizeof name) >= sizeof name) std::abort();
    return 0;
}
