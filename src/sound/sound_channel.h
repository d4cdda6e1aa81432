// One of the game's named playback channels: reads a whole sound file from an
// archive (trying a fallback archive when the first does not hold it), plays
// it on its own buffer, stops it, and fades it in or out as a task of its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "sound/sound_buffer.h"

class CArchive;

class CSoundChannel : public CTask, public CMessageTarget {
public:
    CSoundChannel();
    ~CSoundChannel() override;

    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // 0 (also when no archive holds the file: nothing plays), -2 the buffer
    // cannot be created, -3 the play failed.
    int Play(int32_t createFlags, const std::string& fileName, int32_t loop);
    int LoadAndPlay(int32_t createFlags, const std::string& fileName, int32_t loop);
    int Load(int32_t createFlags, const std::string& fileName);
    // Plays what is loaded; a halted sound resumes where it was halted. -1 on failure.
    int Replay(int32_t loop);
    void Stop();
    void StopKeepFade();
    void StopBuffer();
    void Unload();
    // An empty file name fades in what is loaded.
    int PlayFadeIn(int32_t createFlags, const std::string& fileName, int32_t loop, int32_t notify, uint32_t ms);
    int StopFadeOut(int32_t notify, uint32_t ms);
    void FinishFade();
    void CancelFade();
    void RestoreVolume();

    void SetArchive(CArchive* archive) { m_pArchive = archive; }
    void SetFallbackArchive(CArchive* archive) { m_pFallbackArchive = archive; }
    CArchive* GetArchive() const { return m_pArchive; }
    CArchive* GetFallbackArchive() const { return m_pFallbackArchive; }

    // Whether the archive holds sounds that need a converter, as far as a
    // cheap look tells: a name that ends in ".mp3", or the head of one of a
    // few of its other entries other than ".ogg", spread over its index.
    static bool HoldsConvertedSounds(const CArchive& archive);

    CSoundBuffer* GetBuffer() { return &m_Buffer; }
    std::string GetFileName() const { return m_szFileName; }
    int32_t GetLoop() const { return m_nLoop; }
    int32_t GetCreateFlags() const { return m_nCreateFlags; }
    // The channel's volume in hundredths of a dB; during a fade also its target.
    // The buffer is not touched: callers apply the volume to it themselves.
    void SetVolume(int32_t volume);
    int32_t GetVolume() const { return m_nVolume; }
    int IsFading() const;

    CTaskWaitLink m_WaitLink;

private:
    int EventProc();
    // 1 read and created, 0 no archive holds the file, -1 not created.
    int LoadFile(int32_t createFlags, const std::string& fileName);
    void StartFadeTask();
    void EndFade();
    void ComputeFadeSteps();

    CSoundBuffer m_Buffer;
    char m_szFileName[260];
    int32_t m_nCreateFlags;
    int32_t m_nLoop;
    CArchive* m_pArchive;
    CArchive* m_pFallbackArchive;
    int32_t m_nFadeMode;  // 0 in, 1 out
    int32_t m_bNotify;
    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwMsPerStep;
    uint32_t m_dwVolumePerStep;
    int32_t m_nTarget;
    int32_t m_nRange;
    int32_t m_nVolume;
};
