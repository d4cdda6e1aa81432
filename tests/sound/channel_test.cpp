// The game's sound channels: reading from the primary or the fallback
// archive, names no archive holds, the loop argument, and the fades frame by
// frame on the test clock.
#include <gtest/gtest.h>

#include "host/codec/ffmpeg_log.h"
#include "host/timer/clock.h"
#include "platform/app/tov_app.h"
#include "sound/sound_channel.h"
#include "support/sound_stage.h"
#include "support/sound_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using namespace testsupport;

class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppForTest(&app);
        const std::vector<uint8_t> wave = PcmWave(Tone(2 * 44100, 1, 44100, 441), 44100, 1);
        stage.MakeArchive("se.arc", {{"se.wav", wave}}, se);
        stage.MakeArchive("voice.arc", {{"only_voice.wav", wave}, {"se.wav", {1, 2, 3}}}, voice);
        channel.SetArchive(&se);
        channel.SetFallbackArchive(&voice);
    }
    void TearDown() override {
        app.GetTaskList()->RemoveAllTasks();
        SetAppForTest(nullptr);
    }
    // One frame at the given time since the fade started.
    int32_t FrameAt(uint32_t ms) {
        clock.Set(kStart + ms);
        app.GetTaskList()->RunPhase(0);
        return channel.GetBuffer()->GetVolume();
    }
    static constexpr uint32_t kStart = 70000;
    host::FakeClock clock{kStart};
    CTOVApp app;
    SoundStage stage;
    CArchive se, voice;
    CSoundChannel channel;
};

TEST_F(Channel, AFileOnlyTheFallbackHoldsPlaysFromIt) {
    EXPECT_EQ(channel.Play(1, "only_voice.wav", 0), 0);
    EXPECT_EQ(channel.GetBuffer()->IsPlaying(), 1);
    EXPECT_EQ(channel.GetFileName(), "only_voice.wav");
    EXPECT_EQ(channel.Play(1, "se.wav", 0), 0) << "the primary's entry comes first";
    EXPECT_EQ(channel.GetBuffer()->IsPlaying(), 1);
}

TEST_F(Channel, NamesNoArchiveHoldsPlayNothing) {
    struct Case {
        const char* what;
        std::string name;
        bool bound;
    } cases[] = {
        {"missing", "none.wav", true},
        {"32 bytes", std::string(28, 'a') + ".wav", true},
        {"no primary archive", "se.wav", false},
    };
    for (const Case& c : cases) {
        CSoundChannel ch;
        if (c.bound) ch.SetArchive(&se);
        ch.SetFallbackArchive(&voice);
        EXPECT_EQ(ch.Play(2, c.name, 0), 0) << c.what;
        EXPECT_EQ(ch.GetBuffer()->IsPlaying(), 0) << c.what;
        if (!c.bound || c.name.size() >= 32) {
            EXPECT_EQ(ch.GetFileName(), "") << c.what;
        }
        EXPECT_EQ(ch.Load(2, c.name), 0) << c.what;
        EXPECT_FALSE(ch.GetBuffer()->HasBuffer()) << c.what;
    }
    CSoundChannel undecodable;
    undecodable.SetArchive(&voice);
    EXPECT_EQ(undecodable.Play(1, "se.wav", 0), -2);
}

TEST_F(Channel, TheLoopArgumentDecidesWhetherTheSoundRepeats) {
    for (int loop : {0, 1}) {
        ASSERT_EQ(channel.Play(1, "se.wav", loop), 0);
        stage.output.Render(3 * 44100);
        EXPECT_EQ(channel.GetBuffer()->IsPlaying(), loop) << loop;
    }
}

TEST_F(Channel, StopHaltsAndReplayResumesWhereItWas) {
    ASSERT_EQ(channel.Play(1, "se.wav", 0), 0);
    stage.output.Render(1000);
    channel.Stop();
    EXPECT_EQ(channel.GetBuffer()->IsPlaying(), 0);
    EXPECT_EQ(channel.GetFileName(), "");
    EXPECT_EQ(channel.Replay(0), 0);
    const std::vector<int16_t> resumed = stage.output.Render(1);
    const std::vector<int16_t> tone = Tone(2 * 44100, 1, 44100, 441);
    EXPECT_EQ(resumed[0], tone[1000]);
}

