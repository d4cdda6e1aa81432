#include "host/audio/sdl_audio_backend.h"

#include <SDL.h>

#include <cstdio>

#include "host/audio/audio.h"
#include "host/system/large_blocks.h"

namespace host {

namespace {

SDL_AudioDeviceID g_id = 0;
bool g_initialised = false;

void Callback(void* user, Uint8* stream, int len) {
    MixerRender(static_cast<Mixer*>(user), reinterpret_cast<int16_t*>(stream), len / 4);
}

}  // namespace

bool SdlAudioOpen(Mixer* mixer, int* readAheadFrames) {
    if (g_id) return false;
    if (!g_initialised) {
        RouteSdlLargeBlocks();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "audio: no output (%s); running silent\n", SDL_GetError());
            return false;
        }
        g_initialised = true;
    }
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    // 2048 frames (46 ms) a period: half the wake-ups of 1024, still well
    // inside what a click or a voice may lag.
    want.samples = 2048;
    want.callback = Callback;
    want.userdata = mixer;
    SDL_AudioSpec have{};
    g_id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_id) {
        std::fprintf(stderr, "audio: no output (%s); running silent\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_initialised = false;
        return false;
    }
    *readAheadFrames = have.samples ? have.samples : 2048;
    SDL_PauseAudioDevice(g_id, 0);
    return true;
}

void SdlAudioClose() {
    if (g_id) {
        SDL_CloseAudioDevice(g_id);
        g_id = 0;
    }
    if (g_initialised) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_initialised = false;
    }
}

}  // namespace host
