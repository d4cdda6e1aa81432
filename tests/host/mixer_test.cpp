// The sound device on the null output, rendered by hand: buffers played once
// and looping, the volume and pan rules, the cursors, the format rules, and
// a stop that takes a sounding buffer down to silence without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "host/audio/audio.h"

namespace {

using namespace host;

WaveFormatEx Pcm(uint32_t rate, uint16_t channels, uint16_t bits) {
    WaveFormatEx f{};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// A stopped buffer fades to silence over 5 ms of output: 220 frames.
constexpr int kRampFrames = 44100 * 5 / 1000;

// The largest difference between consecutive samples of one channel.
int MaxStep(const std::vector<int16_t>& out, int channel) {
    int step = 0;
    for (size_t i = 2 + channel; i < out.size(); i += 2) step = std::max(step, std::abs(out[i] - out[i - 2]));
    return step;
}

std::vector<int16_t> Joined(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Mixer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DirectSoundCreate(&device), kDsOk); }
    void TearDown() override {
        if (device) device->Release();
    }
    // A 44.1 kHz mono buffer whose samples are given.
    SoundBuffer* Buffer(const std::vector<int16_t>& samples) {
        const WaveFormatEx f = Pcm(44100, 1, 16);
        BufferDesc d;
        d.dwFlags = 0x80E0;
        d.dwBufferBytes = static_cast<uint32_t>(samples.size() * 2);
        d.lpwfxFormat = &f;
        SoundBuffer* b = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(d, &b), kDsOk);
        void *p1, *p2;
        uint32_t n1, n2;
        EXPECT_EQ(b->Lock(0, d.dwBufferBytes, &p1, &n1, &p2, &n2, 0), kDsOk);
        std::memcpy(p1, samples.data(), n1);
        b->Unlock(p1, n1, p2, n2);
        return b;
    }
    // A 44.1 kHz stereo buffer of frames (left, right).
    SoundBuffer* Stereo(int frames, const std::function<std::pair<int16_t, int16_t>(int)>& frame) {
        const WaveFormatEx f = Pcm(44100, 2, 16);
        std::vector<int16_t> samples;
        for (int k = 0; k < frames; ++k) {
            const auto [l, r] = frame(k);
            samples.push_back(l);
            samples.push_back(r);
        }
        BufferDesc d;
        d.dwFlags = 0x80E0;
        d.dwBufferBytes = static_cast<uint32_t>(samples.size() * 2);
        d.lpwfxFormat = &f;
        SoundBuffer* b = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(d, &b), kDsOk);
        void *p1, *p2;
        uint32_t n1, n2;
        EXPECT_EQ(b->Lock(0, d.dwBufferBytes, &p1, &n1, &p2, &n2, 0), kDsOk);
        std::memcpy(p1, samples.data(), n1);
        b->Unlock(p1, n1, p2, n2);
        return b;
    }
    NullAudio output;
    AudioDevice* device = nullptr;
};

TEST_F(Mixer, AOneShotBufferPlaysOnceAndStopsAtItsEnd) {
    SoundBuffer* b = Buffer({1000, 2000, 3000, 4000});
    ASSERT_EQ(b->Play(0, 0, 0), kDsOk);
    const std::vector<int16_t> out = output.Render(6);
    EXPECT_EQ(out, (std::vector<int16_t>{1000, 1000, 2000, 2000, 3000, 3000, 4000, 4000, 0, 0, 0, 0}));
    uint32_t status = 9;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    b->Release();
}

TEST_F(Mixer, ALoopingBufferWrapsAndStopKeepsThePosition) {
    SoundBuffer* b = Buffer({1, 2, 3});
    ASSERT_EQ(b->Play(0, 0, kDsbplayLooping), kDsOk);
    std::vector<int16_t> out = output.Render(5);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 1, 1, 2, 2}));
    b->Stop();
    output.Render(kRampFrames);  // its fade
    EXPECT_EQ(output.Render(1), (std::vector<int16_t>{0, 0}));
    b->Play(0, 0, kDsbplayLooping);
    EXPECT_EQ(output.Render(1), (std::vector<int16_t>{3, 3})) << "resumes where it stopped";
    b->Release();
}