// Music stopped mid-wave, as the title's is at a new game: the output goes
// down to silence within 5 ms (220 frames) and never steps by more than the
// tone's own largest step (12000 × 2π × 441 / 44100, 754) and a 220th of
// full scale (149).
TEST_F(Channel, StoppingAChannelThatSoundsTakesItDownWithoutAClick) {
    for (const int32_t flags : {1, 2}) {
        SCOPED_TRACE(flags == 1 ? "static" : "streaming");
        ASSERT_EQ(channel.Play(flags, "se.wav", 1), 0);
        // 1025 frames: the tone near its peak, 12000 × sin(2π × 441 × 1025 / 44100).
        std::vector<int16_t> out = stage.output.Render(1025);
        ASSERT_GT(std::abs(out[1024 * 2]), 11000);
        channel.Stop();
        EXPECT_EQ(channel.GetBuffer()->IsPlaying(), 0);
        const std::vector<int16_t> after = stage.output.Render(441);
        out.insert(out.end(), after.begin(), after.end());
        int step = 0;
        for (size_t i = 2; i < out.size(); i += 2) step = std::max(step, std::abs(out[i] - out[i - 2]));
        EXPECT_LE(step, 754 + 149);
        EXPECT_EQ(std::vector<int16_t>(after.begin() + 220 * 2, after.end()), std::vector<int16_t>((441 - 220) * 2, 0));
        channel.Unload();
    }
}

TEST_F(Channel, AFadeInReachesItsTargetFrameByFrame) {
    struct Case {
        int32_t target;
        uint32_t ends;  // ms
    } cases[] = {{0, 1000}, {-700, 860}};
    for (const Case& c : cases) {
        channel.SetVolume(c.target);
        channel.GetBuffer()->SetVolume(c.target);
        clock.Set(kStart);
        ASSERT_EQ(channel.PlayFadeIn(1, "se.wav", 1, 0, 1000), 0);
        EXPECT_EQ(channel.GetBuffer()->GetVolume(), -5000);
        EXPECT_EQ(channel.IsFading(), 1);
        int32_t last = -5000;
        for (uint32_t t = 0; t < c.ends; t += 33) {
            const int32_t v = FrameAt(t);
            EXPECT_GE(v, last) << c.target << " at " << t;
            EXPECT_LE(v, c.target) << c.target << " at " << t;
            last = v;
        }
        EXPECT_LT(last, c.target) << "not there before " << c.ends;
        EXPECT_EQ(FrameAt(c.ends), c.target);
        EXPECT_EQ(channel.IsFading(), 0) << c.target;
    }
    // A frame that crosses a target below 0 lands on it, never above.
    channel.SetVolume(-700);
    clock.Set(kStart);
    channel.PlayFadeIn(1, "se.wav", 1, 0, 1000);
    EXPECT_EQ(FrameAt(858), -710);
    EXPECT_EQ(FrameAt(891), -700);
    // A frame after a long pause: the target, not above 0.
    channel.SetVolume(0);
    clock.Set(kStart);
    channel.PlayFadeIn(1, "se.wav", 1, 0, 10);
    EXPECT_EQ(FrameAt(4000000000u), 0);
}

TEST_F(Channel, AFadeOutHaltsTheSoundAtTheSilenceLevel) {
    channel.SetVolume(0);
    ASSERT_EQ(channel.Play(1, "se.wav", 1), 0);
    clock.Set(kStart);
    channel.StopFadeOut(0, 3000);
    EXPECT_EQ(FrameAt(2000), -2000);
    EXPECT_EQ(FrameAt(4999), -4999);
    EXPECT_EQ(channel.GetBuffer()->IsPlaying(), 1);
    EXPECT_EQ(FrameAt(5000), 0) << "halted, and the volume back for the next play";
    EXPECT_EQ(channel.GetBuffer()->IsPlaying(), 0);
    EXPECT_EQ(channel.IsFading(), 0);
}

