// The mixer with the eleven channels playing (two streamed music tracks, six
// streamed voices, three looping effects), per 10 ms of output with the
// refills the timer thread would run; one music track alone, per period of
// the device (2048 frames), as a page that waits mixes it; and the Ogg Vorbis
// and MP3 decoders beside real time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/system/system.h"
#include "host/timer/clock.h"
#include "host/timer/mm_timer.h"
#include "sound/acm.h"
#include "sound/ogg_vorbis.h"
#include "sound/sound_buffer.h"
#include "support/sound_stage.h"
#include "support/sound_writer.h"

namespace {

using namespace testsupport;

void BM_MixElevenChannels(benchmark::State& state) {
    host::SetDiagEcho(false);
    // The fake clock and timers are made before the stage and the buffers, so they are also
    // destroyed after them. Time moves only when the benchmark advances it.
    host::FakeClock clock(0);
    host::FakeTimers timers(clock);
    SoundStage stage;
    // Ten seconds of stereo music, five seconds of mono voice and one second of mono effect. The
    // lower rate of the last two differs from the output's 44100.
    const auto music = OggFile(Tone(10 * 44100, 2, 44100, 220), 44100, 2);
    const auto voice = OggFile(Tone(5 * 22050, 1, 22050, 300), 22050, 1);
    const auto effect = PcmWave(Tone(22050, 1, 22050, 880), 22050, 1);
    std::vector<std::unique_ptr<CSoundBuffer>> buffers;
    auto add = [&](const std::vector<uint8_t>& file, uint32_t flags) {
        // Each buffer sits behind its own pointer, so its address stays the same when the vector
        // grows. The file bytes are handed over by pointer, and the three files are declared
        // before the vector so that they outlive the buffers.
        buffers.push_back(std::make_unique<CSoundBuffer>());
        CSoundManager::CreateSoundBuffer(buffers.back().get(), file.data(), static_cast<uint32_t>(file.size()), flags);
        buffers.back()->Play(1);
    };
    // The second argument is 2 for the streamed sounds and 1 for the effects.
    for (int i = 0; i < 2; ++i) add(music, 2);
    for (int i = 0; i < 6; ++i) add(voice, 2);
    for (int i = 0; i < 3; ++i) add(effect, 1);
    for (auto _ : state) {
        // 441 frames at 44100 Hz are 10 ms, and the clock then moves by the same 10 ms. Refills
        // that fall due run inside the timed loop, so decoding is part of the figure.
        benchmark::DoNotOptimize(stage.output.Render(441));
        timers.Advance(10);
    }
    state.SetLabel("one iteration = 10 ms of output");
    // The buffers go while the stage, the timers and the file data are all still there.
    buffers.clear();
}
BENCHMARK(BM_MixElevenChannels)->Unit(benchmark::kMicrosecond);

void BM_MixOneMusicPeriod(benchmark::State& state) {
    host::SetDiagEcho(false);
    host::FakeClock clock(0);
    host::FakeTimers timers(clock);
    SoundStage stage;
    const auto music = OggFile(Tone(10 * 44100, 2, 44100, 220), 44100, 2);
    CSoundBuffer buffer;
    CSoundManager::CreateSoundBuffer(&buffer, music.data(), static_cast<uint32_t>(music.size()), 2);
    buffer.Play(1);
    // The clock is never advanced here, so no timer falls due and the figure is mixing alone. 2048
    // frames / 44100 Hz is about 46 ms.
    for (auto _ : state) benchmark::DoNotOptimize(stage.output.Render(2048));
    state.SetLabel("one iteration = 46 ms of output, no refill");
}
BENCHMARK(BM_MixOneMusicPeriod)->Unit(benchmark::kMicrosecond);

void BM_OggDecodeOneSecond(benchmark::State& state) {
    const auto file = OggFile(Tone(10 * 44100, 2, 44100, 220), 44100, 2);
    COggVorbis ogg;
    ogg.OpenStream(file.data(), static_cast<uint32_t>(file.size()));
    // One second of 16-bit stereo: 44100 frames of 4 bytes, 176400 bytes.
    std::vector<uint8_t> block(44100 * 4);
    for (auto _ : state) ogg.ReadPcm(block.data(), static_cast<uint32_t>(block.size()), 1);
    // Each pass decodes one second of sound, so passes per second is the speed against real time:
    // 200 passes in one second read as 200.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggDecodeOneSecond)->Unit(benchmark::kMillisecond);

void BM_Mp3DecodeOneSecond(benchmark::State& state) {
    host::SetDiagEcho(false);
    const auto file = Mp3File(Tone(10 * 44100, 2, 44100, 220), 44100, 2, 128);
    CMp3 mp3;
    mp3.OpenStream(file.data(), static_cast<uint32_t>(file.size()));
    std::vector<uint8_t> block(44100 * 4);
    // The block has the same size as in the Ogg benchmark, so the two x_realtime figures can be
    // compared directly.
    for (auto _ : state) mp3.CopyPcm(block.data(), static_cast<uint32_t>(block.size()), 1);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3DecodeOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
