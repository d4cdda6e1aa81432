/*
 * Plays a sound either from a static buffer that holds it whole or from a one-second ring refilled
 * by a timer. Creation picks the decoder and fills the buffer; Play starts it and, for a stream,
 * arms the timer; TimerProc calls ReadStream, which overwrites what has been played, and arms the
 * timer again until the sound has ended. One lock guards the buffer, the decoders and the timer
 * id. Teardown waits for a running refill, so it and the creation calls must be entered without
 * that lock.
 */
#include "sound/sound_buffer.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "host/system/files.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "platform/app/error_log.h"
#include "platform/files/archive.h"
#include "sound/riff_wave.h"
#include "sound/sound_manager.h"

namespace {

constexpr uint32_t kStaticFlags = 0x80E0;
// Each fallback is its first choice without the bits 0x60.
constexpr uint32_t kStaticFallbackFlags = 0x8080;
constexpr uint32_t kStreamFlags = 0x181E0;
constexpr uint32_t kStreamFallbackFlags = 0x18180;
// Half the length of the ring, so a refill normally comes well before the play cursor reaches old
// data.
constexpr uint32_t kRefillMs = 500;
constexpr uint32_t kMinBytes = 4;
constexpr uint32_t kMaxBytes = 0x0FFFFFFF;

// Tries the wanted flags, then the fallback ones. Null means that there is no device or that both
// were refused; otherwise the caller must release the buffer.
host::SoundBuffer* CreateWithFallback(host::AudioDevice* device, const host::WaveFormatEx& format, uint32_t bytes,
                                      uint32_t flags, uint32_t fallback) {
    if (!device) return nullptr;
    host::BufferDesc desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    host::SoundBuffer* b = nullptr;
    if (device->CreateSoundBuffer(desc, &b) == host::kDsOk) return b;
    desc.dwFlags = fallback;
    if (device->CreateSoundBuffer(desc, &b) == host::kDsOk) return b;
    return nullptr;
}

}  // namespace

CSoundBuffer::CSoundBuffer()
    : m_dwFillCursor(0), m_bPaused(0), m_dwSize(0), m_lpDSB(nullptr), m_bMuted(0), m_nVolume(0), m_nSilenceCount(0),
      m_nKind(0), m_nLoop(0), m_pDevice(nullptr) {}

CSoundBuffer::~CSoundBuffer() { Teardown(); }

// The caller holds the lock. Volume and mute are kept, so the next sound made in this object plays
// with them.
void CSoundBuffer::ReleaseLocked() {
    if (m_lpDSB) m_lpDSB->Release();
    m_lpDSB = nullptr;
    m_Mp3.Close();
    m_Ogg.Close();
    m_nKind = 0;
    m_dwFillCursor = 0;
    m_nSilenceCount = 0;
    m_bPaused = 0;
    // Only a buffer made from a file has a file to be made again from.
    m_strFileName.clear();
}

// The id is noted before the timer is cancelled, and the wait comes after the lock is let go:
// TimerProc takes the same lock first, so waiting with it held would leave both threads stuck.
void CSoundBuffer::Teardown() {
    CSoundManager::UnregisterStream(this);
    uint32_t id;
    {
        std::lock_guard<CCriticalSection> g(m_Lock);
        id = m_uTimerId;
        StopTimer();
    }
    // The refill may be waiting for the lock: it finds no timer of its id and
    // returns, and only then is anything it uses released.
    if (id) host::TimeKillEventAndWait(id);
    std::lock_guard<CCriticalSection> g(m_Lock);
    StopLocked();
    ReleaseLocked();
}

void CSoundBuffer::Close() { Teardown(); }

// Locks from offset 0 over the full length, so nothing wraps and the second part is ignored. A
// lost buffer is restored and tried once more; any other failure goes back to the caller.
int CSoundBuffer::LockWhole(void** p, uint32_t* n) {
    void* p2 = nullptr;
    uint32_t n2 = 0;
    int32_t hr = m_lpDSB->Lock(0, m_lpDSB->GetBytes(), p, n, &p2, &n2, 0);
    if (hr == host::kDsErrBufferLost) {
        m_lpDSB->Restore();
        hr = m_lpDSB->Lock(0, m_lpDSB->GetBytes(), p, n, &p2, &n2, 0);
    }
    return hr;
}

