// Streaming buffers on the null output and the fake timers: the refill keeps
// the ring one second ahead across its wrap, a sound ends with the SILENCE
// stop, a loop repeats without a gap, and stop, pause and re-creation leave
// the buffer and its timer as they should. A buffer stopped while it sounds
// fades out over the next 5 ms of the mix: where a test compares a sound
// started after a stop sample by sample, it lets that fade pass first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "host/system/system.h"
#include "host/timer/clock.h"
#include "host/timer/mm_timer.h"
#include "sound/sound_buffer.h"
#include "support/sound_stage.h"
#include "support/sound_writer.h"

namespace {

using namespace testsupport;

class Stream : public ::testing::Test {
protected:
    void SetUp() override {
        host::SetDiagHook([this](std::string_view line) { logs.emplace_back(line); });
        host::SetDiagEcho(false);
    }
    void TearDown() override {
        host::SetDiagHook({});
        host::SetDiagEcho(true);
    }
    // Plays ms of output in 10 ms steps, as the device and the timer thread
    // would; returns the left channel.
    std::vector<int16_t> Run(int ms) {
        std::vector<int16_t> left;
        for (int t = 0; t < ms; t += 10) {
            const std::vector<int16_t> out = stage.output.Render(441);
            for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
            timers.Advance(10);
        }
        return left;
    }
    bool Logged(std::string_view what) const {
        for (const std::string& l : logs)
            if (l.find(what) != std::string::npos) return true;
        return false;
    }

    host::FakeClock clock{5000};
    host::FakeTimers timers{clock};
    SoundStage stage;
    std::vector<std::string> logs;
};

TEST_F(Stream, AWaveStreamPlaysEverySampleInOrderThenEndsWithTheSilenceStop) {
    const int frames = 3 * 44100 + 777;
    const std::vector<int16_t> ramp = Ramp(frames, 1);
    const std::vector<uint8_t> file = PcmWave(ramp, 44100, 1);
    CSoundBuffer b;
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 2), 0);
    ASSERT_EQ(b.Play(0), 0);
    const std::vector<int16_t> out = Run(3100);
    ASSERT_GE(out.size(), ramp.size());
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), out.begin())) << "the ring wrapped six times without a gap";
    for (size_t i = ramp.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(b.IsPlaying(), 1);
    // Refills every 500 ms write one second ahead: those at 2.5 s and 3 s
    // reach the end, and the third to do so, at 3.5 s, stops the buffer.
    Run(390);
    EXPECT_EQ(b.IsPlaying(), 1) << "after two refills of silence";
    EXPECT_FALSE(Logged("SILENCE!!"));
    Run(20);
    EXPECT_EQ(b.IsPlaying(), 0) << "about half a second after the last sound";
    EXPECT_TRUE(Logged("SILENCE!!"));
    EXPECT_EQ(timers.Pending(), 0);
}

// The device's clock and the timer's drift apart, and a refill can find the
// write cursor just wrapped: each refill writes from where the last one ended
// up to the play cursor, wherever that is.
TEST(StreamPace, TheRefillFollowsThePlayCursorAtAnyPaceOfTheDevice) {
    const struct {
        const char* what;
        int framesPer10Ms;
        int readAhead;  // the write cursor's lead less one frame
    } cases[] = {
        {"a slower device", 300, 441},
        {"a faster device", 600, 441},
        // At 500 ms the play cursor is at 30000 frames: the write cursor,
        // 14100 ahead, has just wrapped; a refill missed there leaves too
        // little for the next half second.
        {"a faster device whose write cursor wraps at the first refill", 600, 14099},
    };
    const std::vector<int16_t> ramp = Ramp(3 * 44100 + 777, 1);
    const std::vector<uint8_t> file = PcmWave(ramp, 44100, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::FakeClock clock{5000};
        host::FakeTimers timers{clock};
        host::NullAudio output;
        output.readAheadFrames = c.readAhead;
        CSoundManager manager;
        ASSERT_EQ(manager.Init(nullptr), 0);
        CSoundBuffer b;
        ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 2), 0);
        ASSERT_EQ(b.Play(0), 0);
        std::vector<int16_t> left;
        while (left.size() < ramp.size()) {
            const std::vector<int16_t> out = output.Render(c.framesPer10Ms);
            for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
            timers.Advance(10);
        }
        for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(left[i], ramp[i]) << i;
    }
}

