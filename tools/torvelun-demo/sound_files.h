// Sound files for the demo: RIFF WAVE with 16-bit PCM, and Ogg Vorbis
// through libvorbisenc. Samples are interleaved, -1 to 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

std::vector<uint8_t> EncodeWave(const std::vector<float>& samples, int rate, int channels);
// A RIFF WAVE file of a "fmt " chunk's data and the "data" chunk's bytes.
std::vector<uint8_t> EncodeWaveChunks(const std::vector<uint8_t>& format, const std::vector<uint8_t>& data);
// The stream's serial number is fixed by the caller, so that a build gives
// the same bytes every time. False with error when the encoder refuses the
// rate or channel count.
bool EncodeOggVorbis(const std::vector<float>& samples, int rate, int channels, uint32_t serial,
                     std::vector<uint8_t>& out, std::string& error);

}  // namespace demo
