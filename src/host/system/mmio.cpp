/*
 * Walks the chunks of a RIFF file through one cursor, the handle's pos, which the calls share.
 * MmioDescend scans forward from it and leaves it inside the chunk it finds; MmioAscend uses the
 * offset and size stored in that chunk's MmCkInfo to move past it, so siblings are read by
 * descending and ascending in turn. The bytes stay the caller's and must outlive the handle.
 */
#include "host/system/mmio.h"

#include <cstring>

#include "host/system/little_endian.h"

namespace host {

struct MemFile {
    const uint8_t* data;
    uint32_t size;
    uint64_t pos;
};

HMMIO MmioOpenMemory(const void* data, uint32_t size) {
    if (!data) return nullptr;
    return new MemFile{static_cast<const uint8_t*>(data), size, 0};
}

uint32_t MmioDescend(HMMIO f, MmCkInfo* ck, const MmCkInfo* parent, uint32_t flags) {
    if (!f || !ck) return kMmioErrChunkNotFound;
    uint64_t end = f->size;
    if (parent) {
        const uint64_t pend = static_cast<uint64_t>(parent->dwDataOffset) + parent->cksize;
        if (pend < end) end = pend;
    }
    // Read before the scan, because a match overwrites the same struct with what was found.
    const uint32_t wantId = ck->ckid;
    const uint32_t wantType = ck->fccType;
    uint64_t pos = f->pos;
    while (pos + 8 <= end) {
        const uint8_t* p = f->data + pos;
        const uint32_t id = LoadLe32(p);
        const uint32_t size = LoadLe32(p + 4);
        const bool isRiff = id == MakeFourCc('R', 'I', 'F', 'F') || id == MakeFourCc('L', 'I', 'S', 'T');
        bool match;
        if (flags & kMmioFindRiff)
            match = id == MakeFourCc('R', 'I', 'F', 'F') && pos + 12 <= end && LoadLe32(p + 8) == wantType;
        else if (flags & kMmioFindChunk)
            match = id == wantId;
        else
            match = true;
        if (match) {
            if (pos + 8 > 0xFFFFFFFFu) return kMmioErrChunkNotFound;
            ck->ckid = id;
            ck->cksize = size;
            ck->dwDataOffset = static_cast<uint32_t>(pos + 8);
            ck->dwFlags = 0;
            ck->fccType = 0;
            f->pos = pos + 8;
            if (isRiff) {
                if (pos + 12 > end) return kMmioErrChunkNotFound;
                ck->fccType = LoadLe32(p + 8);
                f->pos = pos + 12;
            }
            return 0;
        }
        // An odd size is followed by a pad byte: a 5-byte chunk at 12 puts the next header at 12 +
        // 8 + 5 + 1 = 26.
        pos += 8 + static_cast<uint64_t>(size) + (size & 1);
    }
    // A failed search uses up the range: another one from here finds nothing until the cursor is
    // moved back.
    f->pos = end;
    return kMmioErrChunkNotFound;
}

uint32_t MmioAscend(HMMIO f, MmCkInfo* ck) {
    if (!f || !ck) return kMmioErrCannotSeek;
    const uint64_t next = static_cast<uint64_t>(ck->dwDataOffset) + ck->cksize + (ck->cksize & 1);
    f->pos = next < f->size ? next : f->size;
    return 0;
}

int64_t MmioTell(HMMIO f) { return f ? static_cast<int64_t>(f->pos) : -1; }

uint32_t MmioClose(HMMIO f) {
    delete f;
    return 0;
}

const uint8_t* MmioData(HMMIO f) { return f ? f->data : nullptr; }
uint32_t MmioSize(HMMIO f) { return f ? f->size : 0; }

}  // namespace host