TEST_F(Mixer, VolumeIsGainOfTenToTheHundredthsOverTwoThousand) {
    struct Case {
        int32_t volume;
        int16_t expect;
    } cases[] = {{0, 20000}, {-700, 8934}, {-2000, 2000}, {-10000, 0}};
    SoundBuffer* b = Buffer(std::vector<int16_t>(64, 20000));
    b->Play(0, 0, kDsbplayLooping);
    for (const Case& c : cases) {
        ASSERT_EQ(b->SetVolume(c.volume), kDsOk);
        const std::vector<int16_t> out = output.Render(4);
        EXPECT_NEAR(out[0], c.expect, 1) << c.volume;
        EXPECT_EQ(out[0], out[1]) << c.volume;
    }
    EXPECT_EQ(b->SetVolume(1), kDsErrInvalidParam);
    EXPECT_EQ(b->SetVolume(-10001), kDsErrInvalidParam);
    b->Release();
}

TEST_F(Mixer, PanAttenuatesTheOtherSide) {
    SoundBuffer* b = Buffer(std::vector<int16_t>(64, 20000));
    b->Play(0, 0, kDsbplayLooping);
    b->SetPan(-2000);  // left: the right side is 20 dB down
    std::vector<int16_t> out = output.Render(2);
    EXPECT_EQ(out[0], 20000);
    EXPECT_NEAR(out[1], 2000, 1);
    b->SetPan(kDsbPanRight);
    out = output.Render(2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 20000);
    b->SetPan(kDsbPanLeft);
    out = output.Render(2);
    EXPECT_EQ(out[0], 20000) << "the left side alone";
    EXPECT_EQ(out[1], 0);
    b->Release();
}

