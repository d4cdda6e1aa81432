/*
 * Holds the variables in fixed slots and finds them by name through a hash index built on demand.
 * ParseCsv fills the slots in row order and sets the count last; until then lookups by name find
 * nothing, while access by index ignores the count. Whatever changes a name or the count clears
 * m_bIndexed, and the next FindSlot rebuilds the index.
 */
#include "game/data/variable_table.h"

#include <cstring>

#include "game/script/script_text.h"
#include "platform/app/error_log.h"

CVariableTable::CVariableTable() { Clear(); }

void CVariableTable::Clear() {
    std::memset(m_Entries, 0, sizeof m_Entries);
    m_nCount = 0;
    m_bIndexed = false;
}

// Stores initial as given, without clamping it to min and max.
int CVariableTable::Define(int32_t index, std::string_view name, int32_t initial, int32_t min, int32_t max) {
    if (index < 0 || index >= kVariableSlots) return 0;
    VariableEntry& e = m_Entries[index];
    std::memset(e.szName, 0, sizeof e.szName);
    CopyToField(e.szName, name);
    e.nValue = initial;
    e.nInitial = initial;
    e.nMin = min;
    e.nMax = max;
    m_bIndexed = false;
    return 1;
}

void CVariableTable::SetCount(int32_t count) {
    m_nCount = count < 0 ? 0 : (count > kVariableSlots ? kVariableSlots : count);
    m_bIndexed = false;
}

int32_t CVariableTable::FindSlot(std::string_view name) const {
    if (!m_bIndexed) {
        m_Index.clear();
        m_Index.reserve(static_cast<size_t>(m_nCount));
        // Ascending order lets a later duplicate overwrite an earlier one, so the highest slot
        // wins.
        for (int32_t i = 0; i < m_nCount; ++i) m_Index[std::string(FieldText(m_Entries[i].szName))] = i;
        m_bIndexed = true;
    }
    auto it = m_Index.find(name);
    return it == m_Index.end() ? -1 : it->second;
}

int32_t CVariableTable::GetValue(std::string_view name) const {
    int32_t i = FindSlot(name);
    return i < 0 ? -1 : m_Entries[i].nValue;
}

// Both tests look at v, not at the result so far. With min 10 and max 5, 3 gives 10 but 7 gives 5.
int32_t CVariableTable::Clamp(const VariableEntry& e, int32_t v) {
    int32_t value = v;
    if (e.nMin > v) value = e.nMin;
    if (e.nMax < v) value = e.nMax;
    return value;
}

int CVariableTable::SetValue(std::string_view name, int32_t v) {
    int32_t i = FindSlot(name);
    if (i < 0) return 0;
    m_Entries[i].nValue = Clamp(m_Entries[i], v);
    return 1;
}

int CVariableTable::SetValueAt(int32_t index, int32_t v) {
    if (index < 0 || index >= kVariableSlots) return 0;
    m_Entries[index].nValue = Clamp(m_Entries[index], v);
    return 1;
}

// Covers all slots, even those past the count, and restores nInitial unclamped.
void CVariableTable::ResetLocals() {
    for (VariableEntry& e : m_Entries)
        if (!IsSystemName(FieldText(e.szName))) e.nValue = e.nInitial;
}

bool CVariableTable::IsSystemName(std::string_view name) {
    return name.size() >= 2 && (name[0] == 'G' || name[0] == 'g') && name[1] == '_';
}

void CVariableTable::ParseCsv(const uint8_t* data, size_t size) {
    Clear();
    std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
    size_t pos = text.find('\n');
    // Without a line break there is at most a header, and the table stays empty.
    if (pos == std::string_view::npos) return;
    ++pos;
    int32_t row = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank lines take no row number, so they do not shift the slots after them.
        if (line.empty() || line[0] == '\r') continue;

        std::string_view fields[4];
        size_t start = 0;
        // Every comma splits, as quotes have no meaning here. Missing fields stay empty, and
        // anything after a fourth comma is ignored.
        for (size_t f = 0; f < 4; ++f) {
            size_t comma = line.find(',', start);
            if (comma == std::string_view::npos) {
                fields[f] = line.substr(start);
                break;
            }
            fields[f] = line.substr(start, comma - start);
            start = comma + 1;
        }
        if (row < kVariableSlots) {
            std::string_view name = fields[0];
            if (name.size() >= sizeof(VariableEntry::szName)) {
                std::string shown(name.substr(0, 40));
                g_ErrorLog.Printf("num.csv: variable name of %zu bytes cut to 19 (row %d: %s)", name.size(),
                                  static_cast<int>(row), shown.c_str());
            }
            Define(row, name, ReadDecimal(fields[1]), ReadDecimal(fields[2]), ReadDecimal(fields[3]));
        }
        // Rows past the last slot are still counted but not stored; SetCount then cuts the total,
        // so 2003 rows give a count of 2000.
        ++row;
    }
    SetCount(row);
}
