// The story's 2000 named integer variables, declared by num.csv. A slot's
// position is its identity in system.dat and in save files; names that begin
// with "G_" (any case) are system-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/data/system_settings.h"

struct VariableEntry {
    char szName[20];
    int32_t nValue;
    int32_t nInitial;
    int32_t nMin;
    int32_t nMax;
};
static_assert(sizeof(VariableEntry) == 36);
static_assert(offsetof(VariableEntry, nValue) == 20);

class CVariableTable {
public:
    CVariableTable();

    void Clear();
    // Fills slot index (0..1999); 0 for any other index. The count stays.
    // A name of 20 bytes or more is cut after the last whole character
    // within 19 bytes.
    int Define(int32_t index, std::string_view name, int32_t initial, int32_t min, int32_t max);
    // The value of the highest slot below the count with that name; -1 when none.
    int32_t GetValue(std::string_view name) const;
    // Stores v, clamped, into that slot; 0 (and nothing changes) when none.
    int SetValue(std::string_view name, int32_t v);
    // Stores v, clamped, into slot index; 0 for an index outside 0..1999.
    int SetValueAt(int32_t index, int32_t v);
    void ResetLocals();

    int32_t GetCount() const { return m_nCount; }
    void SetCount(int32_t count);
    const VariableEntry& GetEntry(int32_t index) const { return m_Entries[index]; }

    static bool IsSystemName(std::string_view name);
    // min wins below it; max is tested against v itself, so max wins when
    // min > max and v lies above both.
    static int32_t Clamp(const VariableEntry& e, int32_t v);

    // Reads num.csv: a header line, then "name,initial,min,max" per line,
    // data lines numbered from 0 in file order.
    void ParseCsv(const uint8_t* data, size_t size);

private:
    int32_t FindSlot(std::string_view name) const;

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    VariableEntry m_Entries[kVariableSlots];
    int32_t m_nCount;
    // Name -> highest slot below the count; rebuilt after names or the count change.
    mutable std::unordered_map<std::string, int32_t, Hash, std::equal_to<>> m_Index;
    mutable bool m_bIndexed;
};
