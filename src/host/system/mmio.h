// A RIFF reader over a file in memory, in the multimedia file calls' terms:
// descend into a RIFF form or a chunk, ask the position, ascend past a chunk
// and its pad byte. Every step is bounded in 64-bit arithmetic against the
// data's end; chunk sizes are reported as stored, so callers cut them.
#pragma once

#include <cstdint>

namespace host {

constexpr uint32_t MakeFourCc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t kMmioFindChunk = 0x10;
constexpr uint32_t kMmioFindRiff = 0x20;
constexpr uint32_t kMmioErrChunkNotFound = 265;
constexpr uint32_t kMmioErrCannotSeek = 269;

struct MmCkInfo {
    uint32_t ckid = 0;
    uint32_t cksize = 0;
    uint32_t fccType = 0;
    uint32_t dwDataOffset = 0;
    uint32_t dwFlags = 0;
};

struct MemFile;
using HMMIO = MemFile*;

// Null for a null pointer. The data is not copied.
HMMIO MmioOpenMemory(const void* data, uint32_t size);
// 0 when found (the position then is the chunk's data, after a form type).
uint32_t MmioDescend(HMMIO file, MmCkInfo* chunk, const MmCkInfo* parent, uint32_t flags);
uint32_t MmioAscend(HMMIO file, MmCkInfo* chunk);
// The position from the start (only a 0 offset from the current position is asked for).
int64_t MmioTell(HMMIO file);
uint32_t MmioClose(HMMIO file);
// The bytes of the data, for pointers at a chunk's data.
const uint8_t* MmioData(HMMIO file);
uint32_t MmioSize(HMMIO file);

}  // namespace host
