// Takes arbitrary bytes as a system.dat and checks the record's texts and the
// system-wide variables that come back from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/game_system.h"
#include "host/system/system.h"

// Applies each input to one game system that is kept between inputs, so the settings and variables
// an input leaves are the next one's starting state. Whatever became of the input, the texts must
// then end within their fields and the two G_ and g_ variables lie within the ranges they were
// defined with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CGameSystem* system = [] {
        host::SetDiagEcho(false);
        auto* s = new CGameSystem;
        CVariableTable& vars = s->GetVariables();
        vars.Define(0, "G_a", 5, 0, 10);
        vars.Define(1, "local", 5, 0, 10);
        vars.Define(1999, "g_last", 0, -5, 5);
        vars.SetCount(2000);
        return s;
    }();
    CSystemData& data_ = system->GetSystemData();
    data_.ApplySystemDat(data_.GetSettings(), data, size);
    const SystemSettings& s = data_.GetSettings();
    if (strnlen(s.szFace, sizeof s.szFace) >= sizeof s.szFace) std::abort();
    for (const auto& name : s.szSpeakerNames)
        if (strnlen(name, sizeof name) >= sizeof name) std::abort();
    const int32_t a = system->GetVariables().GetValue("G_a");
    const int32_t last = system->GetVariables().GetValue("g_last");
    if (a < 0 || a > 10 || last < -5 || last > 5) std::abort();
    // The indices run from -3 to 2097, so the lookup has to bear a negative one.
    for (int32_t i = -3; i < 2100; i += 7) data_.GetSeenFlag(i);
    return 0;
}