TEST_F(Channel, FinishingAFadeInPlaysOnAtTheTargetAndAFadeOutStops) {
    for (int out : {0, 1}) {
        SCOPED_TRACE(out ? "fade-out" : "fade-in");
        CTaskWaitLink waiter;
        channel.m_WaitLink.SetWaiter(&waiter);
        channel.SetVolume(-700);
        clock.Set(kStart);
        if (out) {
            ASSERT_EQ(channel.Play(1, "se.wav", 1), 0);
            channel.StopFadeOut(1, 1000);
        } else {
            ASSERT_EQ(channel.PlayFadeIn(1, "se.wav", 1, 1, 1000), 0);
        }
        FrameAt(300);
        ASSERT_EQ(channel.IsFading(), 1);
        channel.FinishFade();
        EXPECT_EQ(channel.IsFading(), 0);
        EXPECT_EQ(channel.GetBuffer()->IsPlaying(), out ? 0 : 1);
        EXPECT_EQ(channel.GetBuffer()->GetVolume(), -700);
        EXPECT_EQ(waiter.IsSignaled(), 1);
        app.GetTaskList()->RemoveKilledTasks();
    }
}

TEST_F(Channel, ANewFadeInOnAChannelLoweredMidFadePlaysAtTheLoweredVolume) {
    channel.SetVolume(0);
    clock.Set(kStart);
    ASSERT_EQ(channel.PlayFadeIn(1, "se.wav", 1, 0, 1000), 0);
    EXPECT_EQ(FrameAt(300), -3500);
    channel.SetVolume(-5040);
    ASSERT_EQ(channel.PlayFadeIn(1, "se.wav", 1, 0, 1000), 0);
    EXPECT_EQ(channel.IsFading(), 0) << "below the fade floor: played at once";
    EXPECT_EQ(channel.GetBuffer()->IsPlaying(), 1);
    EXPECT_EQ(channel.GetBuffer()->GetVolume(), -5040) << "not the half-faded -3500";
}

TEST_F(Channel, LoadCancelsAFadeStopKeepFadeKeepsItAndUnloadReleasesTheBuffer) {
    channel.SetVolume(-700);
    clock.Set(kStart);
    ASSERT_EQ(channel.PlayFadeIn(1, "se.wav", 1, 0, 1000), 0);
    FrameAt(300);
    channel.StopKeepFade();
    EXPECT_EQ(channel.IsFading(), 1);
    EXPECT_EQ(channel.GetBuffer()->IsPlaying(), 0);
    EXPECT_EQ(channel.GetBuffer()->GetVolume(), -700) << "the fade's target until it goes on";
    channel.Load(1, "se.wav");
    EXPECT_EQ(channel.IsFading(), 0);
    const int32_t loaded = channel.GetBuffer()->GetVolume();
    EXPECT_EQ(FrameAt(600), loaded) << "no fade moves it any more";
    EXPECT_TRUE(channel.GetBuffer()->HasBuffer());
    channel.Unload();
    EXPECT_FALSE(channel.GetBuffer()->HasBuffer());
    EXPECT_EQ(channel.GetFileName(), "");
}

TEST_F(Channel, AFadeInThatCannotPlayLeavesTheChannelsVolume) {
    CSoundChannel undecodable;
    undecodable.SetArchive(&voice);  // whose "se.wav" is three bytes
    undecodable.SetVolume(-700);
    undecodable.GetBuffer()->SetVolume(-700);
    EXPECT_EQ(undecodable.PlayFadeIn(1, "se.wav", 0, 0, 1000), -2);
    EXPECT_EQ(undecodable.IsFading(), 0);
    EXPECT_EQ(undecodable.GetBuffer()->GetVolume(), -700) << "not the fade's floor";
}