// Judges by the first bytes alone whether the sound must go through the converter. Plain PCM WAVE
// and Ogg do not need it, and unknown data answers false.
bool CSoundBuffer::NeedsConverter(const void* head, uint32_t size) {
    const auto* p = static_cast<const uint8_t*>(head);
    const auto le32 = [p](uint64_t at) {
        return static_cast<uint32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24);
    };
    if (size >= 12 && std::memcmp(p, "RIFF", 4) == 0) {
        // Another RIFF form is neither WAVE nor MP3 nor Ogg: refused.
        if (std::memcmp(p + 8, "WAVE", 4) != 0) return false;
        for (uint64_t at = 12; at + 8 <= size;) {
            const uint32_t length = le32(at + 4);
            if (std::memcmp(p + at, "fmt ", 4) == 0) return at + 10 <= size && (p[at + 8] | p[at + 9] << 8) != 1;
            // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14. The
            // 64-bit position cannot wrap on a huge stated length.
            at += 8 + uint64_t{length} + (length & 1);
        }
        return false;
    }
    if (size >= 4 && std::memcmp(p, "OggS", 4) == 0) return false;
    // MP3 as the converter takes it: after an ID3v2 tag, or an MPEG-1 frame sync.
    if (size >= 3 && std::memcmp(p, "ID3", 3) == 0) return true;
    // FF FB passes, since FB & F8 is F8; FF F3 does not, since that gives F0.
    return size >= 2 && p[0] == 0xFF && (p[1] & 0xF8) == 0xF8;
}

