// Encoding 16-bit PCM into the compressed formats the system plays, for the
// demo builder and the tests' fixtures: the WAVE codecs (with the format
// block a "fmt " chunk holds) and MPEG audio frames.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace host {

// tag: 0x11 IMA ADPCM, 2 MS ADPCM, 6 A-law, 7 µ-law. format: the whole
// "fmt " chunk's data (18 bytes and the codec's extra bytes).
bool EncodeWaveCodec(uint16_t tag, const std::vector<int16_t>& pcm, int rate, int channels,
                     std::vector<uint8_t>& format, std::vector<uint8_t>& data, std::string& error);

// MPEG-1 audio frames (layer III where the encoder is present, else layer II)
// at the given bit rate in kbit/s; no tags.
bool EncodeMpegAudio(const std::vector<int16_t>& pcm, int rate, int channels, int kbps, std::vector<uint8_t>& out,
                     std::string& error);

}  // namespace host

namespace host {

// Draws frame n into its pixels: width × height of 0x00RRGGBB, rows from the
// top.
using MovieFrameDrawer = std::function<void(int frame, std::span<uint32_t> pixels)>;

// Writes a movie file (Matroska, MPEG-4 part 2 video and PCM sound) of the
// frames draw makes, with a tone when freq > 0.
bool EncodeMovie(const std::string& hostPath, int width, int height, int fps, int frames,
                 const MovieFrameDrawer& draw, double freq, std::string& error);

}  // namespace host