// Buffers at the output's rate in every layout, rendered in pieces that end
// inside the buffer, on its last frame and across its wrap: each output frame
// is the buffer's frame in turn, both channels apart (a mono frame on both),
// and a pan to the right silences the left alone.
TEST_F(Mixer, BuffersAtTheOutputRateGiveTheirFramesInEveryLayoutAndPiece) {
    struct Case {
        uint16_t channels, bits;
        int32_t pan;
    } cases[] = {{1, 8, 0}, {2, 8, 0}, {1, 16, 0}, {2, 16, 0}, {2, 16, kDsbPanRight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits, pan " << c.pan);
        const WaveFormatEx f = Pcm(44100, c.channels, c.bits);
        constexpr int kFrames = 5;
        // Frame k, channel ch: a value of its own on each.
        auto value = [&](int k, int ch) { return c.bits == 16 ? (k + 1) * 1000 * (ch ? -3 : 1) : (k * 20 + ch * 7 - 60) * 256; };
        std::vector<uint8_t> bytes;
        for (int k = 0; k < kFrames; ++k)
            for (int ch = 0; ch < c.channels; ++ch) {
                const int v = value(k, ch);
                if (c.bits == 16) {
                    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
                    bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
                } else {
                    bytes.push_back(static_cast<uint8_t>((v >> 8) + 128));
                }
            }
        BufferDesc d;
        d.dwFlags = 0x80E0;
        d.dwBufferBytes = static_cast<uint32_t>(bytes.size());
        d.lpwfxFormat = &f;
        SoundBuffer* b = nullptr;
        ASSERT_EQ(device->CreateSoundBuffer(d, &b), kDsOk);
        void *p1, *p2;
        uint32_t n1, n2;
        ASSERT_EQ(b->Lock(0, d.dwBufferBytes, &p1, &n1, &p2, &n2, 0), kDsOk);
        std::memcpy(p1, bytes.data(), n1);
        b->Unlock(p1, n1, p2, n2);
        b->SetPan(c.pan);
        b->Play(0, 0, kDsbplayLooping);
        std::vector<int16_t> out;
        for (int piece : {3, 2, 4, 7}) {
            const std::vector<int16_t> more = output.Render(piece);
            out.insert(out.end(), more.begin(), more.end());
        }
        for (int i = 0; i < 16; ++i) {
            const int k = i % kFrames;
            EXPECT_EQ(out[i * 2], c.pan > 0 ? 0 : value(k, 0)) << "frame " << i;
            EXPECT_EQ(out[i * 2 + 1], value(k, c.channels - 1)) << "frame " << i;
        }
        // Played once from its fourth frame: two frames, then silence and a stop.
        b->Stop();
        output.Render(kRampFrames);  // its fade
        b->SetCurrentPosition(3u * f.nBlockAlign);
        b->Play(0, 0, 0);
        out = output.Render(4);
        EXPECT_EQ(out[3], value(4, c.channels - 1));
        EXPECT_EQ(out[4], 0);
        EXPECT_EQ(out[7], 0);
        uint32_t status = 9;
        b->GetStatus(&status);
        EXPECT_EQ(status, 0u);
        b->Release();
    }
}

// A loud buffer stopped mid-wave: at full scale either way, and a 100 Hz
// tone at its peak; stopped or released while it sounds. The buffer says at
// once that it is stopped and keeps its position, while the output goes down
// to silence within 5 ms with no step above the sound's own largest step and
// a 220th of full scale (32768 / 220, 149).
TEST_F(Mixer, AStopOrReleaseOfASoundingBufferFadesItWithoutAClick) {
    constexpr int kFrames = 4 * 441;
    constexpr int kBefore = 110;  // the tone's peak: a quarter of its 441-frame period
    const int kRampStep = (32768 + kRampFrames - 1) / kRampFrames;
    struct Case {
        const char* what;
        std::function<int16_t(int)> sample;
        int ownStep;  // the sound's largest step: 32000 × 2π × 100 / 44100 for the tone
        bool release;
    } cases[] = {
        {"full scale up", [](int) { return int16_t{32767}; }, 0, false},
        {"full scale down", [](int) { return int16_t{-32768}; }, 0, false},
        {"a tone at its peak", [](int k) { return static_cast<int16_t>(std::lround(32000 * std::sin(2 * M_PI * k / 441))); },
         456, false},
        {"a tone released at its peak",
         [](int k) { return static_cast<int16_t>(std::lround(32000 * std::sin(2 * M_PI * k / 441))); }, 456, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The right channel the left's opposite, so that both are watched.
        SoundBuffer* b = Stereo(kFrames, [&](int k) {
            const int16_t s = c.sample(k);
            return std::pair<int16_t, int16_t>(s, static_cast<int16_t>(std::clamp(-int{s}, -32768, 32767)));
        });
        ASSERT_EQ(b->Play(0, 0, kDsbplayLooping), kDsOk);
        const std::vector<int16_t> before = output.Render(kBefore);
        ASSERT_GT(std::abs(before[(kBefore - 1) * 2]), 31000) << "loud when it stops";
        std::vector<int16_t> after;
        if (c.release) {
            b->Release();
            after = output.Render(2 * kRampFrames);
        } else {
            ASSERT_EQ(b->Stop(), kDsOk);
            uint32_t status = 9, play = 0;
            b->GetStatus(&status);
            EXPECT_EQ(status, 0u) << "stopped at once";
            b->GetCurrentPosition(&play, nullptr);
            EXPECT_EQ(play, kBefore * 4u) << "where it stopped";
            after = output.Render(2 * kRampFrames);
            b->GetCurrentPosition(&play, nullptr);
            EXPECT_EQ(play, kBefore * 4u) << "the fade does not move it";
            b->Release();
        }
        const std::vector<int16_t> heard = Joined(before, after);
        for (int ch = 0; ch < 2; ++ch) EXPECT_LE(MaxStep(heard, ch), c.ownStep + kRampStep) << "channel " << ch;
        EXPECT_EQ(std::vector<int16_t>(after.begin() + kRampFrames * 2, after.end()),
                  std::vector<int16_t>(kRampFrames * 2, 0))
            << "silent after 5 ms";
    }
}

// What starts at a stop is mixed from its first frame, beside the fade; a
// buffer played again goes on from the position it kept, whether its fade
// is over or not.
TEST_F(Mixer, WhatStartsAtAStopIsHeardAtOnceAndARestartGoesOnFromTheKeptPosition) {
    // The first buffer sounds on the left only, the second on the right only,
    // its frames numbered.
    SoundBuffer* a = Stereo(1000, [](int) { return std::pair<int16_t, int16_t>(20000, 0); });
    SoundBuffer* b = Stereo(1000, [](int k) { return std::pair<int16_t, int16_t>(0, static_cast<int16_t>(100 + 7 * k)); });
    a->Play(0, 0, kDsbplayLooping);
    output.Render(50);
    a->Stop();
    b->Play(0, 0, 0);
    const std::vector<int16_t> out = output.Render(300);
    for (int k = 0; k < 300; ++k) ASSERT_EQ(out[k * 2 + 1], 100 + 7 * k) << "frame " << k;
    EXPECT_GT(out[0], 19000) << "the stopped one fades from where it was";
    EXPECT_EQ(out[kRampFrames * 2], 0) << "and is silent after 5 ms";
    b->Release();
    a->Release();
    output.Render(kRampFrames);

    // Numbered frames on the left: each restart's first frame tells where it resumed.
    SoundBuffer* c = Stereo(1000, [](int k) { return std::pair<int16_t, int16_t>(static_cast<int16_t>(5 + 10 * k), 0); });
    c->Play(0, 0, kDsbplayLooping);
    output.Render(300);
    c->Stop();
    output.Render(kRampFrames);
    c->Play(0, 0, kDsbplayLooping);
    std::vector<int16_t> resumed = output.Render(3);
    EXPECT_EQ(resumed[0], 5 + 10 * 300) << "after its fade";
    EXPECT_EQ(resumed[4], 5 + 10 * 302);
    c->Stop();
    c->Play(0, 0, kDsbplayLooping);
    resumed = output.Render(3);
    EXPECT_EQ(resumed[0], 5 + 10 * 303) << "at once: the fade gives way to the sound itself";
    EXPECT_EQ(resumed[4], 5 + 10 * 305);
    c->Stop();
    output.Render(20);
    c->Play(0, 0, kDsbplayLooping);
    resumed = output.Render(1);
    EXPECT_EQ(resumed[0], 5 + 10 * 306) << "during its fade";
    c->Release();
}

TEST_F(Mixer, ASlowerBufferIsResampledIntoTheMix) {
    const WaveFormatEx f = Pcm(22050, 1, 16);
    BufferDesc d;
    d.dwBufferBytes = 8;
    d.lpwfxFormat = &f;
    SoundBuffer* b = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(d, &b), kDsOk);
    void *p1, *p2;
    uint32_t n1, n2;
    b->Lock(0, 8, &p1, &n1, &p2, &n2, 0);
    const int16_t s[4] = {0, 1000, 2000, 3000};
    std::memcpy(p1, s, 8);
    b->Unlock(p1, n1, p2, n2);
    b->Play(0, 0, 0);
    const std::vector<int16_t> out = output.Render(8);
    const int16_t left[8] = {out[0], out[2], out[4], out[6], out[8], out[10], out[12], out[14]};
    EXPECT_EQ(left[0], 0);
    EXPECT_NEAR(left[1], 500, 2);
    EXPECT_NEAR(left[2], 1000, 2);
    EXPECT_NEAR(left[6], 3000, 2);
    b->Release();
}

TEST_F(Mixer, CursorsMoveInWholeFramesAndTheWriteCursorLeadsWhilePlaying) {
    const uint64_t mixedBefore = MixedFrames();
    SoundBuffer* b = Buffer(std::vector<int16_t>(44100, 5));
    uint32_t play = 1, write = 1;
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u) << "stopped at 0: both cursors 0";
    b->Play(0, 0, kDsbplayLooping);
    output.Render(441);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 882u);
    EXPECT_GT(write, play);
    EXPECT_EQ((write - play) % 2, 0u);
    EXPECT_EQ(write, play + 442u * 2) << "the read-ahead of 441 output frames and one";
    b->Stop();
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 882u);
    EXPECT_EQ(write, play);
    b->Release();
    EXPECT_EQ(MixedFrames() - mixedBefore, 441u) << "the frames mixed so far";
    // At half the output's rate the lead is half as many frames, rounded up,
    // and one: 221 + 1. A buffer shorter than the lead has its write cursor
    // one frame behind the play cursor.
    const WaveFormatEx half = Pcm(22050, 1, 16);
    BufferDesc d;
    d.dwBufferBytes = 22050 * 2;
    d.lpwfxFormat = &half;
    ASSERT_EQ(device->CreateSoundBuffer(d, &b), kDsOk);
    b->Play(0, 0, kDsbplayLooping);
    output.Render(100);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 50u * 2);
    EXPECT_EQ(write, play + 222u * 2);
    b->Release();
    b = Buffer(std::vector<int16_t>(100, 5));
    b->Play(0, 0, kDsbplayLooping);
    output.Render(30);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 60u);
    EXPECT_EQ(write, (60u + 99 * 2) % 200);
    b->Release();
}

