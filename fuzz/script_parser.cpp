// Splits arbitrary bytes as a script and checks what the tables hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/script/script_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CScriptSource source;
    source.Parse(text);
    size_t total = 0;
    for (int32_t i = 0; i < source.GetStatementCount(); ++i) {
        std::string_view s;
        int32_t line = 0;
        if (!source.GetStatement(i, &s, &line) || line < 1) std::abort();
        if (s.find('\0') != std::string_view::npos) std::abort();
        total += s.size();
        source.CountKwThrough(i);
    }
    // Statements are pieces of the text: together never longer than it.
    if (total > size) std::abort();
    const CScriptTable& labels = source.GetLabels();
    for (size_t i = 0; i < labels.GetCount(); ++i) {
        const auto& e = labels.GetEntry(i);
        if (e.number < 0 || e.number > source.GetStatementCount()) std::abort();
        if (labels.Find(e.text) < 0) std::abort();
    }
    return 0;
}
