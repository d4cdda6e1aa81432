// Reads name.csv from the script archive: the 40 speaker names and their text
// colours, which go into the settings record when it is made anew.
#pragma once

#include <cstddef>
#include <cstdint>

class CArchive;
struct SystemSettings;

class CNameTable {
public:
    CNameTable() = default;
    virtual ~CNameTable() = default;
    CNameTable(const CNameTable&) = delete;
    CNameTable& operator=(const CNameTable&) = delete;

    void SetScriptArchive(CArchive* archive) { m_pScriptArchive = archive; }
    // 1 after filling the speakers from "name.csv"; 0 after the missing-table
    // box, the record unchanged.
    int LoadNameCsv(SystemSettings& settings);
    // A header line, then "red,green,blue,name" per line for speakers 0..39.
    // The number of speakers filled.
    static int ParseNameCsv(const uint8_t* data, size_t size, SystemSettings& settings);

private:
    CArchive* m_pScriptArchive = nullptr;
};