// Unsigned 8-bit samples rest at 0x80: what pads the end of such a sound must
// be that, or the mixer plays full-scale negative until the buffer stops.
TEST_F(Stream, An8BitSoundEndsInSilenceStaticOrStreaming) {
    const struct {
        const char* what;
        uint32_t flags;
        int frames;  // at 22050 Hz
    } cases[] = {
        {"static", 1, 22050 * 3 / 10},
        {"stream ending inside its first fill", 2, 22050 * 3 / 10},
        {"stream ending in a refill", 2, 22050 * 24 / 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes;
        for (int16_t s : Tone(c.frames, 1, 22050, 441)) bytes.push_back(static_cast<uint8_t>((s >> 8) + 128));
        const std::vector<uint8_t> file = WaveFile(PcmFormat(22050, 1, 8), bytes);
        CSoundBuffer b;
        ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), c.flags), 0);
        ASSERT_EQ(b.Play(0), 0);
        const std::vector<int16_t> out = Run(c.frames * 1000 / 22050 + 2500);
        const size_t end = static_cast<size_t>(c.frames) * 2;  // output frames at 44100 Hz
        ASSERT_GT(out.size(), end + 4);
        EXPECT_GT(*std::max_element(out.begin(), out.begin() + end), 11000) << "the tone is heard";
        for (size_t i = end + 4; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i - end << " frames after the end";
        EXPECT_EQ(b.IsPlaying(), 0);
    }
}

TEST_F(Stream, ALoopingStreamWrapsWithoutAGapAndNeverStops) {
    for (const auto& [ogg, frames] : {std::pair{false, 44100 * 3 / 10 + 11}, {false, 44100 * 13 / 10}, {true, 44100 * 13 / 10}}) {
        // Shorter and longer than the one-second ring.
        const std::vector<int16_t> ramp = ogg ? Tone(frames, 1, 44100, 441) : Ramp(frames, 1);
        const std::vector<uint8_t> file = ogg ? OggFile(ramp, 44100, 1) : PcmWave(ramp, 44100, 1);
        CSoundBuffer b;
        ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 2), 0);
        ASSERT_EQ(b.Play(1), 0);
        const std::vector<int16_t> out = Run(5000);
        if (!ogg) {
            for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], ramp[i % ramp.size()]) << i;
        } else {
            // Lossy: compare the repetitions with each other.
            for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(out[i + 2 * ramp.size()], out[i + ramp.size()]) << i;
        }
        EXPECT_EQ(b.IsPlaying(), 1) << ogg << frames;
        EXPECT_FALSE(Logged("SILENCE!!")) << ogg << frames;
        b.Close();
        EXPECT_EQ(timers.Pending(), 0);
        Run(10);  // its fade
    }
}

// A damaged file: a valid first header, then nothing the converter finds a
// frame in. Looping it must not spin on a source that never yields a byte.
TEST_F(Stream, ALoopingStreamWhoseSourceDecodesToNothingIsSilentAndStops) {
    std::vector<uint8_t> file = {0xFF, 0xFB, 0x90, 0x00};
    file.resize(2000, 0);
    CSoundBuffer b;
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 2), 0);
    ASSERT_EQ(b.Play(1), 0);
    const std::vector<int16_t> out = Run(3000);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0);
    EXPECT_EQ(b.IsPlaying(), 0) << "the SILENCE stop";
    EXPECT_TRUE(Logged("SILENCE!!"));
}

TEST_F(Stream, CompressedSourcesStreamShortOrLongAndEnd) {
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        bool longerThanTheBuffer;
    } cases[] = {
        {"IMA ADPCM, 1.5 s", CodecWave(0x11, Tone(33075, 1, 22050, 441), 22050, 1), true},
        {"MS ADPCM, 0.4 s", CodecWave(2, Tone(8820, 1, 22050, 441), 22050, 1), false},
        {"A-law, 2 s", CodecWave(6, Tone(2 * 8000, 1, 8000, 441), 8000, 1), true},
        {"MP3, 0.5 s", Mp3File(Tone(22050, 2, 44100, 441), 44100, 2, 128), false},
        {"MP3 with tags, 3 s", Mp3File(Tone(3 * 44100, 1, 44100, 441), 44100, 1, 64, true, true), true},
    };
    for (const auto& c : cases) {
        logs.clear();
        CSoundBuffer b;
        ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, c.file.data(), static_cast<uint32_t>(c.file.size()), 2), 0)
            << c.what;
        ASSERT_EQ(b.Play(0), 0) << c.what;
        const std::vector<int16_t> out = Run(300);
        // The ring converts ahead: the first second comes out of it whole.
        if (c.longerThanTheBuffer) {
            EXPECT_FALSE(Logged("CMp3::CopyPcm")) << c.what;
        }
        double sum = 0;
        for (int16_t s : out) sum += double(s) * s;
        EXPECT_GT(std::sqrt(sum / out.size()), 4000) << c.what << " is heard";
        Run(5000);
        EXPECT_EQ(b.IsPlaying(), 0) << c.what << " ends";
    }
}