// At or below the fade's floor of -5000 a fade would not be heard: the sound
// plays or stops at once; just above it, it fades.
TEST_F(Channel, ALowChannelPlaysOrStopsAtOnceUnlessMuted) {
    for (const int32_t volume : {-5040, -5000, -4999}) {
        SCOPED_TRACE(volume);
        const int fades = volume > -5000 ? 1 : 0;
        channel.SetVolume(volume);
        ASSERT_EQ(channel.PlayFadeIn(1, "se.wav", 1, 0, 1000), 0);
        EXPECT_EQ(channel.IsFading(), fades);
        EXPECT_EQ(channel.GetBuffer()->IsPlaying(), 1);
        channel.Stop();
        ASSERT_EQ(channel.Play(1, "se.wav", 1), 0);
        channel.StopFadeOut(0, 1000);
        EXPECT_EQ(channel.IsFading(), fades);
        EXPECT_EQ(channel.GetBuffer()->IsPlaying(), fades);
        channel.Stop();
    }
    channel.SetVolume(-5040);
    channel.GetBuffer()->SetMute(1);
    channel.PlayFadeIn(1, "se.wav", 1, 0, 1000);
    EXPECT_EQ(channel.IsFading(), 1);
}

// A replay, like a play, ends a fade where it stands: no later frame moves
// the volume.
TEST_F(Channel, AReplayCancelsAFade) {
    channel.SetVolume(-700);
    clock.Set(kStart);
    ASSERT_EQ(channel.PlayFadeIn(1, "se.wav", 1, 0, 1000), 0);
    const int32_t mid = FrameAt(300);
    ASSERT_GT(mid, -5000);
    ASSERT_LT(mid, -700);
    channel.StopKeepFade();
    ASSERT_EQ(channel.IsFading(), 1);
    EXPECT_EQ(channel.Replay(1), 0);
    EXPECT_EQ(channel.IsFading(), 0);
    EXPECT_EQ(channel.GetBuffer()->IsPlaying(), 1);
    const int32_t replayed = channel.GetBuffer()->GetVolume();
    EXPECT_EQ(FrameAt(600), replayed) << "no fade moves it any more";
}

TEST_F(Channel, ChangingTheVolumeDuringAFadeMovesItsTargetAndAPlayCancelsIt) {
    channel.SetVolume(0);
    clock.Set(kStart);
    channel.PlayFadeIn(1, "se.wav", 1, 0, 1000);
    FrameAt(100);
    channel.SetVolume(-1400);
    EXPECT_EQ(FrameAt(500), -2000);
    EXPECT_EQ(FrameAt(900), -1400) << "the lower target is reached earlier";
    CTaskWaitLink waiter;
    channel.m_WaitLink.SetWaiter(&waiter);
    channel.SetVolume(0);
    clock.Set(kStart);
    channel.PlayFadeIn(1, "se.wav", 1, 1, 1000);
    channel.Play(1, "se.wav", 1);
    EXPECT_EQ(channel.IsFading(), 0);
    EXPECT_EQ(waiter.IsSignaled(), 0) << "a cancel does not wake the waiter";
    clock.Set(kStart);
    channel.PlayFadeIn(1, "se.wav", 1, 1, 1000);
    FrameAt(1000);
    EXPECT_EQ(waiter.IsSignaled(), 1) << "the end of a fade with notify does";
}

