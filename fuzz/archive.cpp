// Feeds arbitrary files to the archive reader: open, then find and read every
// entry the index names, twice (the second read may come from the cache).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/system/system.h"
#include "host/window/message_box.h"
#include "platform/files/archive.h"

namespace {

const std::string& TempPath() {
    static const std::string path = [] {
        host::SetDiagEcho(false);
        host::SetMessageBoxHook([](const host::MessageBoxCall&) { return IDOK; });
        std::error_code ec;
        static const std::filesystem::path p =
            std::filesystem::temp_directory_path(ec) / ("fuzz-archive-" + std::to_string(std::random_device{}()) + ".arc");
        // A run (and each job of a forked one) would leave its file behind.
        std::atexit([] {
            std::error_code gone;
            std::filesystem::remove(p, gone);
        });
        return p.string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = TempPath();
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CArchive archive;
    if (!archive.Open(path)) return 0;
    // No entry of a file this size can be read whole beyond this (LZSS yields
    // at most 9 bytes a byte, plus a little), so larger claims are only looked
    // up: a caller's buffer must hold the expanded size.
    const uint64_t maxRead = uint64_t{size} * 9 + 18;
    for (const auto& [name, entry] : archive.GetEntries()) {
        uint32_t expanded = 0;
        if (!archive.GetSize(name, &expanded) || expanded > maxRead) continue;
        std::vector<uint8_t> first(expanded), second(expanded);
        const int a = archive.Read(entry.szName, first.data());
        const int b = archive.Read(name, second.data());
        if (a != b || first != second) std::abort();
        if (!a && std::any_of(first.begin(), first.end(), [](uint8_t c) { return c != 0; })) std::abort();
    }
    return 0;
}
