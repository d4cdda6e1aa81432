/*
 * Decodes an Ogg Vorbis file held in memory into blocks of 16-bit PCM. Opening checks the "OggS"
 * mark, hands the library callbacks that read and seek over the bytes, and fills in the wave
 * format. ReadPcm then cuts the decoder's output into blocks of the caller's length and keeps what
 * is left over in a carry for the next call. The public calls that touch the decoder or the carry
 * hold one lock, and the opening calls take it again through Close, so it must admit the same
 * thread twice.
 */
#include "sound/ogg_vorbis.h"

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"

namespace {
// Decoder errors in a row after which a block ends as at the end of the data.
constexpr int kMaxReadErrors = 16;

#if defined(__SSE2__)
// The decoder's float samples as interleaved signed 16-bit PCM, made as the
// library's own reader makes them on this processor: each sample times
// 32768, rounded to the nearest (ties to even) by the 32-bit conversion,
// whose out-of-range and NaN answer then clips as a low value does, and held
// to -32768..32767. Mono and stereo go eight samples a step.
void Interleave16(float* const* pcm, int channels, long frames, int16_t* out) {
    const __m128 scale = _mm_set1_ps(32768.f);
    // The saturating pack clips high values: a sample of 1.0 becomes 32768 and is held to 32767,
    // while 0.5 becomes 16384.
    const auto eight = [&](const float* src) {
        const __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(src), scale));
        const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(src + 4), scale));
        return _mm_packs_epi32(a, b);
    };
    long i = 0;
    if (channels == 1) {
        for (; i + 8 <= frames; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), eight(pcm[0] + i));
    } else if (channels == 2) {
        for (; i + 8 <= frames; i += 8) {
            const __m128i l = eight(pcm[0] + i), r = eight(pcm[1] + i);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(l, r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8), _mm_unpackhi_epi16(l, r));
        }
    }
    // Takes the frames left over from the steps of eight: with 1027 frames the last three come
    // here. A channel count above two has no wide path and is converted wholly by this loop.
    for (; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            int v = _mm_cvtss_si32(_mm_set_ss(pcm[c][i] * 32768.f));
            if (v > 32767)
                v = 32767;
            else if (v < -32768)
                v = -32768;
            out[i * channels + c] = static_cast<int16_t>(v);
        }
    }
}
#endif
}  // namespace

COggVorbis::COggVorbis()
    : m_bOwnsData(0), m_dwPcmBytes(0), m_bOpen(0), m_dwDataSize(0), m_nPosition(0), m_pData(nullptr), m_Format{},
      m_Vf{}, m_Carry{}, m_dwCarry(0) {}

COggVorbis::~COggVorbis() { Close(); }

// Follows fread: the answer counts whole items, though a partial item at the end is still copied
// and passed. With 10 bytes left, 5 items of 4 give 10 bytes copied and an answer of 2.
size_t COggVorbis::ReadCb(void* dst, size_t size, size_t count, void* p) {
    auto* self = static_cast<COggVorbis*>(p);
    if (size == 0 || count == 0) return 0;
    if (self->m_nPosition < 0 || static_cast<uint32_t>(self->m_nPosition) >= self->m_dwDataSize) return 0;
    const size_t left = self->m_dwDataSize - static_cast<uint32_t>(self->m_nPosition);
    // Comparing the count with what is left first keeps size * count from overflowing.
    size_t want = (count > left / size + 1) ? left : size * count;
    if (want > left) want = left;
    std::memcpy(dst, self->m_pData + self->m_nPosition, want);
    self->m_nPosition += static_cast<int32_t>(want);
    return want / size;
}

