#include "sound/sound_channel.h"

int CSoundChannel::Play(int32_t createFlags, const std::string& fileName, int32_t loop) {
    m_nCreateFlags = createFlags;
    m_strFileName = fileName;
    m_nLoop = loop;
    m_Buffer.SetPlaying(1);
    return 0;
}

int CSoundChannel::Load(int32_t createFlags, const std::string& fileName) {
    m_nCreateFlags = createFlags;
    m_strFileName = fileName;
    return 0;
}

int CSoundChannel::Replay(int32_t loop) {
    m_nLoop = loop;
    m_Buffer.SetPlaying(1);
    return 0;
}

void CSoundChannel::StopBuffer() {
    m_strFileName.clear();
    m_Buffer.SetPlaying(0);
}

void CSoundChannel::Stop() { StopBuffer(); }
void CSoundChannel::StopKeepFade() { StopBuffer(); }
void CSoundChannel::Unload() { StopBuffer(); }

int CSoundChannel::PlayFadeIn(int32_t createFlags, const std::string& fileName, int32_t loop, int32_t, uint32_t) {
    return Play(createFlags, fileName, loop);
}

int CSoundChannel::StopFadeOut(int32_t, uint32_t) {
    StopBuffer();
    return 0;
}
