// Arbitrary bytes as each of the four extras tables, then every record the
// screens read.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/system/system.h"
#include "host/window/message_box.h"
#include "screens/extra_data.h"

namespace {

// N comes from the array type, so each field is checked against its own size: a 32-byte field may
// hold 31 characters and the zero.
template <size_t N>
void CheckTerminated(const char (&field)[N]) {
    if (strnlen(field, N) == N) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression runs once, on the first input. The hook answers message boxes with
    // IDOK, so none can hold up the run.
    static bool quiet = (host::SetDiagEcho(false), host::SetMessageBoxHook([](const host::MessageBoxCall&) { return IDOK; }), true);
    (void)quiet;
    // Kept between inputs, so each parse also runs over what the previous input left in the
    // tables.
    static CExtraData tables;
    const char* text = reinterpret_cast<const char*>(data);
    tables.ParseCg(text, size);
    tables.ParseMusic(text, size);
    tables.ParseExtra(text, size);
    tables.ParseReplay(text, size);
    // Checked before the loops below, which trust these counts as their bounds.
    if (tables.GetCgCount() > CExtraData::kMaxCg || tables.GetMusicCount() > CExtraData::kMaxMusic ||
        tables.GetExtraCount() > CExtraData::kMaxExtra || tables.GetReplayCount() > CExtraData::kMaxReplay)
        __builtin_trap();
    for (int32_t i = 0; i < tables.GetCgCount(); ++i) {
        const ExtraCgEntry* g = tables.GetCg(i);
        if (g->nVariants < 0 || g->nVariants > kExtraCgVariants) __builtin_trap();
        // Goes over the whole image array, not just the first nVariants, so unused slots must be
        // terminated too.
        for (const ExtraCgImage& image : g->images) CheckTerminated(image.szName);
    }
    for (int32_t i = 0; i < tables.GetMusicCount(); ++i) CheckTerminated(tables.GetMusic(i)->szName);
    for (int32_t i = 0; i < tables.GetExtraCount(); ++i) CheckTerminated(tables.GetExtra(i)->szName);
    for (int32_t i = 0; i < tables.GetReplayCount(); ++i) {
        CheckTerminated(tables.GetReplay(i)->szScript);
        CheckTerminated(tables.GetReplay(i)->szCondition);
    }
    return 0;
}