int COggVorbis::SeekCb(void* p, ogg_int64_t offset, int whence) {
    auto* self = static_cast<COggVorbis*>(p);
    // Only the low 32 bits of the offset count, taken as signed, so a step back from the end or
    // the current place stays negative.
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(offset));
    int64_t to;
    switch (whence) {
    case SEEK_SET: to = low; break;
    case SEEK_CUR: to = static_cast<int64_t>(self->m_nPosition) + low; break;
    case SEEK_END: to = static_cast<int64_t>(self->m_dwDataSize) + low; break;
    default:
        g_ErrorLog.Write(u8"COggVorbis::fseek_memoryで無効なorigin"_sj);
        self->m_nPosition = 0;
        return 0;
    }
    // A refused seek leaves the position alone. A position past the data is accepted, and ReadCb
    // then answers 0.
    if (to < 0 || to > INT32_MAX) return -1;
    self->m_nPosition = static_cast<int32_t>(to);
    return 0;
}

// The bytes belong to the caller or to m_Copy, so the library has nothing to close.
int COggVorbis::CloseCb(void*) { return 0; }
long COggVorbis::TellCb(void* p) { return static_cast<COggVorbis*>(p)->m_nPosition; }

// Needs m_pData and m_dwDataSize set beforehand, since the library reads through the callbacks
// while opening. On failure m_bOpen stays 0.
int COggVorbis::OpenCommon() {
    m_nPosition = 0;
    ov_callbacks cb{ReadCb, SeekCb, CloseCb, TellCb};
    if (ov_open_callbacks(this, &m_Vf, nullptr, 0, cb) != 0) return 1;
    (void)ov_comment(&m_Vf, -1);
    const vorbis_info* info = ov_info(&m_Vf, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 100 || info->rate > 200000) {
        // Close clears the decoder only when m_bOpen is set, so a stream refused here must be
        // cleared on the spot.
        ov_clear(&m_Vf);
        return 1;
    }
    const int64_t frames = ov_pcm_total(&m_Vf, -1);
    // One second of stereo at 44100 is 44100 * 2 * 2 = 176400 bytes. A negative total is an error
    // code and counts as no length.
    const uint64_t bytes = frames < 0 ? 0 : static_cast<uint64_t>(frames) * info->channels * 2;
    m_dwPcmBytes = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
    m_Format = host::WaveFormatEx{};
    m_Format.wFormatTag = 1;
    m_Format.nChannels = static_cast<uint16_t>(info->channels);
    m_Format.nSamplesPerSec = static_cast<uint32_t>(info->rate);
    m_Format.wBitsPerSample = 16;
    m_Format.nBlockAlign = static_cast<uint16_t>(info->channels * 2);
    m_Format.nAvgBytesPerSec = m_Format.nBlockAlign * m_Format.nSamplesPerSec;
    m_dwCarry = 0;
    m_bOpen = 1;
    return 0;
}

// Reads the caller's bytes in place, so they must stay valid and unchanged until Close.
int COggVorbis::Open(const void* data, uint32_t size) {
    std::lock_guard<CCriticalSection> g(m_Lock);
    Close();
    if (!data) return 1;
    if (size < 4 || std::memcmp(data, "OggS", 4) != 0) return 2;
    m_pData = static_cast<const uint8_t*>(data);
    m_dwDataSize = size;
    m_bOwnsData = 0;
    if (OpenCommon() != 0) {
        Close();
        return 3;
    }
    return 0;
}

int COggVorbis::OpenStream(const void* data, uint32_t size) {
    std::lock_guard<CCriticalSection> g(m_Lock);
    Close();
    if (!data) return 1;
    if (size < 4 || std::memcmp(data, "OggS", 4) != 0) return 2;
    // The copy lets the caller drop its data while the stream plays on.
    m_Copy.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    m_pData = m_Copy.data();
    m_dwDataSize = size;
    m_bOwnsData = 1;
    if (OpenCommon() != 0) {
        Close();
        return 1;
    }
    return 0;
}

