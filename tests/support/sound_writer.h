// Sound files for tests: RIFF WAVE in any format (chunks given or damaged),
// PCM, the compressed WAVE codecs, MPEG audio with optional ID3 tags, and
// Ogg Vorbis; plus the test tone they are made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// frames of a sine at freq Hz, amplitude amp (0..32767), interleaved.
std::vector<int16_t> Tone(int frames, int channels, int rate, double freq, double amp = 12000);
// Sample i of every channel is (i * step) wrapped into 16 bits: shows where a
// block starts and whether any sample was dropped.
std::vector<int16_t> Ramp(int frames, int channels, int step = 7);

// A RIFF WAVE file of the given "fmt " data and "data" bytes.
std::vector<uint8_t> WaveFile(const std::vector<uint8_t>& format, const std::vector<uint8_t>& data);
std::vector<uint8_t> PcmFormat(int rate, int channels, int bits);
std::vector<uint8_t> PcmWave(const std::vector<int16_t>& pcm, int rate, int channels);
// tag 0x11, 2, 6 or 7; fails the test when the encoder is missing.
std::vector<uint8_t> CodecWave(uint16_t tag, const std::vector<int16_t>& pcm, int rate, int channels);
std::vector<uint8_t> Mp3File(const std::vector<int16_t>& pcm, int rate, int channels, int kbps = 128,
                             bool id3v2 = false, bool id3v1 = false);
std::vector<uint8_t> OggFile(const std::vector<int16_t>& pcm, int rate, int channels);
// Of float samples (full scale 1; louder ones decode past it), with the
// stream's serial number: two with different numbers, one after the other,
// are one chained stream.
std::vector<uint8_t> OggFileOfFloats(const std::vector<float>& samples, int rate, int channels, uint32_t serial);

// Interleaved 16-bit samples of little-endian bytes.
std::vector<int16_t> Samples(const uint8_t* bytes, size_t count);

}  // namespace testsupport