TEST_F(Stream, PlayPauseAndStopKeepOrResetThePosition) {
    const std::vector<int16_t> ramp = Ramp(2 * 44100, 1);
    const std::vector<uint8_t> file = PcmWave(ramp, 44100, 1);
    CSoundBuffer b;
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 2), 0);
    EXPECT_EQ(b.Pause(), 1) << "not playing";
    ASSERT_EQ(b.Play(0), 0);
    Run(300);
    EXPECT_EQ(b.Play(0), 2) << "already playing";
    EXPECT_EQ(b.Pause(), 0);
    EXPECT_EQ(b.IsPlaying(), 0);
    Run(600);  // the refills return 13 meanwhile
    ASSERT_EQ(b.Play(0), 0);
    EXPECT_EQ(Run(10)[0], ramp[300 * 441 / 10]) << "resumes where it was paused";
    b.Stop();
    EXPECT_EQ(timers.Pending(), 0) << "the stop cancels the refill";
    Run(10);  // its fade
    ASSERT_EQ(b.Play(0), 0);
    EXPECT_EQ(Run(10)[0], ramp[0]) << "starts from the beginning after a stop";
    // An Ogg stream stopped after a refill keeps nothing of where it was: the
    // decoder's carry goes with the stop.
    const std::vector<uint8_t> ogg = OggFile(Tone(2 * 44100, 1, 44100, 441), 44100, 1);
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, ogg.data(), static_cast<uint32_t>(ogg.size()), 2), 0);
    Run(10);  // the fade of the wave it replaced
    ASSERT_EQ(b.Play(0), 0);
    const std::vector<int16_t> first = Run(100);
    Run(500);
    b.Stop();
    Run(10);  // its fade
    ASSERT_EQ(b.Play(0), 0);
    EXPECT_EQ(Run(100), first);
}

TEST_F(Stream, ReCreatingAPlayingStreamStopsItAndListsItOnce) {
    const std::vector<uint8_t> file = PcmWave(Tone(44100, 1, 44100, 441), 44100, 1);
    CSoundBuffer b;
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 2), 0);
    b.Play(1);
    Run(100);
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 2), 0);
    EXPECT_EQ(b.IsPlaying(), 0);
    EXPECT_EQ(timers.Pending(), 0);
    EXPECT_EQ(CSoundManager::UnregisterStream(&b), 1);
    EXPECT_EQ(CSoundManager::UnregisterStream(&b), 0) << "it was listed once";
}

TEST_F(Stream, ReCreatingAPlayingStreamAsAStaticBufferSilencesAndUnlistsIt) {
    const std::vector<uint8_t> stream = PcmWave(Tone(2 * 44100, 1, 44100, 441), 44100, 1);
    const std::vector<uint8_t> one = PcmWave(Ramp(441, 1), 44100, 1);
    CSoundBuffer b;
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, stream.data(), static_cast<uint32_t>(stream.size()), 2), 0);
    b.Play(1);
    Run(100);
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, one.data(), static_cast<uint32_t>(one.size()), 1), 0);
    EXPECT_EQ(timers.Pending(), 0) << "the stream's refill is cancelled";
    EXPECT_EQ(CSoundManager::UnregisterStream(&b), 0) << "and it is no longer listed";
    const std::vector<int16_t> gone = Run(10);
    EXPECT_EQ(std::vector<int16_t>(gone.begin() + 44100 * 5 / 1000, gone.end()), std::vector<int16_t>(441 - 220, 0))
        << "the stream is heard no more once it has faded";
    ASSERT_EQ(b.Play(0), 0);
    const std::vector<int16_t> out = Run(10);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), Ramp(441, 1).begin())) << "only the new sound";
}

