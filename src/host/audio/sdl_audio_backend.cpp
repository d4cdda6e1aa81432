#include "host/audio/sdl_audio_backend.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/audio/audio.h"
#include "host/system/large_blocks.h"

namespace host {

namespace {

// Closing SDL's device waits for it to drain: two periods and the one under
// way, a tenth of a second and more, for nothing at the game's exit. A close
// pauses it and lets go of the mixer instead; the device is closed for good
// only when another open comes, which then opens the output afresh, or by
// the process's end.
SDL_AudioDeviceID g_id = 0;
int g_readAheadFrames = 0;
bool g_inUse = false;
// The mixer the device plays; null while it is closed. Set and cleared with
// SDL's device lock held, under which the callback runs.
std::atomic<Mixer*> g_mixer{nullptr};

void Callback(void*, Uint8* stream, int len) {
    Mixer* m = g_mixer.load(std::memory_order_acquire);
    if (!m) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    MixerRender(m, reinterpret_cast<int16_t*>(stream), len / 4);
}

bool OpenDevice() {
    RouteSdlLargeBlocks();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "audio: no output (%s); running silent\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    // 2048 frames (46 ms) a period: half the wake-ups of 1024, still well
    // inside what a click or a voice may lag.
    want.samples = 2048;
    want.callback = Callback;
    SDL_AudioSpec have{};
    g_id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_id) {
        std::fprintf(stderr, "audio: no output (%s); running silent\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    g_readAheadFrames = have.samples ? have.samples : 2048;
    return true;
}

}  // namespace

bool SdlAudioOpen(Mixer* mixer, int* readAheadFrames) {
    if (g_inUse) return false;
    if (g_id) {
        SDL_CloseAudioDevice(g_id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_id = 0;
    }
    if (!OpenDevice()) return false;
    SDL_LockAudioDevice(g_id);
    g_mixer.store(mixer, std::memory_order_release);
    SDL_UnlockAudioDevice(g_id);
    g_inUse = true;
    *readAheadFrames = g_readAheadFrames;
    SDL_PauseAudioDevice(g_id, 0);
    return true;
}

void SdlAudioClose() {
    if (!g_inUse) return;
    SDL_PauseAudioDevice(g_id, 1);
    // A callback under way has returned once the lock is ours; none comes after.
    SDL_LockAudioDevice(g_id);
    g_mixer.store(nullptr, std::memory_order_release);
    SDL_UnlockAudioDevice(g_id);
    g_inUse = false;
}

}  // namespace host
