// One sound: a device buffer and the decoder that feeds it. A static buffer
// holds a whole sound decoded once; a streaming buffer holds one second and is
// refilled on the timer thread every 500 ms from its Ogg Vorbis or MP3/WAVE
// source. Failures return small codes and write one log line; nothing is shown.
#pragma once

#include <cstdint>
#include <string>

#include "host/audio/audio.h"
#include "platform/app/critical_section.h"
#include "sound/acm.h"
#include "sound/mm_timer.h"
#include "sound/ogg_vorbis.h"

class CSoundBuffer : public CMMTimer {
public:
    CSoundBuffer();
    ~CSoundBuffer() override;

    int CreateStaticSoundBuffer(host::AudioDevice* device, const void* data, uint32_t size);
    int CreateStreamSoundBuffer(host::AudioDevice* device, const void* data, uint32_t size);
    // The file name is in the game's form.
    int CreateStaticSoundBufferFromFile(host::AudioDevice* device, const std::string& fileName);

    // 0 started, 1 no device buffer, 2 already playing.
    int Play(int loop);
    void Stop();
    // 0 paused, 1 not playing.
    int Pause();
    void Close();
    int Restore();
    int IsPlaying();
    // 1 for a value above 0 or below -10000, which changes nothing.
    int SetVolume(int32_t volume);
    int32_t GetVolume() const { return m_nVolume; }
    void SetMute(int on);
    int IsMuted() const { return m_bMuted; }
    int GetLoop() const { return m_nLoop; }
    int SetPan(int32_t pan);
    int FillPcm(void* block, uint32_t length, int loop);
    int ReadStream();
    // 0 none yet, 1 static, 2 streaming.
    int GetKind() const { return m_nKind; }
    bool HasBuffer() const { return m_lpDSB != nullptr; }

    static void TimerProc(uint32_t id, uintptr_t user);
    // Whether a sound file that begins with these bytes goes through the
    // audio compression manager's converters, static or streaming: a WAVE
    // file of another format than PCM, or MP3. Told from its first bytes
    // only: a WAVE whose format lies past them counts as not converted.
    static bool NeedsConverter(const void* head, uint32_t size);

private:
    // Takes the buffer out of the stream list, cancels and waits out its refill,
    // then stops and releases everything. Called without the lock held.
    void Teardown();
    void ReleaseLocked();
    void StopLocked();
    // Fills the whole ring from the start of the source.
    void PrefillLocked(int loop);
    int LockWhole(void** p, uint32_t* n);

    uint32_t m_dwFillCursor;
    int m_bPaused;
    uint32_t m_dwSize;
    // Lock order: a buffer's lock comes after the stream list's lock and before
    // the decoders' locks and the mixer's lock. The timer thread takes it in
    // the refill; nothing waits for the timer thread while holding it.
    CCriticalSection m_Lock;
    host::SoundBuffer* m_lpDSB;
    int m_bMuted;
    int32_t m_nVolume;
    int m_nSilenceCount;
    int m_nKind;
    CMp3 m_Mp3;
    COggVorbis m_Ogg;
    std::string m_strFileName;
    int m_nLoop;
    host::AudioDevice* m_pDevice;  // for the re-creation of a restored static buffer
};
