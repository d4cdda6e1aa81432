/*
 * Mixes playing PCM buffers, fading remnants of stopped ones and attached sources into a 32-bit
 * stereo accumulator, then clamps it to 16-bit output. A SoundBuffer and the Mixer share a Voice:
 * the buffer's methods change it under the mixer's lock, and MixerRender reads and advances it
 * under the same lock. Rendering is pulled by the output, either SDL's callback or
 * NullAudio::Render. Which device and which test output are current is kept in globals behind a
 * separate lock, while g_mixer is a raw pointer to the open device's mixer that can be read
 * without it. A device must be created before sources are attached, since attaching without one
 * does nothing.
 */
#include "host/audio/audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "host/audio/sdl_audio_backend.h"

namespace host {

// The playback state of one secondary buffer, owned jointly by its SoundBuffer and the mixer's
// list. Position, flags and gains change under the mixer's lock; the sample memory is also handed
// out by SoundBuffer::Lock.
struct Voice {
    std::vector<uint8_t> data;
    WaveFormatEx format{};
    uint32_t frames = 0;
    // A 22,050 Hz buffer has the step 0x80000000, half a source frame per output frame; 44,100 Hz
    // gives exactly 1 << 32.
    uint64_t step = 0;  // source frames per output frame, 32.32
    uint64_t pos = 0;   // 32.32 source frames
    bool playing = false;
    bool looping = false;
    int32_t volume = 0;
    int32_t pan = 0;
    // 65536 is full volume. Both gains are derived from volume and pan by UpdateGains and must be
    // recomputed when either changes.
    int32_t gainL = 65536;  // Q16
    int32_t gainR = 65536;
};

// What a buffer stopped while it sounded still plays: its next few
// milliseconds, already taken down to silence.
struct Tail {
    std::vector<int32_t> samples;  // interleaved stereo
    size_t at = 0;
    // Weak, so a tail can finish after its buffer is destroyed without keeping the buffer's
    // memory. The samples above are all it needs to sound.
    std::weak_ptr<Voice> voice;
    uint64_t from = 0;  // the voice's position when it stopped
};

class Mixer {
public:
    // Lock order: a leaf. It is taken under a sound buffer's lock and, by the
    // mixing, under SDL's device lock; nothing is called while it is held.
    std::mutex lock;
    // Holds a voice from its buffer's construction to its destruction, playing or not; rendering
    // skips the idle ones.
    std::vector<std::shared_ptr<Voice>> voices;
    std::vector<Tail> tails;
    // Not owned: a source has to be detached before it is destroyed.
    std::vector<MixSource*> sources;
    // Scratch for one render, kept as a member so its storage can be reused from call to call.
    std::vector<int32_t> acc;
    // Atomic so that MixedFrames can read the clock without waiting for a render to finish.
    std::atomic<uint64_t> mixed{0};
    int readAheadFrames = 441;
};

namespace {

// Written with g_deviceLock held but loaded without it, so the mixing helpers below need no device
// lock.
std::atomic<Mixer*> g_mixer{nullptr};
std::mutex g_deviceLock;  // guards the open device's identity; a leaf
AudioDevice* g_device = nullptr;
NullAudio* g_null = nullptr;
// Whether g_null is set, read without the lock: the game asks a buffer's
// status every frame, and only a test's output injects lost answers.
std::atomic<bool> g_nullSet{false};

// Converts hundredths of a decibel to a linear Q16 factor. For example -2000, which is -20 dB,
// gives 65536 * 0.1, rounded to 6554. The minimum is treated as true silence, which lets the
// mixing skip the voice's samples altogether.
int32_t GainQ16(int32_t hundredthsDb) {
    if (hundredthsDb <= kDsbVolumeMin) return 0;
    if (hundredthsDb >= 0) return 65536;
    return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

// Adds the pan's attenuation to the volume before converting, so the two combine in decibels.
// Volume -600 with pan 1000 gives -1600 on the left and -600 on the right.
void UpdateGains(Voice& v) {
    int32_t left = v.volume, right = v.volume;
    // A pan to one side attenuates the other by its amount.
    if (v.pan > 0) left += -v.pan;
    if (v.pan < 0) right += v.pan;
    // Volume and pan together can reach -20000, so the sum is held at the minimum, which GainQ16
    // maps to zero.
    v.gainL = GainQ16(std::max(left, kDsbVolumeMin));
    v.gainR = GainQ16(std::max(right, kDsbVolumeMin));
}

// Takes one injected "lost" answer when a test asks for them.
bool TakeLost() {
    // Without a test output this flag ends the call before any lock is taken.
    if (!g_nullSet.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> g(g_deviceLock);
    if (g_null && g_null->lostAnswers > 0) {
        --g_null->lostAnswers;
        return true;
    }
    return false;
}

// Looks at the injected answers without using one up, so that polling the status does not change
// what a later Lock, Play or Restore returns.
bool LostPending() {
    if (!g_nullSet.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> g(g_deviceLock);
    return g_null && g_null->lostAnswers > 0;
}

// Reads one channel of a source frame on the signed 16-bit scale. The frame must lie inside the
// data; nothing is checked here.
inline int32_t SampleAt(const Voice& v, uint32_t frame, int ch) {
    const uint8_t* p = v.data.data() + static_cast<size_t>(frame) * v.format.nBlockAlign;
    // A mono buffer has one sample per frame, so both output channels read channel 0.
    const int c = v.format.nChannels == 2 ? ch : 0;
    if (v.format.wBitsPerSample == 16) {
        int16_t s;
        std::memcpy(&s, p + c * 2, 2);
        return s;
    }
    // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    return (static_cast<int32_t>(p[c]) - 128) << 8;
}

// A buffer at the output's rate steps whole frames: every position's
// fraction is zero, so the interpolation gives the sample itself, and a run
// up to the buffer's end mixes without a test per frame.
template <int Bits, int Channels>
void MixWholeFrames(const Voice& v, uint32_t idx, int32_t* acc, int n) {
    // The caller keeps idx + n within the voice's frames, so the loop needs no end test.
    const uint8_t* p = v.data.data() + static_cast<size_t>(idx) * v.format.nBlockAlign;
    const int32_t gl = v.gainL, gr = v.gainR;
    for (int i = 0; i < n; ++i) {
        int32_t l, r;
        if constexpr (Bits == 16) {
            // Copied out by memcpy, which asks no alignment of the buffer's bytes. With one
            // channel, s[Channels - 1] is s[0] again and the sample goes to both sides.
            int16_t s[Channels];
            std::memcpy(s, p + static_cast<size_t>(i) * 2 * Channels, sizeof s);
            l = s[0];
            r = s[Channels - 1];
        } else {
            l = (static_cast<int32_t>(p[i * Channels]) - 128) << 8;
            r = (static_cast<int32_t>(p[i * Channels + Channels - 1]) - 128) << 8;
        }
        // |sample| <= 32768 and gain <= 65536: the product fits 32 bits.
        acc[i * 2] += (l * gl) >> 16;
        acc[i * 2 + 1] += (r * gr) >> 16;
    }
}

// Adds up to the given number of output frames to acc and moves the voice on, wrapping a looping
// voice and stopping a finished one. It adds rather than stores, so acc must hold zeros or an
// earlier mix. FadeOut also uses it to render ahead.
void MixVoice(Voice& v, int32_t* acc, int frames) {
    // A buffer smaller than one frame has nothing to read, and the loops below would index past
    // its data.
    if (v.frames == 0) {
        v.playing = false;
        return;
    }
    // A silent voice skips the arithmetic but still moves its position, so it ends or loops on
    // time and is in the right place when turned up.
    const bool silent = v.gainL == 0 && v.gainR == 0;
    // Whole steps keep a zero fraction at zero, so this test on entry holds for the entire call.
    if (v.step == (uint64_t{1} << 32) && (v.pos & 0xFFFFFFFFu) == 0) {
        int done = 0;
        while (done < frames) {
            const uint32_t idx = static_cast<uint32_t>(v.pos >> 32);
            // A run ends at the request or at the buffer's end, whichever is nearer. A looping
            // 10-frame voice at frame 8, asked for 5, mixes 2 frames, wraps, then mixes 3 and
            // stands at frame 3.
            const int n = static_cast<int>(std::min<uint64_t>(frames - done, v.frames - idx));
            if (!silent) {
                int32_t* a = acc + static_cast<size_t>(done) * 2;
                const bool stereo = v.format.nChannels == 2;
                if (v.format.wBitsPerSample == 16)
                    stereo ? MixWholeFrames<16, 2>(v, idx, a, n) : MixWholeFrames<16, 1>(v, idx, a, n);
                else
                    stereo ? MixWholeFrames<8, 2>(v, idx, a, n) : MixWholeFrames<8, 1>(v, idx, a, n);
            }
            done += n;
            v.pos += static_cast<uint64_t>(n) << 32;
            if ((v.pos >> 32) >= v.frames) {
                if (!v.looping) {
                    v.playing = false;
                    // Ending on its own rewinds the voice, so the next Play starts from the
                    // beginning; SoundBuffer::Stop leaves the position instead.
                    v.pos = 0;
                    return;
                }
                v.pos = 0;
            }
        }
        return;
    }
    for (int i = 0; i < frames; ++i) {
        const uint32_t idx = static_cast<uint32_t>(v.pos >> 32);
        if (!silent) {
            uint32_t next = idx + 1;
            // Past the last frame a loop blends towards its first frame, which keeps the seam
            // smooth, while a one-shot repeats its last frame instead of reading beyond the data.
            if (next >= v.frames) next = v.looping ? 0 : idx;
            // The upper 16 bits of the fraction are enough for blending. The products below use 64
            // bits because a difference of up to 65535 times such a fraction overflows 32.
            const int32_t frac = static_cast<int32_t>((v.pos >> 16) & 0xFFFF);
            for (int ch = 0; ch < 2; ++ch) {
                const int32_t s0 = SampleAt(v, idx, ch);
                const int32_t s1 = SampleAt(v, next, ch);
                const int32_t s = s0 + static_cast<int32_t>((static_cast<int64_t>(s1 - s0) * frac) >> 16);
                acc[i * 2 + ch] += static_cast<int32_t>((static_cast<int64_t>(s) * (ch ? v.gainR : v.gainL)) >> 16);
            }
        }
        v.pos += v.step;
        if ((v.pos >> 32) >= v.frames) {
            if (v.looping) {
                // Subtracting the length keeps the overshoot, so a loop does not drift in pitch or
                // timing at the seam.
                v.pos -= static_cast<uint64_t>(v.frames) << 32;
                // A step can be longer than the whole buffer: one frame at 200,000 Hz steps about
                // 4.5 frames, and a single subtraction still leaves the position outside.
                if ((v.pos >> 32) >= v.frames) v.pos = 0;
            } else {
                v.playing = false;
                v.pos = 0;
                return;
            }
        }
    }
}

// A sound cut off mid-wave steps from its sample to zero at once: a click.
// Stopped, it goes down to silence over 5 ms instead, from what it would
// have played next; the buffer itself stops at once, keeping its position,
// and whatever starts after it is mixed from its first frame.
constexpr int kStopRampFrames = kOutputRate * 5 / 1000;

// With the mixer's lock held.
void FadeOut(Mixer& m, const std::shared_ptr<Voice>& voice) {
    Voice& v = *voice;
    // A voice that is idle or muted on both sides has no step to smooth. Callers must therefore
    // call this before they clear the playing flag.
    if (!v.playing || (v.gainL == 0 && v.gainR == 0)) return;
    Tail t;
    t.voice = voice;
    t.from = v.pos;
    // Zeroed because MixVoice adds; when the voice ends within the ramp, the remaining samples
    // simply stay silent.
    t.samples.assign(static_cast<size_t>(kStopRampFrames) * 2, 0);
    // Mixed ahead on the voice itself, which is then put back where it was.
    MixVoice(v, t.samples.data(), kStopRampFrames);
    // The look-ahead moved the position and may have ended the voice, which would have cleared
    // playing. It was known to be playing on entry, so setting true restores it.
    v.pos = t.from;
    v.playing = true;
    for (int i = 0; i < kStopRampFrames; ++i)
        for (int ch = 0; ch < 2; ++ch) {
            int32_t& s = t.samples[static_cast<size_t>(i) * 2 + ch];
            // The ramp is 220 frames long: the first keeps its full value and the last is scaled
            // by 1/220.
            s = static_cast<int32_t>(int64_t{s} * (kStopRampFrames - i) / kStopRampFrames);
        }
    // The samples are already scaled by the gains, so later volume changes or writes to the buffer
    // do not alter the tail.
    m.tails.push_back(std::move(t));
}

// A buffer played again from where it stopped goes on from where its fading
// tail began: the two together would sound it twice.
void DropTails(Mixer& m, const std::shared_ptr<Voice>& voice) {
    // The position is compared too: a buffer rewound before it is played again keeps its old tail,
    // which then fades under the new start. A destroyed voice locks to null and does not match.
    std::erase_if(m.tails, [&](const Tail& t) { return t.from == voice->pos && t.voice.lock() == voice; });
}

void MixTails(Mixer& m, int32_t* acc, int frames) {
    for (Tail& t : m.tails) {
        // Counts single samples, two per frame. A tail of 440 asked for 100 frames gives 200 and
        // keeps 240 for later renders.
        const size_t n = std::min(t.samples.size() - t.at, static_cast<size_t>(frames) * 2);
        for (size_t i = 0; i < n; ++i) acc[i] += t.samples[t.at + i];
        t.at += n;
    }
    // Finished tails are removed after the loop, since erasing inside it would invalidate the
    // iteration.
    std::erase_if(m.tails, [](const Tail& t) { return t.at >= t.samples.size(); });
}

}  // namespace

// The block align and byte rate must follow from the other fields: 16-bit mono at 22,050 Hz needs
// 2 and 44,100. The range checks come first and keep that last product at or below 800,000, so it
// cannot overflow.
bool IsPlayablePcm(const WaveFormatEx& f) {
    if (f.wFormatTag != 1) return false;
    if (f.nChannels != 1 && f.nChannels != 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nSamplesPerSec < 100 || f.nSamplesPerSec > 200000) return false;
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
    if (f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign) return false;
    return true;
}

// Renders one block; out must have room for two samples per frame. The lock is held throughout, so
// a buffer's change takes effect between blocks and not inside one.
void MixerRender(Mixer* m, int16_t* out, int frames) {
    std::lock_guard<std::mutex> g(m->lock);
    m->acc.assign(static_cast<size_t>(frames) * 2, 0);
    for (auto& v : m->voices)
        if (v->playing) MixVoice(*v, m->acc.data(), frames);
    MixTails(*m, m->acc.data(), frames);
    // Called with the lock held: a source that attached, detached or called LockMixer from MixInto
    // would deadlock, as the mutex is not recursive.
    for (MixSource* s : m->sources) s->MixInto(m->acc.data(), frames);
    // Clamped once after everything is summed, so loud voices that cancel each other out are not
    // clipped on the way.
    for (size_t i = 0; i < m->acc.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(m->acc[i], -32768, 32767));
    m->mixed.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
}

// ---- buffers ----

SoundBuffer::SoundBuffer(std::shared_ptr<Mixer> mixer, const WaveFormatEx& format, uint32_t bytes, bool primary)
    : m_pMixer(std::move(mixer)), m_Format(format), m_dwBytes(bytes), m_bPrimary(primary) {
    // A primary buffer gets no voice. The null m_pVoice is what the other methods test to refuse
    // or ignore calls on it.
    if (primary) return;
    m_pVoice = std::make_shared<Voice>();
    Voice& v = *m_pVoice;
    v.format = format;
    // Starts as silence, which is the midpoint 0x80 for unsigned 8-bit samples and 0 for signed
    // 16-bit ones.
    v.data.assign(bytes, format.wBitsPerSample == 8 ? 0x80 : 0);
    // Rounds down, so a trailing partial frame is not played: 7 bytes of 4-byte frames make one
    // frame.
    v.frames = bytes / format.nBlockAlign;
    v.step = (static_cast<uint64_t>(format.nSamplesPerSec) << 32) / kOutputRate;
    // The voice is filled in before it joins the list, so the mixer cannot meet it half set up.
    std::lock_guard<std::mutex> g(m_pMixer->lock);
    m_pMixer->voices.push_back(m_pVoice);
}

// Leaves a fading tail in the mixer before the voice is taken out. The buffer holds its own
// reference to the mixer, so it may be destroyed after the device.
SoundBuffer::~SoundBuffer() {
    if (!m_pVoice) return;
    std::lock_guard<std::mutex> g(m_pMixer->lock);
    FadeOut(*m_pMixer, m_pVoice);
    auto& vs = m_pMixer->voices;
    vs.erase(std::remove(vs.begin(), vs.end(), m_pVoice), vs.end());
}

void SoundBuffer::Release() { delete this; }

int32_t SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2,
                          uint32_t flags) {
    if (!m_pVoice || !p1 || !n1) return kDsErrInvalidParam;
    if (TakeLost()) return kDsErrBufferLost;
    // The flag overrides the caller's range, so offset and bytes may hold anything.
    if (flags & 2) {  // the entire buffer
        offset = 0;
        bytes = m_dwBytes;
    }
    if (offset >= m_dwBytes || bytes == 0 || bytes > m_dwBytes) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(m_pMixer->lock);  // orders these writes after the mixer's reads
    uint8_t* base = m_pVoice->data.data();
    // A range past the end continues at the start: in a 1000-byte buffer, offset 900 with 300
    // bytes gives 100 bytes at 900 and 200 at 0. The pointers last as long as the buffer, whose
    // memory is sized once at construction.
    const uint32_t first = std::min(bytes, m_dwBytes - offset);
    *p1 = base + offset;
    *n1 = first;
    if (p2) *p2 = first < bytes ? base : nullptr;
    if (n2) *n2 = bytes - first;
    return kDsOk;
}

// The regions are ignored: the caller wrote straight into the voice's memory, so there is nothing
// to copy back.
int32_t SoundBuffer::Unlock(void*, uint32_t, void*, uint32_t) {
    if (!m_pVoice) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(m_pMixer->lock);  // publishes the writes to the mixer
    return kDsOk;
}

// Continues from the current position and does not rewind. On a buffer that is already playing it
// only replaces the looping flag.
int32_t SoundBuffer::Play(uint32_t, uint32_t, uint32_t flags) {
    if (!m_pVoice) return kDsErrInvalidCall;
    if (TakeLost()) return kDsErrBufferLost;
    std::lock_guard<std::mutex> g(m_pMixer->lock);
    DropTails(*m_pMixer, m_pVoice);
    m_pVoice->playing = true;
    m_pVoice->looping = (flags & kDsbplayLooping) != 0;
    return kDsOk;
}

int32_t SoundBuffer::Stop() {
    if (!m_pVoice) return kDsErrInvalidCall;
    std::lock_guard<std::mutex> g(m_pMixer->lock);
    // Must come before playing is cleared, or FadeOut would see an idle voice and make no tail.
    FadeOut(*m_pMixer, m_pVoice);
    m_pVoice->playing = false;
    return kDsOk;
}

int32_t SoundBuffer::SetCurrentPosition(uint32_t offset) {
    if (!m_pVoice) return kDsErrInvalidCall;
    if (offset >= m_dwBytes) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(m_pMixer->lock);
    // Rounds down to a whole frame, so offset 7 with 4-byte frames selects frame 1, and clears the
    // fraction. A playing voice jumps there at once, without a fade.
    m_pVoice->pos = static_cast<uint64_t>(offset / m_Format.nBlockAlign) << 32;
    return kDsOk;
}

int32_t SoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    if (!m_pVoice) return kDsErrInvalidCall;
    std::lock_guard<std::mutex> g(m_pMixer->lock);
    const Voice& v = *m_pVoice;
    const uint32_t block = v.format.nBlockAlign;
    const uint32_t p = static_cast<uint32_t>(v.pos >> 32) * block;
    uint32_t w = p;
    if (v.playing) {
        // Converts the read-ahead to source frames, rounding up and adding one. 441 output frames
        // at 22,050 Hz are 220.5 source frames, so 221, then 222.
        const uint64_t aheadFrames =
            (static_cast<uint64_t>(m_pMixer->readAheadFrames) * v.format.nSamplesPerSec + kOutputRate - 1) / kOutputRate + 1;
        // Held to one frame less than the buffer, so in a short buffer the write cursor cannot lap
        // the play cursor.
        const uint64_t ahead = std::min<uint64_t>(aheadFrames * block, m_dwBytes - block);
        w = static_cast<uint32_t>((p + ahead) % m_dwBytes);
    }
    if (play) *play = p;
    if (write) *write = w;
    return kDsOk;
}

int32_t SoundBuffer::GetStatus(uint32_t* status) {
    if (!status) return kDsErrInvalidParam;
    *status = 0;
    // A primary buffer reports no flags and still succeeds.
    if (!m_pVoice) return kDsOk;
    if (LostPending()) *status |= kDsbstatusBufferLost;
    std::lock_guard<std::mutex> g(m_pMixer->lock);
    // Looping is reported only together with playing, although the voice keeps the flag after it
    // stops.
    if (m_pVoice->playing) *status |= kDsbstatusPlaying | (m_pVoice->looping ? kDsbstatusLooping : 0);
    return kDsOk;
}

int32_t SoundBuffer::SetVolume(int32_t volume) {
    if (!m_pVoice) return kDsErrInvalidCall;
    if (volume > 0 || volume < kDsbVolumeMin) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(m_pMixer->lock);
    m_pVoice->volume = volume;
    UpdateGains(*m_pVoice);
    return kDsOk;
}

int32_t SoundBuffer::GetVolume(int32_t* volume) {
    if (!m_pVoice || !volume) return kDsErrInvalidCall;
    std::lock_guard<std::mutex> g(m_pMixer->lock);
    *volume = m_pVoice->volume;
    return kDsOk;
}

int32_t SoundBuffer::SetPan(int32_t pan) {
    if (!m_pVoice) return kDsErrInvalidCall;
    if (pan < kDsbPanLeft || pan > kDsbPanRight) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(m_pMixer->lock);
    m_pVoice->pan = pan;
    UpdateGains(*m_pVoice);
    return kDsOk;
}

// No memory is lost or rebuilt here. It only uses up an injected answer, so a caller that retries
// succeeds once they run out.
int32_t SoundBuffer::Restore() {
    if (TakeLost()) return kDsErrBufferLost;
    return kDsOk;
}

int32_t SoundBuffer::SetFormat(const WaveFormatEx& format) {
    // The format is checked but not stored, so GetFormat and the output stay as they were.
    if (!m_bPrimary) return kDsErrInvalidCall;
    return IsPlayablePcm(format) ? kDsOk : kDsErrInvalidParam;
}

// ---- device ----

AudioDevice::AudioDevice() : m_pMixer(std::make_shared<Mixer>()) {}

AudioDevice::~AudioDevice() {
    // Comes first, so that no callback still uses the mixer when it is let go, and outside
    // g_deviceLock, which is a leaf and must not be held while waiting for SDL.
    if (m_bSdl) SdlAudioClose();
    std::lock_guard<std::mutex> g(g_deviceLock);
    // A device whose output failed to open is destroyed without having been registered, and must
    // not clear another's entry.
    if (g_device == this) {
        g_device = nullptr;
        g_mixer.store(nullptr);
    }
    if (g_null && g_null->m_pMixer == m_pMixer) g_null->m_pMixer.reset();
}

void AudioDevice::Release() { delete this; }

int32_t AudioDevice::SetCooperativeLevel(void*, uint32_t) { return kDsOk; }

int32_t AudioDevice::CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** out) {
    if (!out) return kDsErrInvalidParam;
    *out = nullptr;
    {
        std::lock_guard<std::mutex> g(g_deviceLock);
        if (g_null && g_null->failBuffers > 0) {
            --g_null->failBuffers;
            return kDsErrInvalidParam;
        }
    }
    if (desc.dwFlags & kDsbcapsPrimaryBuffer) {
        if (desc.dwBufferBytes != 0 || desc.lpwfxFormat) return kDsErrInvalidParam;
        WaveFormatEx f{1, kOutputChannels, kOutputRate, kOutputRate * 4, 4, 16, 0};
        *out = new SoundBuffer(m_pMixer, f, 0, true);
        return kDsOk;
    }
    if (!desc.lpwfxFormat || !IsPlayablePcm(*desc.lpwfxFormat)) return kDsErrInvalidParam;
    // The largest frame is 4 bytes, so the lower limit ensures that every secondary buffer holds
    // at least one.
    if (desc.dwBufferBytes < 4 || desc.dwBufferBytes > 0x0FFFFFFF) return kDsErrInvalidParam;
    WaveFormatEx f = *desc.lpwfxFormat;
    f.cbSize = 0;
    *out = new SoundBuffer(m_pMixer, f, desc.dwBufferBytes, false);
    return kDsOk;
}

int32_t DirectSoundCreate(AudioDevice** out) {
    if (!out) return kDsErrInvalidParam;
    *out = nullptr;
    std::unique_lock<std::mutex> g(g_deviceLock);
    if (g_device) return kDsErrInvalidCall;
    if (g_null) {
        if (g_null->failDevice) return kDsErrNoDriver;
        auto* d = new AudioDevice;
        d->m_pMixer->readAheadFrames = g_null->readAheadFrames;
        g_null->m_pMixer = d->m_pMixer;
        g_device = d;
        g_mixer.store(d->m_pMixer.get());
        *out = d;
        return kDsOk;
    }
    // Released because SDL takes locks of its own and because the delete on failure runs the
    // destructor, which locks g_deviceLock itself.
    g.unlock();
    auto* d = new AudioDevice;
    int readAhead = 0;
    if (!SdlAudioOpen(d->m_pMixer.get(), &readAhead)) {
        delete d;
        return kDsErrNoDriver;
    }
    // Set only after a successful open, so deleting a failed device does not close the output.
    d->m_bSdl = true;
    d->m_pMixer->readAheadFrames = readAhead;
    g.lock();
    g_device = d;
    g_mixer.store(d->m_pMixer.get());
    *out = d;
    return kDsOk;
}

// Does not look for duplicates: a source attached twice is mixed twice, and one detach removes
// both entries.
void AttachMixSource(MixSource* source) {
    Mixer* m = g_mixer.load();
    if (!m || !source) return;
    std::lock_guard<std::mutex> g(m->lock);
    m->sources.push_back(source);
}

void DetachMixSource(MixSource* source) {
    Mixer* m = g_mixer.load();
    if (!m) return;
    // Waits for a render in progress, so after this returns the source may be destroyed.
    std::lock_guard<std::mutex> g(m->lock);
    auto& s = m->sources;
    s.erase(std::remove(s.begin(), s.end(), source), s.end());
}

namespace {
// Remembers what this thread locked, so UnlockMixer releases that same mutex even if g_mixer has
// changed since. Calls must not be nested.
thread_local Mixer* t_lockedMixer = nullptr;
}

void LockMixer() {
    Mixer* m = g_mixer.load();
    if (!m) return;
    m->lock.lock();
    t_lockedMixer = m;
}

void UnlockMixer() {
    if (!t_lockedMixer) return;
    t_lockedMixer->lock.unlock();
    t_lockedMixer = nullptr;
}

uint64_t MixedFrames() {
    Mixer* m = g_mixer.load();
    return m ? m->mixed.load(std::memory_order_relaxed) : 0;
}

bool DeviceOpen() { return g_mixer.load() != nullptr; }

// ---- the null backend ----

NullAudio::NullAudio() {
    std::lock_guard<std::mutex> g(g_deviceLock);
    g_null = this;
    g_nullSet.store(true, std::memory_order_release);
}

NullAudio::~NullAudio() {
    std::lock_guard<std::mutex> g(g_deviceLock);
    // A newer instance may have taken the place, in which case its registration is left alone.
    if (g_null == this) {
        g_null = nullptr;
        g_nullSet.store(false, std::memory_order_release);
    }
}

NullAudio* NullAudio::Current() {
    std::lock_guard<std::mutex> g(g_deviceLock);
    return g_null;
}

// Returns silence when no device is open and an empty vector for zero or negative frames.
std::vector<int16_t> NullAudio::Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(std::max(frames, 0)) * 2, 0);
    std::shared_ptr<Mixer> m;
    {
        std::lock_guard<std::mutex> g(g_deviceLock);
        // The copy keeps the mixer alive if the device closes during the render, and lets
        // g_deviceLock go before the mixer's lock is taken.
        m = m_pMixer;
    }
    if (m && frames > 0) MixerRender(m.get(), out.data(), frames);
    return out;
}

}  // namespace host