// A lost buffer's Lock is followed by one Restore and one more Lock. Two lost
// answers in a row tell whether the Restore came between: it takes the
// second, and the next Lock succeeds.
TEST_F(Stream, ABufferLostAtItsCreationOrAtARefillIsRestoredAndFilled) {
    const std::vector<int16_t> ramp = Ramp(2 * 44100, 1);
    const std::vector<uint8_t> file = PcmWave(ramp, 44100, 1);
    for (int lost : {1, 2}) {
        for (uint32_t flags : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << lost << " lost answers, flags " << flags);
            CSoundBuffer b;
            stage.output.lostAnswers = lost;
            ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), flags), 0);
            EXPECT_EQ(stage.output.lostAnswers, 0);
            ASSERT_EQ(b.Play(0), 0);
            const std::vector<int16_t> out = Run(100);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), ramp.begin()));
            b.Close();
            Run(10);  // its fade
        }
    }
    // The refill at 500 ms meets the loss and still writes the next half second.
    CSoundBuffer b;
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 2), 0);
    ASSERT_EQ(b.Play(0), 0);
    std::vector<int16_t> out = Run(490);
    stage.output.lostAnswers = 2;
    const std::vector<int16_t> rest = Run(1510);
    EXPECT_EQ(stage.output.lostAnswers, 0);
    out.insert(out.end(), rest.begin(), rest.end());
    ASSERT_GE(out.size(), ramp.size());
    for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(out[i], ramp[i]) << i;
}

// A static buffer made from a disk file is made again from it when it is
// lost; one made from memory stays silent. A file that cannot be read is
// refused before anything of the buffer is touched.
TEST_F(Stream, ALostStaticBufferIsMadeAgainOnlyFromItsFile) {
    const std::vector<int16_t> ramp = Ramp(4410, 1);
    const std::vector<uint8_t> file = PcmWave(ramp, 44100, 1);
    const std::string path = stage.temp.File("a.wav");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const std::vector<int16_t> tone = Tone(44100, 1, 44100, 441);
    const std::vector<uint8_t> memory = PcmWave(tone, 44100, 1);
    host::AudioDevice* device = stage.manager.GetDirectSound();
    CSoundBuffer b;
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, memory.data(), static_cast<uint32_t>(memory.size()), 1), 0);
    ASSERT_EQ(b.Play(0), 0);
    Run(10);
    EXPECT_EQ(b.CreateStaticSoundBufferFromFile(device, stage.temp.File("none.wav")), 1);
    EXPECT_TRUE(logs.empty()) << logs.front();
    std::vector<int16_t> out = Run(10);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), tone.begin() + 441)) << "the sound plays on";
    EXPECT_EQ(b.Restore(), 0) << "a buffer that is not lost";
    out = Run(10);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), tone.begin() + 882)) << "is left as it was";

    ASSERT_EQ(b.CreateStaticSoundBufferFromFile(device, path), 0);
    Run(10);  // the fade of the sound it replaced
    // A play that meets the loss restores the buffer and does not start it.
    stage.output.lostAnswers = 1;
    EXPECT_EQ(b.Play(0), 0);
    EXPECT_EQ(b.IsPlaying(), 0);
    EXPECT_EQ(Run(10), std::vector<int16_t>(441, 0));
    ASSERT_EQ(b.Play(0), 0);
    out = Run(10);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), ramp.begin())) << "the next play starts it";
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        // What the loss took is not heard again: only the sound made anew is.
        b.Stop();
        Run(10);
        stage.output.lostAnswers = 2;
        EXPECT_EQ(b.Restore(), 0);
        EXPECT_EQ(stage.output.lostAnswers, 0);
        EXPECT_EQ(b.HasBuffer(), fromFile);
        EXPECT_EQ(b.Play(0), fromFile ? 0 : 1);
        if (!fromFile) {
            EXPECT_EQ(b.Restore(), 1) << "nothing left to restore";
        }
        out = Run(10);
        if (fromFile)
            EXPECT_TRUE(std::equal(out.begin(), out.end(), ramp.begin())) << "the file's sound from its start";
        else
            EXPECT_EQ(out, std::vector<int16_t>(441, 0));
        ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, memory.data(), static_cast<uint32_t>(memory.size()), 1), 0);
    }
}

