// One of the game's named playback channels. Stand-in: it keeps what it was
// last asked to do, without a device, archives or fades; the game sound
// channels replace it with the same operations.
#pragma once

#include <cstdint>
#include <string>

#include "sound/sound_buffer.h"

class CArchive;

class CSoundChannel {
public:
    CSoundChannel() = default;
    virtual ~CSoundChannel() = default;
    CSoundChannel(const CSoundChannel&) = delete;
    CSoundChannel& operator=(const CSoundChannel&) = delete;

    int Play(int32_t createFlags, const std::string& fileName, int32_t loop);
    int Load(int32_t createFlags, const std::string& fileName);
    int Replay(int32_t loop);
    void Stop();
    void StopKeepFade();
    void StopBuffer();
    void Unload();
    int PlayFadeIn(int32_t createFlags, const std::string& fileName, int32_t loop, int32_t notify, uint32_t ms);
    int StopFadeOut(int32_t notify, uint32_t ms);

    void SetArchive(CArchive* archive) { m_pArchive = archive; }
    void SetFallbackArchive(CArchive* archive) { m_pFallbackArchive = archive; }
    CArchive* GetArchive() const { return m_pArchive; }
    CArchive* GetFallbackArchive() const { return m_pFallbackArchive; }

    CSoundBuffer* GetBuffer() { return &m_Buffer; }
    const std::string& GetFileName() const { return m_strFileName; }
    int32_t GetLoop() const { return m_nLoop; }
    int32_t GetCreateFlags() const { return m_nCreateFlags; }
    // The channel's volume and the target of its fades, hundredths of a dB.
    void SetVolume(int32_t volume) { m_nVolume = m_nFadeTarget = volume; }
    int32_t GetVolume() const { return m_nVolume; }

private:
    CSoundBuffer m_Buffer;
    std::string m_strFileName;
    int32_t m_nCreateFlags = 0;
    int32_t m_nLoop = 0;
    int32_t m_nVolume = 0;
    int32_t m_nFadeTarget = 0;
    CArchive* m_pArchive = nullptr;
    CArchive* m_pFallbackArchive = nullptr;
};
