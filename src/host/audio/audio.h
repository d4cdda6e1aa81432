// The sound device in the system's own vocabulary: a device that mixes
// secondary buffers into 44,100 Hz, 16-bit stereo output, buffers the system
// locks and writes directly, volumes in hundredths of a decibel and
// DirectSound's pan rule. The mixing happens on the backend's thread under the
// mixer's one short lock, which no other lock is ever taken under.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

// Result codes, with the values the system's code compares against.
constexpr int32_t kDsOk = 0;
constexpr int32_t kDsErrBufferLost = static_cast<int32_t>(0x88780096u);
constexpr int32_t kDsErrInvalidParam = static_cast<int32_t>(0x80070057u);
constexpr int32_t kDsErrNoDriver = static_cast<int32_t>(0x88780078u);
constexpr int32_t kDsErrInvalidCall = static_cast<int32_t>(0x88780032u);
constexpr int32_t kCoNotInitialized = static_cast<int32_t>(0x800401F0u);

constexpr uint32_t kDsbcapsPrimaryBuffer = 0x1;
constexpr uint32_t kDsbcapsCtrlFrequency = 0x20;
constexpr uint32_t kDsbcapsCtrlPan = 0x40;
constexpr uint32_t kDsbcapsCtrlVolume = 0x80;
constexpr uint32_t kDsbcapsCtrlPositionNotify = 0x100;
constexpr uint32_t kDsbcapsGetCurrentPosition2 = 0x10000;
constexpr uint32_t kDsbcapsGlobalFocus = 0x8000;
constexpr uint32_t kDsbplayLooping = 0x1;
constexpr uint32_t kDsbstatusPlaying = 0x1;
constexpr uint32_t kDsbstatusBufferLost = 0x2;
constexpr uint32_t kDsbstatusLooping = 0x4;
constexpr uint32_t kDssclPriority = 2;
constexpr int32_t kDsbVolumeMin = -10000;
constexpr int32_t kDsbPanLeft = -10000;
constexpr int32_t kDsbPanRight = 10000;

// The device's output format.
constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;

#pragma pack(push, 1)
// The WAVE format block as files and the system's code hold it.
struct WaveFormatEx {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18);

struct BufferDesc {
    uint32_t dwSize = 36;
    uint32_t dwFlags = 0;
    uint32_t dwBufferBytes = 0;
    const WaveFormatEx* lpwfxFormat = nullptr;
};

class Mixer;
struct Voice;

// One secondary buffer. Its memory is written through Lock; everything else
// takes the mixer's lock briefly.
class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Up to two regions of the buffer, the second when the range wraps.
    int32_t Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2,
                 uint32_t flags);
    int32_t Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2);
    int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags);
    // Keeps the position.
    int32_t Stop();
    int32_t SetCurrentPosition(uint32_t offset);
    // The play cursor in whole sample frames; while playing the write cursor
    // lies the mixer's read-ahead beyond it.
    int32_t GetCurrentPosition(uint32_t* play, uint32_t* write);
    int32_t GetStatus(uint32_t* status);
    int32_t SetVolume(int32_t volume);
    int32_t GetVolume(int32_t* volume);
    int32_t SetPan(int32_t pan);
    int32_t Restore();
    // The primary buffer's format: any valid PCM format (the output converts).
    int32_t SetFormat(const WaveFormatEx& format);
    // Takes the buffer out of the mix and frees it.
    void Release();

    uint32_t GetBytes() const { return m_dwBytes; }
    const WaveFormatEx& GetFormat() const { return m_Format; }

private:
    friend class AudioDevice;
    SoundBuffer(std::shared_ptr<Mixer> mixer, const WaveFormatEx& format, uint32_t bytes, bool primary);
    std::shared_ptr<Mixer> m_pMixer;
    WaveFormatEx m_Format;
    uint32_t m_dwBytes;
    bool m_bPrimary;
    std::shared_ptr<Voice> m_pVoice;
};

// The device: one per process while it is open.
class AudioDevice {
public:
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    int32_t SetCooperativeLevel(void* window, uint32_t level);
    // Secondary buffers: PCM (tag 1), 1 or 2 channels, 8 or 16 bits, 100 to
    // 200,000 Hz, consistent block align and byte rate, 4 to 0x0FFFFFFF bytes.
    // The primary buffer takes no length or format.
    int32_t CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** out);
    void Release();

private:
    friend int32_t DirectSoundCreate(AudioDevice** out);
    AudioDevice();
    std::shared_ptr<Mixer> m_pMixer;
    bool m_bSdl = false;
};

// Opens the default output: the SDL backend, or the null backend a test set up.
// Fails (null, kDsErrNoDriver) when no output can be opened.
int32_t DirectSoundCreate(AudioDevice** out);

// Something else that renders into the mix (a movie's sound), called on the
// mixer's thread under its lock; adds into the 32-bit stereo accumulator.
class MixSource {
public:
    virtual ~MixSource() = default;
    virtual void MixInto(int32_t* acc, int frames) = 0;
};
// Attaches a source to the open device's mix (null device: nothing). Detach
// returns only once the mixer no longer calls it.
void AttachMixSource(MixSource* source);
void DetachMixSource(MixSource* source);
// Holds the open device's mixer lock (nothing without a device), for data a
// mix source shares with the window thread. Nothing else may be taken under it.
void LockMixer();
void UnlockMixer();
// Frames mixed so far by the open device (the movie clock); 0 without one.
uint64_t MixedFrames();
bool DeviceOpen();

// Headless output for tests: while one exists, DirectSoundCreate opens it
// instead of SDL. Nothing is mixed until Render asks for frames.
class NullAudio {
public:
    NullAudio();
    ~NullAudio();
    NullAudio(const NullAudio&) = delete;
    NullAudio& operator=(const NullAudio&) = delete;

    // Mixes frames of interleaved stereo output.
    std::vector<int16_t> Render(int frames);

    // Injections.
    bool failDevice = false;          // DirectSoundCreate fails
    int failBuffers = 0;              // this many CreateSoundBuffer calls fail
    int lostAnswers = 0;              // this many Lock/Play/Restore answer lost
    int readAheadFrames = 441;        // the write cursor's lead, in output frames

    static NullAudio* Current();

private:
    friend int32_t DirectSoundCreate(AudioDevice** out);
    friend class AudioDevice;
    std::shared_ptr<Mixer> m_pMixer;
};

// The mixer's core, used by both backends.
void MixerRender(Mixer* mixer, int16_t* out, int frames);

// Whether a format is one a secondary buffer takes.
bool IsPlayablePcm(const WaveFormatEx& format);

}  // namespace host