// Fills the whole block whatever happens, with silence after the last sample. Asked for 1000 bytes
// with an empty carry, a decode of 4096 bytes leaves 3096 in the carry; the next three calls are
// served from it, and the fourth takes the last 96 and decodes again.
int COggVorbis::ReadPcm(void* block, uint32_t length, int loop) {
    std::lock_guard<CCriticalSection> g(m_Lock);
    auto* out = static_cast<uint8_t*>(block);
    if (!m_bOpen) {
        std::memset(out, 0, length);
        return 99;
    }
    if (m_dwCarry >= length) {
        std::memcpy(out, m_Carry, length);
        std::memmove(m_Carry, m_Carry + length, m_dwCarry - length);
        m_dwCarry -= length;
        return 0;
    }
    uint32_t filled = m_dwCarry;
    std::memcpy(out, m_Carry, m_dwCarry);
    m_dwCarry = 0;
    int errors = 0;
    bool sinceRestart = false;  // a sample was decoded since the last restart
    bool restarted = false;
    alignas(16) unsigned char work[4096];  // storage for the 16-bit samples
    while (filled < length) {
        int section = 0;
#if defined(__SSE2__)
        // A read of no frames decodes up to the next samples (or the end, or
        // a fault, as the 16-bit reader would meet it), so that their link's
        // channels are known; then as many frames as the work buffer holds.
        float** pcm = nullptr;
        long got = ov_read_float(&m_Vf, &pcm, 0, &section);
        if (got == 0) {
            const vorbis_info* link = ov_info(&m_Vf, -1);
            const int channels = link ? link->channels : 0;
            if (channels < 1 || channels > 255) {
                got = OV_EINVAL;
            } else {
                // For stereo this is 4096 / 4 = 1024 frames. The count is turned into bytes below,
                // the unit the other branch's reader answers in.
                got = ov_read_float(&m_Vf, &pcm, static_cast<int>(sizeof work / (2 * channels)), &section);
                if (got > 0) {
                    Interleave16(pcm, channels, got, reinterpret_cast<int16_t*>(work));
                    got *= 2 * channels;
                }
            }
        }
#else
        const long got = ov_read(&m_Vf, reinterpret_cast<char*>(work), sizeof work, 0, 2, 1, &section);
#endif
        if (got < 0) {
            // A damaged stretch is skipped by reading on; a read without error sets the count
            // back, so only an unbroken run gives up.
            if (++errors >= kMaxReadErrors) break;
            continue;
        }
        errors = 0;
        if (got > 0) {
            sinceRestart = true;
            const uint32_t n = static_cast<uint32_t>(got);
            const uint32_t room = length - filled;
            if (n < room) {
                std::memcpy(out + filled, work, n);
                filled += n;
                continue;
            }
            std::memcpy(out + filled, work, room);
            // The rest always fits, because the carry is as large as the work buffer.
            std::memcpy(m_Carry, work + room, n - room);
            m_dwCarry = n - room;
            return 1;
        }
        // The end of the stream.
        if (!loop) break;
        // Without this check a stream that decodes to nothing would be restarted for ever.
        if (restarted && !sinceRestart) break;  // a loop that yields nothing
        if (ov_pcm_seek(&m_Vf, 0) != 0) break;
        restarted = true;
        sinceRestart = false;
    }
    std::memset(out + filled, 0, length - filled);
    return 99;
}

// Takes milliseconds, where the library wants seconds: 1500 becomes 1.5. The carry is kept, so
// FlushCarry must be called as well or samples from the old place come out first.
int COggVorbis::Seek(int32_t ms) {
    std::lock_guard<CCriticalSection> g(m_Lock);
    if (!m_bOpen) return -1;
    return ov_time_seek(&m_Vf, ms * 0.001);
}

void COggVorbis::FlushCarry() {
    std::lock_guard<CCriticalSection> g(m_Lock);
    m_dwCarry = 0;
}

void COggVorbis::Close() {
    std::lock_guard<CCriticalSection> g(m_Lock);
    // The flag keeps ov_clear to a decoder that did open, so Close may be called at any time, also
    // twice.
    if (m_bOpen) ov_clear(&m_Vf);
    m_bOpen = 0;
    m_Copy.clear();
    m_Copy.shrink_to_fit();
    m_bOwnsData = 0;
    m_dwPcmBytes = 0;
    m_dwDataSize = 0;
    m_nPosition = 0;
    m_pData = nullptr;
    m_dwCarry = 0;
    m_Format = host::WaveFormatEx{};
}