TEST_F(Stream, ALostStreamIsRestoredWhenTheApplicationComesBack) {
    const std::vector<uint8_t> file = PcmWave(Tone(44100, 1, 44100, 441), 44100, 1);
    CSoundBuffer b;
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 2), 0);
    stage.output.lostAnswers = 3;
    stage.manager.WndProc(nullptr, WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(stage.output.lostAnswers, 3) << "deactivation restores nothing";
    stage.manager.WndProc(nullptr, WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(stage.output.lostAnswers, 0) << "Restore was retried until it succeeded";
    EXPECT_EQ(b.Play(0), 0);
}

TEST(SoundManager, WithoutADeviceEveryBufferIsRefused) {
    host::NullAudio output;
    output.failDevice = true;
    CSoundManager manager;
    EXPECT_NE(manager.Init(nullptr), 0);
    const std::vector<uint8_t> file = PcmWave(Tone(4410, 1, 44100, 441), 44100, 1);
    CSoundBuffer b;
    for (uint32_t flags : {1u, 2u, 0u})
        EXPECT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), flags), 1) << flags;
    EXPECT_EQ(CSoundManager::UnregisterStream(&b), 0);
}

TEST(SoundManager, ASecondInitChangesNothingAndNeitherFlagCreatesNothing) {
    SoundStage stage;
    EXPECT_EQ(stage.manager.Init(nullptr), 1);
    const std::vector<uint8_t> file = PcmWave(Tone(4410, 1, 44100, 441), 44100, 1);
    CSoundBuffer b;
    EXPECT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 0), 1);
    EXPECT_FALSE(b.HasBuffer());
    EXPECT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 1), 0);
    EXPECT_EQ(CSoundManager::UnregisterStream(&b), 0) << "a static buffer is never listed";
}

TEST(SoundBufferVolume, RefusedValuesChangeNothingAndMuteHoldsTheStoredVolume) {
    SoundStage stage;
    const std::vector<uint8_t> file = PcmWave(std::vector<int16_t>(4410, 20000), 44100, 1);
    CSoundBuffer b;
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 1), 0);
    b.Play(1);
    EXPECT_EQ(b.SetVolume(1), 1);
    EXPECT_EQ(b.SetVolume(-10001), 1);
    EXPECT_EQ(b.GetVolume(), 0);
    b.SetMute(1);
    EXPECT_EQ(b.SetVolume(-500), 0);
    EXPECT_EQ(b.GetVolume(), -500);
    EXPECT_EQ(stage.output.Render(1)[0], 0) << "muted";
    b.SetMute(0);
    EXPECT_NEAR(stage.output.Render(1)[0], 20000 * 0.5623, 2) << "-500 applies on unmute";
}

}  // namespace

