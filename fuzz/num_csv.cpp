// Arbitrary bytes as num.csv: the table must keep its count within its
// slots and every name terminated, and its values take any store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "game/data/variable_table.h"
#include "host/system/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (host::SetDiagEcho(false), true);
    (void)quiet;
    static CVariableTable* table = new CVariableTable;
    table->Clear();
    table->ParseCsv(data, size);
    const int32_t n = table->GetCount();
    if (n < 0 || n > kVariableSlots) std::abort();
    for (int32_t i = 0; i < n; ++i) {
        const VariableEntry& e = table->GetEntry(i);
        if (strnlen(e.szName, sizeof e.szName) >= sizeof e.szName) std::abort();
        const std::string_view name(e.szName);
        table->SetValue(name, INT32_MIN);
        table->SetValue(name, INT32_MAX);
        table->GetValue(name);
    }
    table->ResetLocals();
    return 0;
}
