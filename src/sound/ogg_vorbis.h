// An Ogg Vorbis file that lies whole in memory, decoded to 16-bit PCM blocks:
// over the caller's data for a one-time decode, or over a private copy for a
// stream that loops to its start or pads its end with silence.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <vector>

#include "host/audio/audio.h"
#include "platform/app/critical_section.h"

class COggVorbis {
public:
    COggVorbis();
    virtual ~COggVorbis();
    COggVorbis(const COggVorbis&) = delete;
    COggVorbis& operator=(const COggVorbis&) = delete;

    // 0, or 1 null data, 2 not "OggS" (or under 4 bytes), 3 unreadable headers.
    int Open(const void* data, uint32_t size);
    // 0, or 1 null data or unreadable headers, 2 not "OggS" (or under 4 bytes).
    int OpenStream(const void* data, uint32_t size);
    int IsOpen() const { return m_bOpen; }
    const host::WaveFormatEx* GetFormat() const { return m_bOpen ? &m_Format : nullptr; }
    // Whole decoded length; 0xFFFFFFFF when it does not fit in 32 bits.
    uint32_t GetPcmSize() const { return m_bOpen ? m_dwPcmBytes : 0; }
    // 0 (block from the carry), 1 (decoded), 99 (the end: the rest is silence).
    int ReadPcm(void* block, uint32_t length, int loop);
    int Seek(int32_t ms);
    void FlushCarry();
    void Close();

private:
    int OpenCommon();
    static size_t ReadCb(void* dst, size_t size, size_t count, void* self);
    static int SeekCb(void* self, ogg_int64_t offset, int whence);
    static int CloseCb(void* self);
    static long TellCb(void* self);

    int m_bOwnsData;
    uint32_t m_dwPcmBytes;
    int m_bOpen;
    uint32_t m_dwDataSize;
    int32_t m_nPosition;
    const uint8_t* m_pData;
    std::vector<uint8_t> m_Copy;
    host::WaveFormatEx m_Format;
    OggVorbis_File m_Vf;
    uint8_t m_Carry[4096];
    uint32_t m_dwCarry;
    CCriticalSection m_Lock;  // after the owning buffer's lock
};
