/*
 * Finds the format and the samples of a WAVE file in memory by descending into the RIFF form, then
 * its "fmt " chunk, then its "data" chunk. The format is copied out, while the samples are only
 * pointed at, so the source bytes must outlive their use.
 */
#include "sound/riff_wave.h"

#include <algorithm>
#include <cstring>

#include "host/system/mmio.h"

RiffWaveResult ReadRiffWave(const void* data, uint32_t size, RiffWave* out) {
    host::HMMIO f = host::MmioOpenMemory(data, size);
    if (!f) return kRiffWaveNoFile;
    host::MmCkInfo riff;
    riff.fccType = host::MakeFourCc('W', 'A', 'V', 'E');
    if (host::MmioDescend(f, &riff, nullptr, host::kMmioFindRiff) != 0) {
        host::MmioClose(f);
        return kRiffWaveNotWave;
    }
    const uint8_t* bytes = host::MmioData(f);
    host::MmCkInfo fmt;
    fmt.ckid = host::MakeFourCc('f', 'm', 't', ' ');
    if (host::MmioDescend(f, &fmt, &riff, host::kMmioFindChunk) != 0) {
        host::MmioClose(f);
        return kRiffWaveNoFormat;
    }
    const int64_t at = host::MmioTell(f);
    // The chunk's stated size is not relied on: 40 stated with 20 bytes left counts as 20.
    const uint64_t present = std::min<uint64_t>(fmt.cksize, size - static_cast<uint64_t>(at));
    if (present < 16) {
        host::MmioClose(f);
        return kRiffWaveNoFormat;
    }
    uint16_t tag, cbSize = 0;
    std::memcpy(&tag, bytes + at, 2);
    if (tag != 1) {
        if (present < 18) {
            host::MmioClose(f);
            return kRiffWaveNoFormat;
        }
        std::memcpy(&cbSize, bytes + at + 16, 2);
        if (present < 18u + cbSize) {
            host::MmioClose(f);
            return kRiffWaveNoFormat;
        }
    }
    // A non-PCM format keeps its extra bytes: with cbSize 22 that is 40 bytes.
    const size_t keep = tag == 1 ? 16 : 18u + cbSize;
    out->format.assign(std::max(keep, sizeof(host::WaveFormatEx)), 0);
    std::memcpy(out->format.data(), bytes + at, keep);
    if (tag == 1) reinterpret_cast<host::WaveFormatEx*>(out->format.data())->cbSize = 0;
    // Leaves the format chunk so that the next search goes on with the chunk after it.
    host::MmioAscend(f, &fmt);
    host::MmCkInfo dataChunk;
    dataChunk.ckid = host::MakeFourCc('d', 'a', 't', 'a');
    if (host::MmioDescend(f, &dataChunk, &riff, host::kMmioFindChunk) != 0) {
        host::MmioClose(f);
        return kRiffWaveNoData;
    }
    const int64_t dat = host::MmioTell(f);
    out->samples = bytes + dat;
    out->sampleBytes = static_cast<uint32_t>(std::min<uint64_t>(dataChunk.cksize, size - static_cast<uint64_t>(dat)));
    host::MmioClose(f);
    return kRiffWaveOk;
}
