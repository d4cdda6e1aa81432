// Arbitrary bytes as the plain header of a save file, as the save/load
// screen reads it for each slot: the file is the input padded with zeros to
// a save's size (first byte 0xFF: the rest as it is, whatever its size).
// A header taken has its texts terminated; one refused is all zeros.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "game/data/system_data.h"
#include "game/game_system.h"
#include "host/system/system.h"

namespace {

template <size_t N>
bool Terminated(const char (&field)[N]) {
    return strnlen(field, N) < N;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        host::SetDiagEcho(false);
        static const std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("torvelun-fuzz-header-" + std::to_string(std::random_device{}()));
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove(p, ec);
        });
        return p.string();
    }();
    std::vector<uint8_t> file;
    if (size > 0 && data[0] == 0xFF) {
        file.assign(data + 1, data + size);
    } else {
        file.assign(kSaveFileSize, 0);
        std::memcpy(file.data(), data, size < kSaveFileSize ? size : kSaveFileSize);
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    static CGameSystem* system = new CGameSystem;
    SaveHeader header;
    std::memset(&header, 0xAA, sizeof header);
    if (system->GetSystemData().ReadSaveHeader(path, header)) {
        if (!Terminated(header.szDate) || !Terminated(header.szSceneTitle) || !Terminated(header.szMessage))
            std::abort();
    } else {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
        for (size_t i = 0; i < sizeof header; ++i)
            if (bytes[i] != 0) std::abort();
    }
    return 0;
}
