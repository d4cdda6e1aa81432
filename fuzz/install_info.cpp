// Arbitrary bytes as the install information file: what is taken fits the
// game's 260-byte paths and the install path ends in a separator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/system/install_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::InstallInfo info;
    std::string problem;
    if (!host::ParseInstallInfo(std::string_view(reinterpret_cast<const char*>(data), size), info, &problem)) {
        if (problem.empty()) std::abort();
        return 0;
    }
    for (const std::string* v : {&info.installPath, &info.pictArc, &info.scriptArc, &info.bgmArc, &info.voiceArc,
                                 &info.seArc, &info.mediaType})
        if (v->size() >= 260) std::abort();
    if (info.installPath.empty()) std::abort();
    const char last = info.installPath.back();
    if (last != '\\' && last != '/') std::abort();
    return 0;
}