TEST_F(Mixer, LockGivesTwoRegionsOnAWrap) {
    SoundBuffer* b = Buffer(std::vector<int16_t>(100, 0));
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(b->Lock(150, 100, &p1, &n1, &p2, &n2, 0), kDsOk);
    EXPECT_EQ(n1, 50u);
    EXPECT_EQ(n2, 50u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 150);
    b->Unlock(p1, n1, p2, n2);
    EXPECT_EQ(b->Lock(200, 4, &p1, &n1, &p2, &n2, 0), kDsErrInvalidParam);
    ASSERT_EQ(b->Lock(10, 100, &p1, &n1, &p2, &n2, 0), kDsOk);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(p2, nullptr) << "no wrap, no second region";
    EXPECT_EQ(n2, 0u);
    b->Unlock(p1, n1, p2, n2);
    EXPECT_EQ(b->Lock(0, 4, nullptr, &n1, &p2, &n2, 0), kDsErrInvalidParam);
    EXPECT_EQ(b->Lock(0, 4, &p1, nullptr, &p2, &n2, 0), kDsErrInvalidParam);
    EXPECT_EQ(b->SetCurrentPosition(200), kDsErrInvalidParam) << "the end is no position";
    EXPECT_EQ(b->SetCurrentPosition(198), kDsOk);
    b->Release();
}

