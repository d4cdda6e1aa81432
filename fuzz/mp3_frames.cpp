// Feeds arbitrary files to the MP3 header parse with its ID3 handling, to the
// whole conversion, and to the chunked stream with its frame finder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/system/system.h"
#include "sound/acm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        host::SetDiagEcho(false);
        return true;
    }();
    (void)quiet;
    if (size > 1 << 20) return 0;
    Mp3Header h;
    ParseMp3Header(data, static_cast<uint32_t>(size), &h);
    CAcm acm;
    if (acm.Open(data, static_cast<uint32_t>(size)) == 0 && acm.GetConvertedSize() < (64u << 20)) {
        std::vector<uint8_t> out(acm.GetConvertedSize());
        acm.ConvertAll(out.data());
    }
    CMp3 mp3;
    if (mp3.OpenStream(data, static_cast<uint32_t>(size)) == 0) {
        std::vector<uint8_t> block(44100 * 4);
        for (int i = 0; i < 3; ++i) mp3.CopyPcm(block.data(), static_cast<uint32_t>(block.size()), i & 1);
    }
    return 0;
}