// Whether a file needs a converter, told from its head, is what playing it
// does: a file the look counts loads the decoders, static or streaming, and
// one it does not count loads none. The look takes only the head it is
// given, walks the chunks before the format (an odd one padded), and holds
// nothing that is not a WAVE, an MP3 or an Ogg file for converted.
TEST_F(Channel, TheLookAtAHeadTellsWhatPlayingTheFileLoads) {
    const std::vector<int16_t> tone = Tone(44100, 1, 44100, 441);
    const std::vector<int16_t> stereo = Tone(44100, 2, 44100, 441);
    // A LIST chunk of odd length before the format.
    auto listFirst = [](std::vector<uint8_t> wave) {
        const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
        wave.insert(wave.begin() + 12, list, list + sizeof list);
        return wave;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool converted;
    } cases[] = {
        {"PCM", PcmWave(tone, 44100, 1), false},
        {"PCM after a LIST chunk", listFirst(PcmWave(tone, 44100, 1)), false},
        {"IMA ADPCM", CodecWave(0x11, tone, 44100, 1), true},
        {"IMA ADPCM after a LIST chunk", listFirst(CodecWave(0x11, tone, 44100, 1)), true},
        {"MS ADPCM", CodecWave(2, tone, 44100, 1), true},
        {"A-law", CodecWave(6, tone, 44100, 1), true},
        {"MP3", Mp3File(stereo, 44100, 2), true},
        {"MP3 after an ID3 tag", Mp3File(stereo, 44100, 2, 128, true, true), true},
        {"Ogg", OggFile(tone, 44100, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto size = static_cast<uint32_t>(c.file.size());
        EXPECT_EQ(CSoundBuffer::NeedsConverter(c.file.data(), 256), c.converted);
        for (uint32_t flags : {1u, 2u}) {
            host::UnloadIdleFfmpeg();
            CSoundBuffer buffer;
            CSoundManager::CreateSoundBuffer(&buffer, c.file.data(), size, flags);
            EXPECT_EQ(host::FfmpegLoaded(), c.converted) << "flags " << flags;
        }
    }
    // The format past the head is not seen; nor is any other kind of file.
    const std::vector<uint8_t> ima = listFirst(CodecWave(0x11, tone, 44100, 1));
    EXPECT_FALSE(CSoundBuffer::NeedsConverter(ima.data(), 12 + 12 + 9));
    EXPECT_TRUE(CSoundBuffer::NeedsConverter(ima.data(), 12 + 12 + 10));
    struct Head {
        std::vector<uint8_t> bytes;
        bool converted;
    } heads[] = {
        {{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ', 'f', 'm', 't', ' ', 16, 0, 0, 0, 2, 0}, false},
        {{0xFF, 0xFB, 0x90, 0x00}, true},
        {{0xFF, 0xF3, 0x90, 0x00}, false},  // MPEG-2: not what the converter takes
        {{'I', 'D', '3'}, true},
        {{'I', 'D'}, false},
        {{0xFF}, false},
        {{}, false},
    };
    for (const Head& h : heads)
        EXPECT_EQ(CSoundBuffer::NeedsConverter(h.bytes.data(), static_cast<uint32_t>(h.bytes.size())), h.converted)
            << h.bytes.size() << " bytes";
    host::UnloadIdleFfmpeg();
}

// An archive holds converted sounds when a name says MP3, whatever its
// bytes, or when the head of an entry not named Ogg is one; an entry named
// Ogg is not read, and an archive of PCM and Ogg holds none.
TEST_F(Channel, AnArchiveHoldsConvertedSoundsByItsNamesAndItsHeads) {
    const std::vector<int16_t> tone = Tone(4410, 1, 44100, 441);
    const std::vector<uint8_t> pcm = PcmWave(tone, 44100, 1), ogg = OggFile(tone, 44100, 1),
                               ima = CodecWave(0x11, tone, 44100, 1);
    struct Case {
        const char* what;
        SoundEntries entries;
        bool holds;
    } cases[] = {
        {"PCM and Ogg", {{"a.wav", pcm}, {"b.ogg", ogg}, {"c.WAV", pcm}}, false},
        {"an IMA wave among them", {{"a.wav", pcm}, {"b.ogg", ogg}, {"step.wav", ima}}, true},
        {"an IMA wave under another name", {{"a.ogg", ogg}, {"step.snd", ima}}, true},
        {"a name that says MP3", {{"a.wav", pcm}, {"KAZE.MP3", {1, 2, 3}}}, true},
        {"a name that is only the extension", {{"a.wav", pcm}, {".mp3", {1, 2, 3}}}, true},
        {"an IMA wave named Ogg", {{"a.wav", pcm}, {"step.ogg", ima}}, false},
        {"nothing", {}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CArchive archive;
        stage.MakeArchive("look" + std::to_string(n++) + ".arc", c.entries, archive);
        EXPECT_EQ(CSoundChannel::HoldsConvertedSounds(archive), c.holds);
    }
    // Among many, the first in the index is one of those looked at.
    SoundEntries many = {{"a_step.wav", ima}};
    for (int i = 0; i < 100; ++i) many.push_back({"p" + std::to_string(100 + i) + ".wav", pcm});
    CArchive archive;
    stage.MakeArchive("many.arc", many, archive);
    EXPECT_TRUE(CSoundChannel::HoldsConvertedSounds(archive));
}

}  // namespace