// Brings any accepted source to PCM in a work buffer first and creates the sound buffer only
// afterwards, when the true length is known. 0 is success; the other answers tell which step
// failed.
int CSoundBuffer::CreateStaticSoundBuffer(host::AudioDevice* device, const void* data, uint32_t size) {
    Teardown();
    std::lock_guard<CCriticalSection> g(m_Lock);
    m_pDevice = device;
    RiffWave wave;
    const RiffWaveResult w = ReadRiffWave(data, size, &wave);
    CAcm acm;
    COggVorbis ogg;
    enum { kWave, kMp3, kOgg, kConverted } source = kWave;
    host::WaveFormatEx format{};
    uint32_t length = 0;
    switch (w) {
    case kRiffWaveNoFile:
        g_ErrorLog.Write(u8"CSoundBuffer::CreateStaticSoundBuffer : mmioOpenの失敗"_sj);
        return 2;
    case kRiffWaveNoFormat:
        g_ErrorLog.Write(u8"CSoundBuffer::CreateStaticSoundBuffer : fmtチャンクが指定できない"_sj);
        return 4;
    case kRiffWaveNoData:
        g_ErrorLog.Write(u8"CSoundBuffer::CreateStaticSoundBuffer : データチャンクなさげ"_sj);
        return 5;
    // Data without a WAVE form is offered to the MP3 reader and then to the Ogg one. If both
    // refuse, the MP3 reader's code is returned.
    case kRiffWaveNotWave: {
        const int r = acm.Open(data, size);
        if (r == 0) {
            source = kMp3;
            format = *acm.GetPcmFormat();
            length = acm.GetConvertedSize();
        } else if (ogg.Open(data, size) == 0) {
            source = kOgg;
            format = *ogg.GetFormat();
            length = ogg.GetPcmSize();
        } else {
            g_ErrorLog.Write(u8"CSoundBuffer::CreateStaticSoundBuffer : Waveファイルでない"_sj);
            return r;
        }
        break;
    }
    case kRiffWaveOk:
        if (wave.Format()->wFormatTag == 1) {
            std::memcpy(&format, wave.Format(), sizeof format);
            length = wave.sampleBytes;
        } else {
            if (acm.OpenAcm(wave.Format(), wave.samples, wave.sampleBytes) != 0) {
                g_ErrorLog.Write(u8"CSoundBuffer::非対応のWAVE FORMAT"_sj);
                return 6;
            }
            source = kConverted;
            format = *acm.GetPcmFormat();
            length = acm.GetConvertedSize();
        }
        break;
    }
    // Checked before the work buffer is allocated. It also turns away an Ogg length that did not
    // fit in 32 bits, which is reported as 0xFFFFFFFF.
    if (length < kMinBytes || length > kMaxBytes) {
        g_ErrorLog.Write(u8"CSoundBuffer::CreateStatocSoundBufferのCreateSoundBuffer()で失敗"_sj);
        return 7;
    }
    std::vector<uint8_t> work(static_cast<size_t>(length) + 4096, 0);
    if (source == kMp3 || source == kConverted) {
        if (acm.ConvertAll(work.data()) != 0) {
            g_ErrorLog.Write(u8"CSoundBuffer::Acmでの変換に失敗"_sj);
            return 9;
        }
        // The size before conversion only served to allocate; the buffer gets the bytes really
        // produced. That may be fewer than the minimum, hence the second check below.
        length = acm.GetConvertedBytes();
    } else if (source == kOgg) {
        ogg.ReadPcm(work.data(), length, 0);
    } else {
        std::memcpy(work.data(), wave.samples, length);
    }
    m_lpDSB = length >= kMinBytes ? CreateWithFallback(device, format, length, kStaticFlags, kStaticFallbackFlags) : nullptr;
    if (!m_lpDSB) {
        g_ErrorLog.Write(u8"CSoundBuffer::CreateStatocSoundBufferのCreateSoundBuffer()で失敗"_sj);
        return 7;
    }
    void* p = nullptr;
    uint32_t n = 0;
    if (LockWhole(&p, &n) != host::kDsOk) {
        g_ErrorLog.Write(u8"CSoundBuffer::CreateStaticSoundBufferのLock()に失敗"_sj);
        ReleaseLocked();
        return 8;
    }
    std::memcpy(p, work.data(), n);
    if (m_lpDSB->Unlock(p, n, nullptr, 0) != host::kDsOk) {
        g_ErrorLog.Write(u8"CSoundBuffer::CreateStaticSoundBufferのUnlock()に失敗"_sj);
        ReleaseLocked();
        return 10;
    }
    // Set last, so that a failed creation leaves the kind at 0.
    m_nKind = 1;
    return 0;
}

// Opens the data as Ogg first and as MP3 if that fails. The decoder stays open with the buffer,
// because later refills go on reading from it.
int CSoundBuffer::CreateStreamSoundBuffer(host::AudioDevice* device, const void* data, uint32_t size) {
    Teardown();
    std::lock_guard<CCriticalSection> g(m_Lock);
    m_pDevice = device;
    const host::WaveFormatEx* format = nullptr;
    if (m_Ogg.OpenStream(data, size) == 0)
        format = m_Ogg.GetFormat();
    else if (m_Mp3.OpenStream(data, size) == 0)
        format = m_Mp3.GetPcmFormat();
    if (!format) {
        g_ErrorLog.Write("CSoundBuffer::CreateStreamSoundBuffer m_Mp3.Open error\n");
        return 1;
    }
    // One second of sound: 176400 bytes for 16-bit stereo at 44100.
    m_dwSize = format->nAvgBytesPerSec;
    m_lpDSB = CreateWithFallback(device, *format, m_dwSize, kStreamFlags, kStreamFallbackFlags);
    if (!m_lpDSB) {
        g_ErrorLog.Write(u8"CSoundBuffer::CreateStreamSoundBufferのCreateSoundBuffer()で失敗"_sj);
        ReleaseLocked();
        return 7;
    }
    void* p = nullptr;
    uint32_t n = 0;
    if (LockWhole(&p, &n) != host::kDsOk) {
        g_ErrorLog.Write(u8"CSoundBuffer::CreateStreamSoundBufferのLock()に失敗"_sj);
        ReleaseLocked();
        return 8;
    }
    // Whether the sound will loop is not known until Play, so the first fill pads a short sound
    // with silence.
    FillPcm(p, n, 0);
    if (m_lpDSB->Unlock(p, n, nullptr, 0) != host::kDsOk) {
        g_ErrorLog.Write(u8"CSoundBuffer::CreateSteramSoundBufferのUnlock()に失敗"_sj);
        ReleaseLocked();
        return 10;
    }
    m_nKind = 2;
    m_dwFillCursor = 0;
    return 0;
}

