// One playing sound. Stand-in: only the state the interpreter asks about; the
// sound buffers with their device and streaming replace it.
#pragma once

class CSoundBuffer {
public:
    CSoundBuffer() = default;
    virtual ~CSoundBuffer() = default;
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    int IsPlaying() const { return m_bPlaying; }
    void SetPlaying(int playing) { m_bPlaying = playing ? 1 : 0; }

private:
    int m_bPlaying = 0;
};
