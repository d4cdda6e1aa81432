// Feeds arbitrary files to the RIFF WAVE reader and, through a static and a
// streaming buffer on the null output, to the WAVE converters behind it.
#include <cstddef>
#include <cstdint>

#include "host/audio/audio.h"
#include "host/system/system.h"
#include "sound/riff_wave.h"
#include "sound/sound_buffer.h"
#include "sound/sound_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::NullAudio* output = [] {
        host::SetDiagEcho(false);
        return new host::NullAudio;
    }();
    static CSoundManager* manager = [] {
        auto* m = new CSoundManager;
        m->Init(nullptr);
        return m;
    }();
    (void)output;
    (void)manager;
    if (size > 1 << 20) return 0;
    RiffWave w;
    ReadRiffWave(data, static_cast<uint32_t>(size), &w);
    CSoundBuffer b;
    if (CSoundManager::CreateSoundBuffer(&b, data, static_cast<uint32_t>(size), 1) == 0) {
        b.Play(0);
        output->Render(256);
    }
    CSoundBuffer s;
    if (CSoundManager::CreateSoundBuffer(&s, data, static_cast<uint32_t>(size), 2) == 0) s.ReadStream();
    return 0;
}
