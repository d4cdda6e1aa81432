#include "game/data/name_table.h"

int CNameTable::LoadNameCsv(SystemSettings&) { return 0; }
