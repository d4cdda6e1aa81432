// Writes the movie that the unload tests play, at build time: the encoder
// links FFmpeg, which their program must not.
#include <cstdio>
#include <span>
#include <string>

#include "host/codec/encoder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s movie.mkv\n", argv[0]);
        return 2;
    }
    // One second at 10 frames a second: red for its first half, blue for the
    // second, with a tone.
    auto draw = [](int frame, std::span<uint32_t> pixels) {
        for (uint32_t& p : pixels) p = frame < 5 ? 0xFF0000u : 0x0000FFu;
    };
    std::string error;
    if (!host::EncodeMovie(argv[1], 64, 48, 10, 10, draw, 441, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