TEST_F(Mixer, OnlyConsistentPcmFormatsMakeBuffers) {
    struct Case {
        const char* what;
        WaveFormatEx format;
        uint32_t bytes;
        bool ok;
    };
    WaveFormatEx badAlign = Pcm(22050, 2, 16);
    badAlign.nBlockAlign = 2;
    WaveFormatEx badRate = Pcm(22050, 1, 16);
    badRate.nAvgBytesPerSec = 22050;
    WaveFormatEx adpcm = Pcm(22050, 1, 16);
    adpcm.wFormatTag = 0x11;
    const Case cases[] = {
        {"16-bit stereo", Pcm(44100, 2, 16), 4, true},
        {"8-bit mono", Pcm(8000, 1, 8), 4, true},
        {"lowest rate", Pcm(100, 1, 16), 4, true},
        {"highest rate", Pcm(200000, 1, 16), 4, true},
        {"rate too low", Pcm(99, 1, 16), 4, false},
        {"rate too high", Pcm(200001, 1, 16), 4, false},
        {"three channels", Pcm(22050, 3, 16), 6, false},
        {"24 bits", Pcm(22050, 1, 24), 6, false},
        {"block align disagrees", badAlign, 4, false},
        {"byte rate disagrees", badRate, 4, false},
        {"not PCM", adpcm, 4, false},
        {"too short", Pcm(22050, 1, 16), 3, false},
        {"too long", Pcm(22050, 1, 16), 0x10000000, false},
    };
    for (const Case& c : cases) {
        BufferDesc d;
        d.dwFlags = 0x181E0;
        d.dwBufferBytes = c.bytes;
        d.lpwfxFormat = &c.format;
        SoundBuffer* b = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(d, &b) == kDsOk, c.ok) << c.what;
        if (b) b->Release();
    }
}

TEST_F(Mixer, InjectedLossesAreBoundedAndThenEnd) {
    SoundBuffer* b = Buffer({1, 2});
    output.lostAnswers = 2;
    uint32_t status = 0;
    b->GetStatus(&status);
    EXPECT_TRUE(status & kDsbstatusBufferLost);
    EXPECT_EQ(b->Play(0, 0, 0), kDsErrBufferLost);
    EXPECT_EQ(b->Restore(), kDsErrBufferLost);
    EXPECT_EQ(b->Restore(), kDsOk);
    b->GetStatus(&status);
    EXPECT_FALSE(status & kDsbstatusBufferLost);
    EXPECT_EQ(b->Play(0, 0, 0), kDsOk);
    b->Release();
}

// The real output on SDL's dummy driver: closed, it is open again at the next
// try, as often as the program opens it, and a second device is refused
// while one is open.
TEST(MixerDevice, TheRealOutputOpensAgainAfterEachClose) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        AudioDevice* device = nullptr;
        ASSERT_EQ(DirectSoundCreate(&device), kDsOk);
        EXPECT_TRUE(DeviceOpen());
        AudioDevice* second = nullptr;
        EXPECT_NE(DirectSoundCreate(&second), kDsOk);
        EXPECT_EQ(second, nullptr);
        // Its buffers lock and play, never lost.
        const WaveFormatEx f = Pcm(44100, 2, 16);
        BufferDesc d;
        d.dwBufferBytes = 4410 * 4;
        d.lpwfxFormat = &f;
        SoundBuffer* b = nullptr;
        ASSERT_EQ(device->CreateSoundBuffer(d, &b), kDsOk);
        void *p1, *p2;
        uint32_t n1, n2;
        EXPECT_EQ(b->Lock(0, d.dwBufferBytes, &p1, &n1, &p2, &n2, 0), kDsOk);
        b->Unlock(p1, n1, p2, n2);
        EXPECT_EQ(b->Play(0, 0, kDsbplayLooping), kDsOk);
        uint32_t status = 0;
        b->GetStatus(&status);
        EXPECT_EQ(status & kDsbstatusBufferLost, 0u);
        b->Release();
        device->Release();
        EXPECT_FALSE(DeviceOpen());
    }
}

TEST(MixerDevice, AFailedOutputOpensNothing) {
    NullAudio output;
    output.failDevice = true;
    AudioDevice* device = reinterpret_cast<AudioDevice*>(1);
    EXPECT_NE(DirectSoundCreate(&device), kDsOk);
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(DeviceOpen());
}

}  // namespace
