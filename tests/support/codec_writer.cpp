// The sound writers that encode through FFmpeg, in a file of their own: a test
// program that uses none of them does not load FFmpeg's libraries, most of
// the start-up time of each of its test processes.
#include "support/sound_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/codec/encoder.h"

namespace testsupport {

std::vector<uint8_t> CodecWave(uint16_t tag, const std::vector<int16_t>& pcm, int rate, int channels) {
    std::vector<uint8_t> format, data;
    std::string error;
    EXPECT_TRUE(host::EncodeWaveCodec(tag, pcm, rate, channels, format, data, error)) << error;
    return WaveFile(format, data);
}

std::vector<uint8_t> Mp3File(const std::vector<int16_t>& pcm, int rate, int channels, int kbps, bool id3v2,
                             bool id3v1) {
    std::vector<uint8_t> frames;
    std::string error;
    EXPECT_TRUE(host::EncodeMpegAudio(pcm, rate, channels, kbps, frames, error)) << error;
    std::vector<uint8_t> f;
    // Reserved: GCC 12 takes the first insert into an empty vector for an overflow.
    f.reserve(10 + 300 + frames.size());
    if (id3v2) {
        // A 300-byte tag body: the size is stored seven bits a byte.
        const uint8_t head[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 300 >> 7, 300 & 0x7F};
        f.insert(f.end(), head, head + 10);
        f.insert(f.end(), 300, 0xAB);
    }
    f.insert(f.end(), frames.begin(), frames.end());
    if (id3v1) {
        std::vector<uint8_t> tag(128, 0xCD);
        std::memcpy(tag.data(), "TAG", 3);
        f.insert(f.end(), tag.begin(), tag.end());
    }
    return f;
}

}  // namespace testsupport
