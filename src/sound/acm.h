// MP3 and compressed WAVE turned into 16-bit PCM through the compression
// manager: CAcm converts a whole sound at once for a static buffer; CMp3
// converts chunk by chunk into a ring that a streaming buffer draws from.
#pragma once

#include <cstdint>
#include <vector>

#include "host/codec/acm.h"
#include "platform/app/critical_section.h"

#pragma pack(push, 1)
struct MpegLayer3WaveFormat {
    host::WaveFormatEx wfx;
    uint16_t wID;
    uint32_t fdwFlags;
    uint16_t nBlockSize;
    uint16_t nFramesPerBlock;
    uint16_t nCodecDelay;
};
#pragma pack(pop)
static_assert(sizeof(MpegLayer3WaveFormat) == 30);

// What the MP3 header parse finds.
struct Mp3Header {
    MpegLayer3WaveFormat format;
    uint32_t frameSize;
    const uint8_t* source;  // 4 bytes after the first frame's first byte
    uint32_t sourceLength;
};

// 0, or 5 data of 128 bytes or less (or 4 or fewer once the tags are cut),
// 6 an ID3v2 tag that leaves 128 bytes or less, 7 first byte not 0xFF, 8 no
// MPEG-1 frame sync, 1 reserved layer or sample rate.
int ParseMp3Header(const uint8_t* data, uint32_t length, Mp3Header* out);

class CAcm {
public:
    CAcm();
    virtual ~CAcm();
    CAcm(const CAcm&) = delete;
    CAcm& operator=(const CAcm&) = delete;

    virtual int Open(const void* data, uint32_t length);
    // 0, 1 no PCM format, 2 no stream, 3 no size, 4 a converted size of 0.
    virtual int OpenAcm(const host::WaveFormatEx* format, const uint8_t* data, uint32_t length);
    // 0, 1 not open, 2 prepare failed, 3 conversion failed.
    virtual int ConvertAll(uint8_t* destination);

    const host::WaveFormatEx* GetPcmFormat() const { return m_bOpen ? &m_PcmFormat : nullptr; }
    uint32_t GetConvertedSize() const { return m_bOpen ? m_dwConvertedSize : 0; }
    uint32_t GetConvertedBytes() const { return m_Header.cbDstLengthUsed; }
    int IsOpen() const { return m_bOpen; }
    // The byte that is silence in the PCM format: unsigned 8-bit samples
    // rest at their middle.
    uint8_t GetSilenceByte() const { return m_PcmFormat.wBitsPerSample == 8 ? 0x80 : 0; }
    void Close();

protected:
    const host::WaveFormatEx* m_pSrcFormat;
    const uint8_t* m_pSrcData;
    uint32_t m_dwSrcLength;
    host::WaveFormatEx m_PcmFormat;
    host::HACMSTREAM m_hStream;
    host::AcmStreamHeader m_Header;
    uint32_t m_dwConvertedSize;
    MpegLayer3WaveFormat m_Mp3Format;
    uint8_t m_bOpen;
};

class CMp3 : public CAcm {
public:
    CMp3();
    ~CMp3() override;

    // A RIFF WAVE or an MP3 source, the stream opened for one chunk.
    int Open(const void* data, uint32_t length) override;
    int OpenStream(const void* data, uint32_t length);
    // 0 the source ended while refilling, 2 the ring is full, 99 the source
    // has ended and the rest of the block is silence.
    int CopyPcm(void* block, uint32_t length, int loop);
    void Rewind();
    int Close();
    uint32_t GetRingCapacity() const { return m_dwRingCapacity; }

private:
    int FillRing(int loop);

    uint32_t m_dwChunkSize;
    uint32_t m_dwRingFill;
    std::vector<uint8_t> m_Copy;
    std::vector<uint8_t> m_SrcFormatBlock;
    const uint8_t* m_pSource;
    uint32_t m_dwSourceLength;
    uint32_t m_dwSourcePos;
    std::vector<uint8_t> m_Ring;
    uint32_t m_dwRingCapacity;
    CCriticalSection m_Lock;  // after the owning buffer's lock, before FFmpeg's load lock
};
