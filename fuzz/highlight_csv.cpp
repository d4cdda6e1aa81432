// Arbitrary bytes as highlight.csv: at most 365 pairs, each name terminated
// within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/game_system.h"
#include "host/system/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One system serves all inputs, so each parse also has to replace the count left by the one
    // before.
    static CGameSystem* system = [] {
        host::SetDiagEcho(false);
        return new CGameSystem;
    }();
    const int32_t n = system->ParseHighlightCsv(data, size);
    // The returned count must match the stored one before it is used as the loop bound.
    if (n != system->GetHighlightCount() || n < 0 || n > kHighlightEntries) std::abort();
    for (int32_t i = 0; i < n; ++i) {
        const HighlightEntry& e = system->GetHighlight(i);
        // strnlen stops at the field size, so a name without a zero gives exactly that size and
        // fails the check below.
        const size_t picture = strnlen(e.szPicture, sizeof e.szPicture);
        const size_t mask = strnlen(e.szMask, sizeof e.szMask);
        if (picture >= sizeof e.szPicture || mask >= sizeof e.szMask) std::abort();
    }
    return 0;
}