namespace {

// The three threads at once: a timer thread fires the refills on the test's
// clock, a device thread renders beside it (the two never more than 50 ms
// apart, as a device and the timer drift), and this thread plays, pauses,
// stops, re-creates, closes and destroys, so that the thread sanitizer sees
// every shared path; what the device renders follows each step. The source
// is quiet for its first second, which fills the ring at the creation, and
// loud after it: hearing the loud part proves the refill ran. Every wait is
// for the threads' progress, in renders and steps of the clock.
TEST(StreamThreads, RefillMixAndControlRunTogether) {
    testsupport::SoundStage stage;
    host::FakeClock clock{5000};
    host::FakeTimers timers{clock};
    std::vector<int16_t> pcm = testsupport::Tone(22050, 2, 22050, 441, 3000);
    const std::vector<int16_t> loud = testsupport::Tone(2 * 22050, 2, 22050, 441, 15000);
    pcm.insert(pcm.end(), loud.begin(), loud.end());
    const std::vector<uint8_t> file = testsupport::PcmWave(pcm, 22050, 2);
    const std::vector<uint8_t> ogg = testsupport::OggFile(testsupport::Tone(22050, 1, 22050, 441), 22050, 1);
    constexpr int kSkew = 5;  // renders of 10 ms, or steps of the clock, one thread may lead
    std::mutex lock;
    std::condition_variable changed;
    int rendered = 0, ticked = 0;
    std::vector<int> peaks;  // of each 10 ms the device rendered
    bool stop = false;
    std::thread device([&] {
        for (;;) {
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return stop || rendered < ticked + kSkew; });
                if (stop) return;
            }
            int peak = 0;
            for (int16_t s : stage.output.Render(441)) peak = std::max(peak, std::abs(int{s}));
            {
                std::lock_guard<std::mutex> g(lock);
                peaks.push_back(peak);
                ++rendered;
            }
            changed.notify_all();
        }
    });
    std::thread timer([&] {
        for (;;) {
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return stop || ticked < rendered + kSkew; });
                if (stop) return;
            }
            timers.Advance(10);
            {
                std::lock_guard<std::mutex> g(lock);
                ++ticked;
            }
            changed.notify_all();
        }
    });
    auto waitFor = [&](const std::function<bool()>& done) {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, done);
    };
    // Until the clock has gone on by ms.
    auto after = [&](int ms) {
        int until;
        {
            std::lock_guard<std::mutex> g(lock);
            until = ticked + ms / 10;
        }
        waitFor([&] { return ticked >= until; });
    };
    // Whether one of the next 200 renders whose mix begins after now peaks in
    // [low, high]. The render under way may have begun before.
    auto heard = [&](int low, int high) {
        size_t from;
        {
            std::lock_guard<std::mutex> g(lock);
            from = peaks.size() + 1;
        }
        bool found = false;
        waitFor([&] {
            for (size_t i = from; i < peaks.size(); ++i)
                if (peaks[i] >= low && peaks[i] <= high) return found = true;
            return peaks.size() >= from + 200;
        });
        return found;
    };
    // The loudest of three renders after what a stop leaves: the render under
    // way and the next, which holds the stopped sound's 5 ms fade.
    auto loudestNext = [&] {
        size_t from;
        {
            std::lock_guard<std::mutex> g(lock);
            from = peaks.size() + 2;
        }
        waitFor([&] { return peaks.size() >= from + 3; });
        std::lock_guard<std::mutex> g(lock);
        return *std::max_element(peaks.begin() + static_cast<std::ptrdiff_t>(from), peaks.end());
    };
    auto b = std::make_unique<CSoundBuffer>();
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(b.get(), file.data(), static_cast<uint32_t>(file.size()), 2), 0);
    b->Play(1);
    EXPECT_TRUE(heard(2000, 3100)) << "the quiet first second";
    after(650);  // past the refill at 500 ms, which wrote the loud part
    b->Pause();
    EXPECT_EQ(loudestNext(), 0) << "paused";
    after(100);
    b->Play(1);
    b->SetVolume(-700);
    EXPECT_TRUE(heard(5000, 15000 * 0.45 + 100)) << "the loud part, refilled, at -7 dB";
    after(550);
    b->Stop();
    EXPECT_EQ(b->IsPlaying(), 0);
    EXPECT_EQ(loudestNext(), 0) << "stopped";
    b->Play(0);
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(b.get(), ogg.data(), static_cast<uint32_t>(ogg.size()), 2), 0);
    EXPECT_EQ(loudestNext(), 0) << "the re-creation stopped the wave";
    b->Play(1);
    EXPECT_TRUE(heard(4000, 6000)) << "the Ogg tone at the kept -7 dB";
    after(600);
    b->Close();
    EXPECT_EQ(loudestNext(), 0) << "closed";
    ASSERT_EQ(CSoundManager::CreateSoundBuffer(b.get(), file.data(), static_cast<uint32_t>(file.size()), 2), 0);
    b->Play(0);
    // Destroyed while its refill runs: the timer thread is held at the
    // refill's callback until the destruction begins.
    bool called = false, go = false;
    host::SetTimerCallHookForTest([&](uint32_t) {
        std::unique_lock<std::mutex> g(lock);
        called = true;
        changed.notify_all();
        changed.wait(g, [&] { return go; });
    });
    waitFor([&] { return called; });
    {
        std::lock_guard<std::mutex> g(lock);
        go = true;
    }
    changed.notify_all();
    b.reset();
    host::SetTimerCallHookForTest({});
    EXPECT_EQ(loudestNext(), 0) << "destroyed";
    EXPECT_EQ(timers.Pending(), 0) << "nothing of it is left to fire";
    {
        std::lock_guard<std::mutex> g(lock);
        stop = true;
    }
    changed.notify_all();
    device.join();
    timer.join();
}

}  // namespace
