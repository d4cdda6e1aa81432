/*
 * Parses MP3 headers and drives the host's audio compression manager to turn MP3 or WAVE data into
 * PCM. Opening goes from the header to OpenAcm, which asks for a PCM format and sizes the output.
 * CAcm then converts in one call, while CMp3 works through a ring: OpenStream copies the source
 * and sets the ring up, CopyPcm takes bytes from its front and refills it, and Rewind starts over.
 * The valid bytes begin at offset 0 of the ring and m_dwRingFill counts them. CMp3's methods take
 * its lock again when they call each other, so that lock must be recursive.
 */
#include "sound/acm.h"

#include <algorithm>
#include <cstring>

#include "host/system/system.h"
#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"
#include "sound/riff_wave.h"

namespace {

// MPEG-1 bit rates in kbit/s by layer (I, II, III) and index.
constexpr uint16_t kMpeg1BitRates[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
// Indexed by the header's two rate bits. The last entry is the reserved value; its 0 lets
// ParseMp3Header refuse it before the rate becomes a divisor.
constexpr uint32_t kMpeg1Rates[4] = {44100, 48000, 32000, 0};

// Sample-frame formats convert a few frames per call at their own block
// size; a chunk of whole frames up to this many bytes keeps the ring of a
// one-second stream larger than one second.
constexpr uint32_t kFrameFormatChunk = 8192;

}  // namespace

// Callers must also check frameSize: a bit rate index of 0 or 15 still returns 0 here, with a
// frameSize of 0. The source pointer leads into the caller's data, which has to outlive it.
int ParseMp3Header(const uint8_t* data, uint32_t length, Mp3Header* out) {
    if (!data || length <= 128) return 5;
    const uint8_t* p = data;
    uint32_t n = length;
    if (std::memcmp(p, "ID3", 3) == 0) {
        // The tag size holds 7 bits per byte, high byte first, and leaves out the 10-byte tag
        // header: bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so 267 bytes are skipped.
        const uint32_t tag = 10 + ((p[6] & 0x7F) << 21 | (p[7] & 0x7F) << 14 | (p[8] & 0x7F) << 7 | (p[9] & 0x7F));
        if (static_cast<uint64_t>(n) <= static_cast<uint64_t>(tag) + 128) return 6;
        p += tag;
        n -= tag;
    }
    if (p[0] != 0xFF) return 7;
    // The top five bits are the rest of the sync and the MPEG-1 version: 0xFB passes, an MPEG-2
    // byte such as 0xF3 does not.
    if ((p[1] & 0xF8) != 0xF8) return 8;
    const int layerBits = (p[1] >> 1) & 3;
    if (layerBits == 0) {
        host::DiagLine(u8"CAcm::Open MP3が無効なレイヤ"_sj);
        return 1;
    }
    const uint32_t rate = kMpeg1Rates[(p[2] >> 2) & 3];
    if (rate == 0) return 1;
    const uint32_t bitRate = kMpeg1BitRates[3 - layerBits][p[2] >> 4];
    const uint16_t channels = (p[3] >> 6) == 3 ? 1 : 2;
    // Rounded down and without a padding byte: 128 * 144000 / 44100 = 417.
    const uint32_t frameSize = bitRate * 144000 / rate;
    MpegLayer3WaveFormat& f = out->format;
    f = MpegLayer3WaveFormat{};
    f.wfx.wFormatTag = 0x55;
    f.wfx.nChannels = channels;
    f.wfx.nSamplesPerSec = rate;
    f.wfx.nAvgBytesPerSec = bitRate * 1000 / 8;
    f.wfx.nBlockAlign = 1;
    f.wfx.wBitsPerSample = 0;
    f.wfx.cbSize = 12;
    f.wID = 1;
    f.fdwFlags = 2;
    f.nBlockSize = static_cast<uint16_t>(frameSize);
    f.nFramesPerBlock = 1;
    f.nCodecDelay = 1393;
    // A trailing ID3v1 tag is 128 bytes and no audio. Cutting it can leave next to nothing: 130
    // bytes become 2, which the next check refuses before n - 4 could wrap.
    if (n >= 128 && std::memcmp(p + n - 128, "TAG", 3) == 0) n -= 128;
    if (n <= 4) return 5;
    out->frameSize = frameSize;
    out->source = p + 4;
    out->sourceLength = n - 4;
    return 0;
}

// ---- CAcm ----

CAcm::CAcm()
    : m_pSrcFormat(nullptr), m_pSrcData(nullptr), m_dwSrcLength(0), m_PcmFormat{}, m_hStream(nullptr), m_Header{},
      m_dwConvertedSize(0), m_Mp3Format{}, m_bOpen(0) {}

CAcm::~CAcm() { Close(); }

// Not virtual: OpenAcm calls this version even on a CMp3, so reopening drops the converter but
// keeps the source, the format block and the ring.
void CAcm::Close() {
    if (m_hStream) host::AcmStreamClose(m_hStream, 0);
    m_hStream = nullptr;
    m_bOpen = 0;
    m_dwConvertedSize = 0;
}

// Stores the format and data pointers without copying, so both must stay valid while ConvertAll or
// Rewind may still use them.
int CAcm::OpenAcm(const host::WaveFormatEx* format, const uint8_t* data, uint32_t length) {
    Close();
    m_pSrcFormat = format;
    m_pSrcData = data;
    m_dwSrcLength = length;
    m_PcmFormat = host::WaveFormatEx{};
    m_PcmFormat.wFormatTag = 1;
    // Only the PCM tag is fixed; the manager picks channels, rate and sample size.
    if (host::AcmFormatSuggest(format, &m_PcmFormat, sizeof m_PcmFormat, host::kAcmFormatSuggestWFormatTag) != 0)
        return 1;
    if (host::AcmStreamOpen(&m_hStream, format, &m_PcmFormat, host::kAcmStreamOpenNonRealtime) != 0) {
        m_hStream = nullptr;
        return 2;
    }
    if (host::AcmStreamSize(m_hStream, length, &m_dwConvertedSize, host::kAcmStreamSizeSource) != 0) {
        Close();
        return 3;
    }
    if (m_dwConvertedSize == 0) {
        Close();
        return 4;
    }
    m_bOpen = 1;
    return 0;
}

// The destination must hold GetConvertedSize() bytes. The count really written is left in m_Header
// for GetConvertedBytes.
int CAcm::ConvertAll(uint8_t* destination) {
    if (!m_bOpen) return 1;
    m_Header = host::AcmStreamHeader{};
    m_Header.pbSrc = m_pSrcData;
    m_Header.cbSrcLength = m_dwSrcLength;
    m_Header.pbDst = destination;
    m_Header.cbDstLength = m_dwConvertedSize;
    if (host::AcmStreamPrepareHeader(m_hStream, &m_Header, 0) != 0) return 2;
    const uint32_t r = host::AcmStreamConvert(m_hStream, &m_Header, 0);
    host::AcmStreamUnprepareHeader(m_hStream, &m_Header, 0);
    return r == 0 ? 0 : 3;
}

int CAcm::Open(const void* data, uint32_t length) {
    Mp3Header h;
    const int r = ParseMp3Header(static_cast<const uint8_t*>(data), length, &h);
    if (r != 0) return r;
    if (h.frameSize == 0) return 1;  // free-format or bad bit rate
    // OpenAcm keeps the format pointer, so the format has to leave the local h first.
    m_Mp3Format = h.format;
    return OpenAcm(&m_Mp3Format.wfx, h.source, h.sourceLength);
}

// ---- CMp3 ----

CMp3::CMp3()
    : m_dwChunkSize(0), m_dwRingFill(0), m_pSource(nullptr), m_dwSourceLength(0), m_dwSourcePos(0),
      m_dwRingCapacity(0) {}

CMp3::~CMp3() { Close(); }

int CMp3::Open(const void* data, uint32_t length) {
    std::lock_guard<CCriticalSection> g(m_Lock);
    RiffWave wave;
    const RiffWaveResult w = ReadRiffWave(data, length, &wave);
    if (w == kRiffWaveNoFile) return 2;
    if (w == kRiffWaveNoFormat) return 4;
    if (w == kRiffWaveNoData) return 5;
    if (w == kRiffWaveOk) {
        // Stored before OpenAcm because f points into this block and Rewind reads the format from
        // it again.
        m_SrcFormatBlock = std::move(wave.format);
        const auto* f = reinterpret_cast<const host::WaveFormatEx*>(m_SrcFormatBlock.data());
        m_pSource = wave.samples;
        m_dwSourceLength = wave.sampleBytes;
        m_dwChunkSize = f->nBlockAlign;
        const bool frameFormat = f->wFormatTag == 1 || f->wFormatTag == 6 || f->wFormatTag == 7;
        // Block size 4 gives chunks of 8192 bytes and 6 gives 8190; above 8192 the quotient is 0
        // and max falls back to one block.
        if (frameFormat && f->nBlockAlign > 0)
            m_dwChunkSize = std::max<uint32_t>(f->nBlockAlign, kFrameFormatChunk / f->nBlockAlign * f->nBlockAlign);
        if (m_dwChunkSize == 0) return 1;
        return OpenAcm(f, m_pSource, m_dwChunkSize);
    }
    Mp3Header h;
    if (ParseMp3Header(static_cast<const uint8_t*>(data), length, &h) != 0 || h.frameSize == 0) return 1;
    m_Mp3Format = h.format;
    m_pSource = h.source;
    m_dwSourceLength = h.sourceLength;
    // With 417-byte frames a chunk is 4170 bytes, while the output size is asked for 4166. Rewind
    // must pass the same length, since the ring is sized from that answer.
    m_dwChunkSize = 10 * h.frameSize;
    return OpenAcm(&m_Mp3Format.wfx, m_pSource, m_dwChunkSize - 4);
}

int CMp3::OpenStream(const void* data, uint32_t length) {
    Close();
    if (!data) return 1;
    // The object's own copy lets the caller free its data; m_pSource must not outlive it.
    m_Copy.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    const int r = Open(m_Copy.data(), length);
    if (r != 0) {
        Close();
        return r;
    }
    std::lock_guard<CCriticalSection> g(m_Lock);
    // Room for 32 converted chunks, computed in 64 bits so that the limit below sees the true
    // value.
    const uint64_t capacity = 32ull * GetConvertedSize();
    if (capacity > 0x0FFFFFFF || m_dwSourceLength == 0) {
        Close();
        return 1;
    }
    m_dwRingCapacity = static_cast<uint32_t>(capacity);
    m_Ring.assign(m_dwRingCapacity, GetSilenceByte());
    m_dwRingFill = 0;
    m_dwSourcePos = 0;
    FillRing(0);
    return 0;
}

int CMp3::FillRing(int loop) {
    std::lock_guard<CCriticalSection> g(m_Lock);
    if (!m_bOpen || m_Ring.empty()) return 0;
    const uint32_t fillAtStart = m_dwRingFill;
    bool wrapped = false;
    // Goes on only while a whole converted chunk fits, so a little space at the end of the ring
    // may stay unused.
    while (static_cast<uint64_t>(m_dwRingFill) + m_dwConvertedSize <= m_dwRingCapacity) {
        const uint32_t n = std::min(m_dwChunkSize, m_dwSourceLength - m_dwSourcePos);
        if (n > 0) {
            uint32_t size = 0;
            if (host::AcmStreamSize(m_hStream, n, &size, host::kAcmStreamSizeSource) != 0) return 4;
            m_Header = host::AcmStreamHeader{};
            m_Header.pbSrc = m_pSource + m_dwSourcePos;
            m_Header.cbSrcLength = n;
            m_Header.pbDst = m_Ring.data() + m_dwRingFill;
            m_Header.cbDstLength = std::min(size, m_dwRingCapacity - m_dwRingFill);
            // Moved on before the conversion, so a chunk that fails is passed over by the next
            // call and not tried again.
            m_dwSourcePos += n;
            if (host::AcmStreamPrepareHeader(m_hStream, &m_Header, 0) != 0) return 2;
            const uint32_t r = host::AcmStreamConvert(m_hStream, &m_Header, 0);
            host::AcmStreamUnprepareHeader(m_hStream, &m_Header, 0);
            if (r != 0) return 3;
            m_dwRingFill += m_Header.cbDstLengthUsed;
        }
        // A short or empty chunk means the end. With 10000 bytes and chunks of 4170 the third
        // chunk has 1660.
        if (n < m_dwChunkSize) {
            g_ErrorLog.Write(u8"Mp3Fileの終端に来てるもよう"_sj);
            if (!loop) {
                std::memset(m_Ring.data() + m_dwRingFill, GetSilenceByte(), m_dwRingCapacity - m_dwRingFill);
                return 0;
            }
            m_dwSourcePos = 0;
            // A source that ends on a whole chunk ends a filling that has
            // produced nothing yet: go on from the start once, so a looping
            // stream never reads as ended.
            if (m_dwRingFill != fillAtStart || wrapped) return 0;
            wrapped = true;
            continue;
        }
        if (m_Header.cbDstLengthUsed == 0) break;
        // Let the window thread in between chunks.
        m_Lock.Leave();
        m_Lock.Enter();
    }
    return 2;
}

int CMp3::CopyPcm(void* block, uint32_t length, int loop) {
    std::lock_guard<CCriticalSection> g(m_Lock);
    auto* out = static_cast<uint8_t*>(block);
    if (m_dwRingFill >= length) {
        std::memcpy(out, m_Ring.data(), length);
        std::memmove(m_Ring.data(), m_Ring.data() + length, m_dwRingFill - length);
        m_dwRingFill -= length;
        return FillRing(loop);
    }
    g_ErrorLog.Printf(u8"CMp3::CopyPcmで有効なバッファサイズより大きいサイズを要求された ValidSize %d demandSize %d"_sj,
                      static_cast<int>(m_dwRingFill), static_cast<int>(length));
    // Asked for 1000 bytes with 300 in the ring, the first round copies 300 and refills for the
    // other 700. A request larger than the ring takes several rounds.
    for (;;) {
        std::memcpy(out, m_Ring.data(), m_dwRingFill);
        out += m_dwRingFill;
        length -= m_dwRingFill;
        m_dwRingFill = 0;
        FillRing(loop);
        if (m_dwRingFill == 0) {
            std::memset(out, GetSilenceByte(), length);
            return 99;
        }
        if (m_dwRingFill >= length) {
            std::memcpy(out, m_Ring.data(), length);
            std::memmove(m_Ring.data(), m_Ring.data() + length, m_dwRingFill - length);
            m_dwRingFill -= length;
            return FillRing(loop);
        }
    }
}

void CMp3::Rewind() {
    std::lock_guard<CCriticalSection> g(m_Lock);
    if (!m_bOpen) return;
    // A fresh converter: what the old one held belongs to the old position.
    const uint32_t openLength = m_pSrcFormat == &m_Mp3Format.wfx ? m_dwChunkSize - 4 : m_dwChunkSize;
    // The format pointer survives the reopening because CAcm::Close leaves both places it can
    // point to alone. After a failure the converter stays closed and FillRing adds nothing.
    if (OpenAcm(m_pSrcFormat, m_pSource, openLength) != 0) return;
    m_dwSourcePos = 0;
    m_dwRingFill = 0;
    FillRing(0);
}

int CMp3::Close() {
    std::lock_guard<CCriticalSection> g(m_Lock);
    const int wasOpen = m_bOpen;
    // The converter goes first, while the format and source memory it was opened on still exist.
    CAcm::Close();
    m_Copy.clear();
    m_Copy.shrink_to_fit();
    m_Ring.clear();
    m_Ring.shrink_to_fit();
    m_SrcFormatBlock.clear();
    m_dwChunkSize = m_dwRingFill = m_dwSourceLength = m_dwSourcePos = m_dwRingCapacity = 0;
    m_pSource = nullptr;
    return wasOpen ? 0 : 1;
}
