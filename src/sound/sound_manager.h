// The sound manager: the program's one sound device, the format of its
// primary buffer, the factory of every sound buffer and the list of streaming
// buffers that are restored when the application becomes active again. All of
// its state is program-wide; the engine's and the game's managers share it,
// and the last one destroyed releases the device.
#pragma once

#include <cstdint>

#include "host/audio/audio.h"
#include "platform/app/message_target.h"

class CSoundBuffer;

class CSoundManager : public CMessageTarget {
public:
    CSoundManager();
    ~CSoundManager() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // 0 when the device is up, 1 when it already was, else the failing call's
    // result; without a device the game runs silent.
    int Init(HWND window);
    int32_t SetPrimaryFormat(int channels, int samplesPerSec, int bitsPerSample);
    host::AudioDevice* GetDirectSound();
    // flags bit 0: static, bit 1: streaming. 0 created; 1 refused (no device,
    // a failed stream, or neither bit); else the static creation's code.
    static int CreateSoundBuffer(CSoundBuffer* buffer, const void* data, uint32_t size, uint32_t flags);

    static void RegisterStream(CSoundBuffer* buffer);
    static int UnregisterStream(CSoundBuffer* buffer);
    static void RestoreStreams();
    static int IsReady();
};