int CSoundBuffer::CreateStaticSoundBufferFromFile(host::AudioDevice* device, const std::string& fileName) {
    // A sound on disk is bounded as one in an archive is.
    std::vector<uint8_t> bytes;
    host::ReadError why = host::ReadError::kNone;
    if (!host::ReadWholeFile(fileName, bytes, kArchiveMaxEntrySize, &why)) {
        if (why == host::ReadError::kTooLarge)
            g_ErrorLog.Printf("%s is larger than %u bytes; refused", fileName.c_str(), kArchiveMaxEntrySize);
        return 1;
    }
    if (CreateStaticSoundBuffer(device, bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) return 1;
    std::lock_guard<CCriticalSection> g(m_Lock);
    // Stored after the creation, whose Teardown clears the name.
    m_strFileName = fileName;
    return 0;
}

// Goes on from the halted position after a pause, otherwise starts at the beginning. 1 means no
// buffer, 2 already playing.
int CSoundBuffer::Play(int loop) {
    std::unique_lock<CCriticalSection> g(m_Lock);
    if (!m_lpDSB) return 1;
    m_nLoop = loop;
    if (m_bPaused) {
        m_bPaused = 0;
    } else {
        uint32_t status = 0;
        m_lpDSB->GetStatus(&status);
        if (status & host::kDsbstatusPlaying) return 2;
        m_lpDSB->SetCurrentPosition(0);
        // The creation and Stop fill the ring without looping; a looping
        // sound shorter than the ring would leave a gap after its first pass.
        if (m_nKind == 2 && loop) PrefillLocked(loop);
    }
    m_lpDSB->SetVolume(m_bMuted ? host::kDsbVolumeMin : m_nVolume);
    // A stream's buffer runs round in any case, as it is only a ring; whether the sound itself
    // repeats is decided by the decoder through m_nLoop.
    const uint32_t flags = (loop == 1 || m_nKind == 2) ? host::kDsbplayLooping : 0;
    if (m_lpDSB->Play(0, 0, flags) == host::kDsErrBufferLost) {
        // Restore may tear the buffer down, which waits for a refill. Its own unlock would not
        // free the lock while this hold still counted.
        g.unlock();
        return Restore();
    }
    // A paused stream keeps its timer running, so going on must not arm a second one.
    if (m_nKind == 2 && !m_uTimerId) StartTimer(kRefillMs, &CSoundBuffer::TimerProc, reinterpret_cast<uintptr_t>(this));
    return 0;
}

// The caller holds the lock. Puts a playing or paused sound back to its start and, for a stream,
// fills the ring from there, so the next Play has data at once. An idle buffer is left as it is.
void CSoundBuffer::StopLocked() {
    if (!m_lpDSB) return;
    uint32_t status = 0;
    m_lpDSB->GetStatus(&status);
    if (!(status & host::kDsbstatusPlaying) && !m_bPaused) return;
    // Only the open decoder goes back: a static buffer has neither.
    if (m_Mp3.IsOpen()) m_Mp3.Rewind();
    if (m_Ogg.IsOpen()) {
        // Without the flush, samples decoded before the stop would be heard at the next start.
        m_Ogg.FlushCarry();
        m_Ogg.Seek(0);
    }
    m_dwFillCursor = 0;
    m_nSilenceCount = 0;
    StopTimer();
    m_lpDSB->Stop();
    m_lpDSB->SetCurrentPosition(0);
    m_bPaused = 0;
    void* p = nullptr;
    uint32_t n = 0;
    if (LockWhole(&p, &n) == host::kDsOk) {
        FillPcm(p, n, 0);
        m_lpDSB->Unlock(p, n, nullptr, 0);
    }
}

void CSoundBuffer::PrefillLocked(int loop) {
    if (m_Mp3.IsOpen()) m_Mp3.Rewind();
    if (m_Ogg.IsOpen()) {
        m_Ogg.FlushCarry();
        m_Ogg.Seek(0);
    }
    m_dwFillCursor = 0;
    m_nSilenceCount = 0;
    void* p = nullptr;
    uint32_t n = 0;
    if (LockWhole(&p, &n) == host::kDsOk) {
        FillPcm(p, n, loop);
        m_lpDSB->Unlock(p, n, nullptr, 0);
    }
}

void CSoundBuffer::Stop() {
    std::lock_guard<CCriticalSection> g(m_Lock);
    StopLocked();
}

int CSoundBuffer::Pause() {
    std::lock_guard<CCriticalSection> g(m_Lock);
    if (!m_lpDSB) return 1;
    uint32_t status = 0;
    m_lpDSB->GetStatus(&status);
    if (!(status & host::kDsbstatusPlaying)) return 1;
    // Tells this halt from a stop: ReadStream leaves the ring alone while it is set, and Play does
    // not rewind.
    m_bPaused = 1;
    m_lpDSB->Stop();
    return 0;
}

// Acts only on a lost buffer. A stream keeps its restored buffer, while a static one is dropped
// and made again from its file if it came from one.
int CSoundBuffer::Restore() {
    std::unique_lock<CCriticalSection> g(m_Lock);
    if (!m_lpDSB) return 1;
    uint32_t status = 0;
    if (m_lpDSB->GetStatus(&status) != host::kDsOk) return 2;
    if (!(status & host::kDsbstatusBufferLost)) return 0;
    for (;;) {
        const int32_t hr = m_lpDSB->Restore();
        if (hr == host::kDsOk) break;
        // Only a buffer that is still lost is tried again, after 10 ms; another error ends the
        // loop.
        if (hr != host::kDsErrBufferLost) break;
        host::SleepMs(10);
    }
    if (m_nKind == 2) return 0;
    m_lpDSB->Release();
    m_lpDSB = nullptr;
    m_nKind = 0;
    // A copy is needed, because making the buffer again clears the member before the new name is
    // stored.
    const std::string file = m_strFileName;
    host::AudioDevice* device = m_pDevice;
    g.unlock();
    if (!file.empty()) CreateStaticSoundBufferFromFile(device, file);
    return 0;
}

int CSoundBuffer::IsPlaying() {
    std::lock_guard<CCriticalSection> g(m_Lock);
    if (!m_lpDSB) return 0;
    uint32_t status = 0;
    m_lpDSB->GetStatus(&status);
    return (status & host::kDsbstatusPlaying) ? 1 : 0;
}

// Accepts kDsbVolumeMin up to 0; anything else answers 1 and changes nothing. While muted the
// value is only stored, and it is applied when the mute is lifted.
int CSoundBuffer::SetVolume(int32_t volume) {
    if (volume > 0 || volume < host::kDsbVolumeMin) return 1;
    std::lock_guard<CCriticalSection> g(m_Lock);
    m_nVolume = volume;
    if (m_bMuted || !m_lpDSB) return 0;
    return m_lpDSB->SetVolume(volume);
}

void CSoundBuffer::SetMute(int on) {
    std::lock_guard<CCriticalSection> g(m_Lock);
    m_bMuted = on;
    if (m_lpDSB) m_lpDSB->SetVolume(on ? host::kDsbVolumeMin : m_nVolume);
}

int CSoundBuffer::SetPan(int32_t pan) {
    std::lock_guard<CCriticalSection> g(m_Lock);
    if (!m_lpDSB) return host::kDsErrInvalidCall;
    return m_lpDSB->SetPan(pan);
}

// Passes on the open decoder's answer, 99 being the end of the sound. With no decoder open, as for
// a static buffer, the block is left untouched.
int CSoundBuffer::FillPcm(void* block, uint32_t length, int loop) {
    if (m_Mp3.IsOpen()) return m_Mp3.CopyPcm(block, length, loop);
    if (m_Ogg.IsOpen()) return m_Ogg.ReadPcm(block, length, loop);
    return 0;
}

// Refills the ring from where the last fill ended up to the play cursor. In a ring of 176400 with
// the fill cursor at 88200 and play wrapped round to 300, the length is 176400 - 88200 + 300 =
// 88500, and the cursor moves to 176700 - 176400 = 300.
int CSoundBuffer::ReadStream() {
    std::lock_guard<CCriticalSection> g(m_Lock);
    if (!m_lpDSB) {
        g_ErrorLog.Write(u8"CSoundBuffer::ReadStream m_lpDSB がNULL"_sj);
        return 15;
    }
    if (m_bPaused) return 13;
    uint32_t play = 0, write = 0;
    if (m_lpDSB->GetCurrentPosition(&play, &write) != host::kDsOk) {
        g_ErrorLog.Write(u8"CSoundBuffer::ReadStream GetCurrentPositionが変"_sj);
        play = write = 0;
    }
    if (!m_lpDSB) return 14;
    // Both cursors at 0 are taken as no progress, and a failed position query ends here too.
    // Nothing is written and the fill cursor stays.
    if (play == 0 && write == 0) return 16;
    if (m_dwFillCursor >= m_dwSize) m_dwFillCursor = 0;
    const uint32_t offset = m_dwFillCursor;
    // Equal cursors give the full ring, not a length of zero.
    const uint32_t length = play > offset ? play - offset : m_dwSize - offset + play;
    m_dwFillCursor = offset + length;
    if (m_dwFillCursor > m_dwSize) m_dwFillCursor -= m_dwSize;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    int32_t hr = m_lpDSB->Lock(offset, length, &p1, &n1, &p2, &n2, 0);
    if (hr == host::kDsErrBufferLost) {
        m_lpDSB->Restore();
        hr = m_lpDSB->Lock(offset, length, &p1, &n1, &p2, &n2, 0);
    }
    if (hr != host::kDsOk) {
        g_ErrorLog.Printf(u8"CSoundBuffer::ReadStreamのLock()に失敗 hr = %d offset %d size %d"_sj, hr,
                          static_cast<int>(offset), static_cast<int>(length));
        return 8;
    }
    const int r = FillPcm(p1, n1, m_nLoop);
    // A range that crosses the end of the ring comes back in two parts, which must be filled in
    // this order because the decoder runs on from one to the next.
    if (p2 && n2) FillPcm(p2, n2, m_nLoop);
    if (m_lpDSB->Unlock(p1, n1, p2, n2) != host::kDsOk) {
        g_ErrorLog.Write(u8"CSoundBuffer::ReadStreamのUnlock()に失敗"_sj);
        return 10;
    }
    return r;
}

void CSoundBuffer::TimerProc(uint32_t id, uintptr_t user) {
    auto* self = reinterpret_cast<CSoundBuffer*>(user);
    std::lock_guard<CCriticalSection> g(self->m_Lock);
    // A stop, close or re-creation since this timer was armed cancelled it.
    if (self->m_uTimerId != id) return;
    // This timer has fired, so its id is cleared before another is armed or Play looks for one.
    self->m_uTimerId = 0;
    const int r = self->ReadStream();
    // The block that first reports the end may still hold the last of the sound. The first two
    // such answers are only counted, and the third stops the stream, by which time the tail has
    // had its turn.
    if (r == 99 && self->m_nSilenceCount >= 2) {
        uint32_t play = 0, write = 0;
        if (self->m_lpDSB) self->m_lpDSB->GetCurrentPosition(&play, &write);
        g_ErrorLog.Printf("CSoundBufferStream SILENCE!! but... a = %d b = %d", static_cast<int>(play),
                          static_cast<int>(write));
        self->StopLocked();
        return;
    }
    if (r == 99) ++self->m_nSilenceCount;
    self->StartTimer(kRefillMs, &CSoundBuffer::TimerProc, user);
}
