// Feeds arbitrary files to the Ogg Vorbis source over libvorbisfile: a whole
// decode, blocks of odd sizes, a loop and a seek.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/system/system.h"
#include "sound/ogg_vorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        host::SetDiagEcho(false);
        return true;
    }();
    (void)quiet;
    if (size > 1 << 20) return 0;
    COggVorbis ogg;
    if (ogg.Open(data, static_cast<uint32_t>(size)) == 0) {
        std::vector<uint8_t> block(4099);
        for (int i = 0; i < 8; ++i) ogg.ReadPcm(block.data(), static_cast<uint32_t>(block.size() - i * 3), i & 1);
        ogg.FlushCarry();
        ogg.Seek(0);
        ogg.ReadPcm(block.data(), 100, 1);
    }
    return 0;
}
