/*
 * Builds sound files in memory. Samples from Tone or Ramp go through PcmWave, which joins a
 * PcmFormat header and the data in WaveFile, or through the Vorbis encoder. Header fields are
 * written byte by byte, but samples are copied as they lie in memory, so PcmWave and Samples
 * expect a little-endian machine.
 */
#include "support/sound_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sound_files.h"

namespace testsupport {

namespace {
// Lowest byte first: 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// Byte by byte: GCC 12 takes a range insert at an empty vector's end for an
// overflow.
void Tag(std::vector<uint8_t>& v, const char* t) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(t[i]));
}
}  // namespace

// Each channel runs one radian ahead of the one before, so swapped or merged channels can be told
// apart. An amp above 32767 would not fit the samples.
std::vector<int16_t> Tone(int frames, int channels, int rate, double freq, double amp) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * freq * i / rate + c)));
    return out;
}

// The channel number is added to the value: with step 7, frame 2 in stereo holds 14 and 15. Frame
// 9363 reaches 65541 and wraps to 5.
std::vector<int16_t> Ramp(int frames, int channels, int step) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(static_cast<uint16_t>(i * step + c));
    return out;
}

std::vector<uint8_t> WaveFile(const std::vector<uint8_t>& format, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f;
    Tag(f, "RIFF");
    // Counts what follows this field: "WAVE", two chunk headers and both chunks rounded up to even
    // lengths. A 16-byte format with 3 data bytes gives 4 + 8 + 16 + 8 + 4 = 40.
    const uint32_t body = 4 + 8 + static_cast<uint32_t>(format.size() + (format.size() & 1)) + 8 +
                          static_cast<uint32_t>(data.size() + (data.size() & 1));
    Put32(f, body);
    Tag(f, "WAVE");
    Tag(f, "fmt ");
    Put32(f, static_cast<uint32_t>(format.size()));
    f.insert(f.end(), format.begin(), format.end());
    if (format.size() & 1) f.push_back(0);
    Tag(f, "data");
    // The chunk's size leaves out the pad byte: 3 bytes are recorded as 3 although 4 are written.
    Put32(f, static_cast<uint32_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    if (data.size() & 1) f.push_back(0);
    return f;
}

std::vector<uint8_t> PcmFormat(int rate, int channels, int bits) {
    std::vector<uint8_t> f;
    Put16(f, 1);
    Put16(f, static_cast<uint32_t>(channels));
    Put32(f, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: 22050 Hz mono at 16 bits gives 44100 and 2.
    Put32(f, static_cast<uint32_t>(rate * channels * bits / 8));
    Put16(f, static_cast<uint32_t>(channels * bits / 8));
    Put16(f, static_cast<uint32_t>(bits));
    return f;
}

std::vector<uint8_t> PcmWave(const std::vector<int16_t>& pcm, int rate, int channels) {
    std::vector<uint8_t> data(pcm.size() * 2);
    std::memcpy(data.data(), pcm.data(), data.size());
    return WaveFile(PcmFormat(rate, channels, 16), data);
}

std::vector<uint8_t> OggFile(const std::vector<int16_t>& pcm, int rate, int channels) {
    std::vector<float> samples(pcm.size());
    // Dividing by 32768 maps -32768 to exactly -1 and keeps 32767 just below 1.
    for (size_t i = 0; i < pcm.size(); ++i) samples[i] = pcm[i] / 32768.0f;
    std::vector<uint8_t> out;
    std::string error;
    // The serial number is fixed, so two of these files cannot form a chained stream;
    // OggFileOfFloats takes the number for that.
    EXPECT_TRUE(demo::EncodeOggVorbis(samples, rate, channels, 1234, out, error)) << error;
    return out;
}

std::vector<uint8_t> OggFileOfFloats(const std::vector<float>& samples, int rate, int channels, uint32_t serial) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(demo::EncodeOggVorbis(samples, rate, channels, serial, out, error)) << error;
    return out;
}

std::vector<int16_t> Samples(const uint8_t* bytes, size_t count) {
    std::vector<int16_t> out(count);
    // The count is in samples, so twice as many bytes must be readable. Copying lets the bytes
    // start at an odd address.
    std::memcpy(out.data(), bytes, count * 2);
    return out;
}

}  // namespace testsupport
