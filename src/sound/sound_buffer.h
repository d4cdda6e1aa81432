// One playing sound. Stand-in: only the state the interpreter asks about; the
// sound buffers with their device and streaming replace it.
#pragma once

#include <cstdint>

class CSoundBuffer {
public:
    CSoundBuffer() = default;
    virtual ~CSoundBuffer() = default;
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    int IsPlaying() const { return m_bPlaying; }
    void SetPlaying(int playing) { m_bPlaying = playing ? 1 : 0; }
    // Hundredths of a decibel, 0 = full volume.
    void SetVolume(int32_t volume) { m_nVolume = volume; }
    int32_t GetVolume() const { return m_nVolume; }
    void SetMute(int mute) { m_bMuted = mute ? 1 : 0; }
    int IsMuted() const { return m_bMuted; }

private:
    int m_bPlaying = 0;
    int32_t m_nVolume = 0;
    int m_bMuted = 0;
};
