// Arbitrary bytes as InstantChange.csv, then a start of every sequence the
// table names: counts, frame keys and names are refused or bounded, and no
// start reads past the table.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "effects/instant_change_effect.h"
#include "game/game_app.h"
#include "stand/game_stand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The game's picture archive is not open: no picture can be found.
    static CGameApp& game = stand::Game();
    (void)game;
    CInstantChangeEffect book;
    book.GetTable().Parse(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const std::string suffix = "_\x96\x87\x90\x94";  // "_枚数"
    int tried = 0;
    for (const auto& [key, value] : std::map<std::string, std::string>(book.GetTable().GetTable())) {
        book.SplitValue(value);
        if (key.size() < suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        if (++tried > 8) break;
        // No picture can be loaded here: every start ends refused.
        if (book.Start(nullptr, key.substr(0, key.size() - suffix.size()), 1) != 0) __builtin_trap();
        if (book.GetFrameCount() != 0) __builtin_trap();
    }
    return 0;
}
