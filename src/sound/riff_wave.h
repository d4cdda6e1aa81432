// The two chunks of a RIFF WAVE file in memory that the sound code needs,
// read without ever passing a chunk's end or the data's end.
#pragma once

#include <cstdint>
#include <vector>

#include "host/audio/audio.h"

struct RiffWave {
    // The format, zero-filled to at least a whole WaveFormatEx, with its
    // extra bytes after it for a non-PCM tag; cbSize 0 for PCM.
    std::vector<uint8_t> format;
    const uint8_t* samples = nullptr;
    uint32_t sampleBytes = 0;  // cut to the bytes present

    const host::WaveFormatEx* Format() const { return reinterpret_cast<const host::WaveFormatEx*>(format.data()); }
};

enum RiffWaveResult { kRiffWaveOk = 0, kRiffWaveNoFile = 2, kRiffWaveNotWave = 3, kRiffWaveNoFormat = 4, kRiffWaveNoData = 5 };

// A "fmt " chunk shorter than 16 bytes, or for a tag other than 1 shorter
// than 18 + cbSize, counts as missing.
RiffWaveResult ReadRiffWave(const void* data, uint32_t size, RiffWave* out);
