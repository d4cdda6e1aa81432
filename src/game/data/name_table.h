// Reads name.csv's speaker names and colours into the settings record.
// Stand-in: the speaker-name reader replaces the body; the record is left as
// it was, as for a missing name.csv.
#pragma once

struct SystemSettings;

class CNameTable {
public:
    CNameTable() = default;
    virtual ~CNameTable() = default;
    CNameTable(const CNameTable&) = delete;
    CNameTable& operator=(const CNameTable&) = delete;

    int LoadNameCsv(SystemSettings& settings);
};
