// Every decoder on a generated file, checked for length and for the tone it
// was made from; the MP3 header parse; damaged headers as a table.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/codec/acm.h"
#include "host/codec/ffmpeg_api.h"
#include "host/codec/ffmpeg_log.h"
#include "host/system/system.h"
#include "host/text/sj_literal.h"
#include "sound/acm.h"
#include "sound/ogg_vorbis.h"
#include "sound/riff_wave.h"
#include "sound/sound_buffer.h"
#include "support/sound_stage.h"
#include "support/sound_writer.h"

namespace {

using namespace testsupport;

// The three numbers fit together: 22050 / 441 is 50 samples a period, and 100 at 44100 Hz, so one
// second holds exactly 441 whole periods. The measurement below relies on that, since a cut period
// would smear energy away from the tone's frequency.
constexpr int kRate = 22050;
constexpr double kFreq = 441;
constexpr double kAmp = 12000;

// What a decoded tone looks like in its first channel: its level, and the
// share of its energy that lies at the tone's frequency.
struct ToneCheck {
    // For a clean sine this is the amplitude over the square root of 2, so 12000 gives about 8485.
    double rms;
    // 1 for a pure sine over whole periods, near 0 for noise or a tone of another pitch. A level
    // alone would pass for noise of the right loudness, so the tests look at both.
    double purity;
};
// Correlates the first channel with a cosine and a sine at kFreq, which makes the result
// independent of phase. For amplitude A over N frames, a * a + b * b is (A * N / 2) squared and
// sum is A * A * N / 2, so the purity comes out as 1. Empty or silent input divides zero by zero;
// the NaN then fails the comparisons the callers make.
ToneCheck Measure(const std::vector<int16_t>& pcm, int channels, int rate) {
    double sum = 0, a = 0, b = 0;
    const size_t frames = pcm.size() / channels;
    for (size_t i = 0; i < frames; ++i) {
        const double s = pcm[i * channels];
        sum += s * s;
        a += s * std::cos(2 * M_PI * kFreq * i / rate);
        b += s * std::sin(2 * M_PI * kFreq * i / rate);
    }
    return {std::sqrt(sum / frames), 2 * (a * a + b * b) / frames / sum};
}

// Uses EXPECT and not ASSERT because ASSERT returns without a value, which a function with a
// result cannot do. A failed step is recorded and the rest still runs.
std::vector<int16_t> ConvertWave(const std::vector<uint8_t>& file) {
    RiffWave w;
    EXPECT_EQ(ReadRiffWave(file.data(), static_cast<uint32_t>(file.size()), &w), kRiffWaveOk);
    CAcm acm;
    EXPECT_EQ(acm.OpenAcm(w.Format(), w.samples, w.sampleBytes), 0);
    // GetConvertedSize is asked before the conversion and may be more than what comes out;
    // GetConvertedBytes, asked afterwards, gives the true length that the buffer is cut to.
    std::vector<uint8_t> out(acm.GetConvertedSize());
    EXPECT_EQ(acm.ConvertAll(out.data()), 0);
    out.resize(acm.GetConvertedBytes());
    return Samples(out.data(), out.size() / 2);
}

TEST(WaveCodecs, EachDecodesToTheToneItWasMadeFromAtItsLength) {
    struct Case {
        const char* what;
        uint16_t tag;
        int channels;
        // A fraction of kAmp, not of the RMS, with 5 added for rounding: 0.001 allows 17 either
        // way, 0.02 allows 245 and 0.05 allows 605.
        double tolerance;  // of the level
    } cases[] = {
        {"PCM", 1, 2, 0.001},        {"IMA ADPCM mono", 0x11, 1, 0.05}, {"IMA ADPCM stereo", 0x11, 2, 0.05},
        {"MS ADPCM", 2, 1, 0.05},    {"A-law", 6, 1, 0.02},             {"mu-law", 7, 2, 0.02},
    };
    const int frames = kRate;  // one second
    for (const Case& c : cases) {
        const std::vector<int16_t> tone = Tone(frames, c.channels, kRate, kFreq, kAmp);
        // Plain PCM has its own writer; the other tags are encoded first, so their cases measure
        // the loss of encoding and decoding together.
        const std::vector<uint8_t> file = c.tag == 1 ? PcmWave(tone, kRate, c.channels) : CodecWave(c.tag, tone, kRate, c.channels);
        const std::vector<int16_t> pcm = ConvertWave(file);
        const size_t got = pcm.size() / c.channels;
        // Lengths are in sample frames and need not be exact: block codecs may pad the last block.
        // For 22050 frames the range is 21829 to 24098.
        EXPECT_GE(got, static_cast<size_t>(frames) * 99 / 100) << c.what;
        EXPECT_LE(got, static_cast<size_t>(frames) + 2048) << c.what;
        const ToneCheck m = Measure(pcm, c.channels, kRate);
        EXPECT_NEAR(m.rms, kAmp / std::sqrt(2.0), kAmp * c.tolerance + 5) << c.what;
        EXPECT_GT(m.purity, 0.95) << c.what;
        // PCM passes through no codec, so here every sample has to match, which also fixes the
        // exact length.
        if (c.tag == 1) {
            EXPECT_EQ(pcm, tone);
        }
        // A-law and mu-law code each sample by itself, so single samples can be compared, unlike
        // ADPCM, where each one builds on those before. Between about 8000 and 16000 their steps
        // are 512 wide, so rounding to the nearest is off by at most 256, under the 400 allowed.
        // In the stereo mu-law case the even indices all fall in the left channel.
        if (c.tag == 6 || c.tag == 7) {
            for (int i : {0, 100, 1000, 20000}) EXPECT_NEAR(pcm[i], tone[i], 400) << c.what << " sample " << i;
        }
    }
}

TEST(WaveCodecs, AConverterLoadsFfmpegForTheNextSoundTooAndPcmNeedsNone) {
    const std::vector<int16_t> tone = Tone(kRate / 10, 1, kRate, kFreq, kAmp);
    // PCM and IMA ADPCM take the same path, so the only thing that decides whether the libraries
    // load is the format tag.
    for (uint16_t tag : {uint16_t{1}, uint16_t{0x11}}) {
        SCOPED_TRACE(tag);
        const std::vector<uint8_t> file = tag == 1 ? PcmWave(tone, kRate, 1) : CodecWave(tag, tone, kRate, 1);
        RiffWave w;
        ASSERT_EQ(ReadRiffWave(file.data(), static_cast<uint32_t>(file.size()), &w), kRiffWaveOk);
        // Works only when nothing holds the libraries, which the inner scope below guarantees for
        // the second round by destroying its converter first.
        host::UnloadIdleFfmpeg();
        ASSERT_FALSE(host::FfmpegLoaded());
        {
            CAcm acm;
            ASSERT_EQ(acm.OpenAcm(w.Format(), w.samples, w.sampleBytes), 0);
            // Checked right after opening, before a byte is converted: opening is what loads the
            // libraries.
            EXPECT_EQ(host::FfmpegLoaded(), tag != 1);
            std::vector<uint8_t> out(acm.GetConvertedSize());
            EXPECT_EQ(acm.ConvertAll(out.data()), 0);
            EXPECT_GT(acm.GetConvertedBytes(), 0u);
        }
        // The converter is gone by now, so this tells that closing a sound does not unload what it
        // loaded.
        EXPECT_EQ(host::FfmpegLoaded(), tag != 1) << "the libraries stay for the next sound";
    }
}

// A sound needs only the decoders: the movie's demuxer and scaler (and the
// libraries they pull in) wait for a movie, which finds every function there
// even after a sound loaded the rest, and its end unloads them all.
TEST(WaveCodecs, ASoundLoadsTheDecodersAndAMovieTheRest) {
    const std::vector<int16_t> tone = Tone(kRate / 10, 1, kRate, kFreq, kAmp);
    const std::vector<uint8_t> file = CodecWave(0x11, tone, kRate, 1);
    RiffWave w;
    ASSERT_EQ(ReadRiffWave(file.data(), static_cast<uint32_t>(file.size()), &w), kRiffWaveOk);
    host::UnloadIdleFfmpeg();
    ASSERT_FALSE(host::FfmpegLoaded());
    {
        // The scope ends the sound before the movie starts, so the movie's end further down finds
        // no other holder.
        CAcm acm;
        ASSERT_EQ(acm.OpenAcm(w.Format(), w.samples, w.sampleBytes), 0);
        // Ffmpeg() gives the current table of functions without taking a hold on it, unlike
        // AcquireFfmpeg(), which has to be paired with ReleaseFfmpeg().
        const host::FfmpegApi* api = host::Ffmpeg();
        ASSERT_NE(api, nullptr);
        EXPECT_NE(api->avcodec_send_packet, nullptr);
        EXPECT_NE(api->swr_convert, nullptr);
        // A function whose library is not loaded is null in the table, which is how these tests
        // tell the decoders from the movie's part.
        EXPECT_EQ(api->avformat_open_input, nullptr);
        EXPECT_EQ(api->sws_scale, nullptr);
        std::vector<uint8_t> out(acm.GetConvertedSize());
        EXPECT_EQ(acm.ConvertAll(out.data()), 0);
    }
    // The precondition of the next step: the movie has to add its libraries to a table that is
    // already partly filled.
    ASSERT_TRUE(host::FfmpegLoaded());
    const host::FfmpegApi* movie = host::AcquireFfmpeg();
    ASSERT_NE(movie, nullptr);
    EXPECT_NE(movie->avformat_open_input, nullptr);
    // Functions of the demuxer, the scaler and the decoders are all checked, because a load that
    // stopped at finding the decoders there would leave the first two null.
    EXPECT_NE(movie->av_read_frame, nullptr);
    EXPECT_NE(movie->sws_scale, nullptr);
    EXPECT_NE(movie->avcodec_send_packet, nullptr);
    host::ReleaseFfmpeg(true);
    EXPECT_FALSE(host::FfmpegLoaded());
    // And the next sound has them again.
    CAcm again;
    // Uses the same parsed wave again after everything was unloaded, so the converter must load
    // the decoders anew and not count on an earlier load.
    ASSERT_EQ(again.OpenAcm(w.Format(), w.samples, w.sampleBytes), 0);
    ASSERT_NE(host::Ffmpeg(), nullptr);
    EXPECT_EQ(host::Ffmpeg()->avformat_open_input, nullptr);
    std::vector<uint8_t> out(again.GetConvertedSize());
    EXPECT_EQ(again.ConvertAll(out.data()), 0);
    EXPECT_GT(again.GetConvertedBytes(), 0u);
}

// Converts all of an opened IMA ADPCM tone and checks that it is the tone.
void ExpectConvertsTone(CAcm& acm, size_t frames) {
    // Shared by the tests that open the converter themselves and by ExpectToneConverts. An ASSERT
    // in here leaves only this helper; the calling test goes on with the failure recorded.
    std::vector<uint8_t> out(acm.GetConvertedSize());
    ASSERT_EQ(acm.ConvertAll(out.data()), 0);
    std::vector<int16_t> pcm(acm.GetConvertedBytes() / 2);
    // Copied as bytes into a vector of samples, so that the byte buffer is never read through an
    // int16_t pointer.
    std::memcpy(pcm.data(), out.data(), pcm.size() * 2);
    // Must come before the measurement: it keeps a short or empty result from being judged by its
    // tone. One second needs at least 21829 samples.
    ASSERT_GE(pcm.size(), frames * 99 / 100);
    const ToneCheck m = Measure(pcm, 1, kRate);
    EXPECT_NEAR(m.rms, kAmp / std::sqrt(2.0), kAmp * 0.05 + 5);
    EXPECT_GT(m.purity, 0.95);
}

// A movie that ends while a sound is being converted takes its own two
// libraries with it; the sound goes on to its tone, and the next movie and
// the sound's own end find everything as before.
TEST(WaveCodecs, AMoviesEndWhileASoundConvertsUnloadsOnlyWhatTheMovieAdded) {
    const std::vector<int16_t> tone = Tone(kRate, 1, kRate, kFreq, kAmp);
    const std::vector<uint8_t> file = CodecWave(0x11, tone, kRate, 1);
    RiffWave w;
    ASSERT_EQ(ReadRiffWave(file.data(), static_cast<uint32_t>(file.size()), &w), kRiffWaveOk);
    host::UnloadIdleFfmpeg();
    ASSERT_FALSE(host::FfmpegLoaded());
    // Twice, so that the second movie starts from the state the first one's end left behind and
    // not from a fresh load.
    for (int movie = 0; movie < 2; ++movie) {
        SCOPED_TRACE(movie);
        // Opened before the movie acquires the libraries and still open when it releases them;
        // that overlap is the case under test.
        CAcm acm;
        ASSERT_EQ(acm.OpenAcm(w.Format(), w.samples, w.sampleBytes), 0);
        const host::FfmpegApi* api = host::AcquireFfmpeg();
        ASSERT_NE(api, nullptr);
        ASSERT_NE(api->avformat_open_input, nullptr);
        host::ReleaseFfmpeg(true);
        ASSERT_TRUE(host::FfmpegLoaded()) << "the sound still holds the decoders";
        // Asked for again after the release, so that the checks look at the table as it stands
        // now.
        api = host::Ffmpeg();
        EXPECT_EQ(api->avformat_open_input, nullptr);
        EXPECT_EQ(api->sws_scale, nullptr);
        EXPECT_NE(api->avcodec_send_packet, nullptr);
        EXPECT_NE(api->swr_convert, nullptr);
        // The decoder was opened before the movie came and went. Converting only now shows that
        // its libraries were not pulled out from under it.
        ExpectConvertsTone(acm, tone.size());
    }
    EXPECT_TRUE(host::FfmpegLoaded()) << "the decoders stay for the next sound";
    // The last converter died with the loop's last round, so this movie is the only holder and its
    // release can unload everything.
    const host::FfmpegApi* api = host::AcquireFfmpeg();
    ASSERT_NE(api, nullptr);
    EXPECT_NE(api->avformat_open_input, nullptr);
    host::ReleaseFfmpeg(true);
    EXPECT_FALSE(host::FfmpegLoaded()) << "a movie's end with nothing else holding unloads them all";
}

// Converts a whole IMA ADPCM tone and checks that it is the tone.
void ExpectToneConverts(const RiffWave& w, size_t frames) {
    // Opens a converter of its own each time, so a call also tests that a new sound can start in
    // the current state of the libraries.
    CAcm acm;
    ASSERT_EQ(acm.OpenAcm(w.Format(), w.samples, w.sampleBytes), 0);
    ExpectConvertsTone(acm, frames);
}

// Decoders loaded ahead (a game whose archives hold compressed sounds) are
// the first sound's as if it had loaded them, only they; a movie's end
// leaves them for the sounds, and a movie's own prefetch asked meanwhile is
// still carried out. Unloading when idle forgets the wish: the next movie's
// end takes them all.
TEST(WaveCodecs, DecodersLoadedAheadServeTheSoundsAndOutlastAMovie) {
    const std::vector<int16_t> tone = Tone(kRate, 1, kRate, kFreq, kAmp);
    const std::vector<uint8_t> file = CodecWave(0x11, tone, kRate, 1);
    RiffWave w;
    ASSERT_EQ(ReadRiffWave(file.data(), static_cast<uint32_t>(file.size()), &w), kRiffWaveOk);
    host::UnloadIdleFfmpeg();
    ASSERT_FALSE(host::FfmpegLoaded());
    // The load runs in the background, so nothing about the libraries may be checked before the
    // wait on the next line has returned.
    host::PrefetchSoundDecoders();
    host::WaitForFfmpegPrefetch();
    ASSERT_TRUE(host::FfmpegLoaded()) << "loaded without a sound";
    const host::FfmpegApi* api = host::Ffmpeg();
    EXPECT_NE(api->avcodec_send_packet, nullptr);
    EXPECT_NE(api->swr_convert, nullptr);
    EXPECT_EQ(api->avformat_open_input, nullptr) << "only the decoders";
    // Reports the movie's prefetch only: it stays false here though the decoders have been loaded
    // ahead.
    EXPECT_FALSE(host::FfmpegPrefetched());
    ExpectToneConverts(w, tone.size());
    EXPECT_TRUE(host::FfmpegLoaded());

    for (int movie = 0; movie < 2; ++movie) {
        SCOPED_TRACE(movie);
        const host::FfmpegApi* all = host::AcquireFfmpeg();
        ASSERT_NE(all, nullptr);
        EXPECT_NE(all->avformat_open_input, nullptr);
        // No sound is open at this point. Without the earlier PrefetchSoundDecoders() this release
        // would unload everything, as the last lines of this test show.
        host::ReleaseFfmpeg(true);
        ASSERT_TRUE(host::FfmpegLoaded()) << "kept for the sounds";
        EXPECT_EQ(host::Ffmpeg()->avformat_open_input, nullptr);
        ExpectToneConverts(w, tone.size());
    }

    // Drops both the libraries and the wish to keep them, so the next part starts from nothing.
    host::UnloadIdleFfmpeg();
    ASSERT_FALSE(host::FfmpegLoaded());
    host::PrefetchSoundDecoders();
    // Asked for without a wait in between, so the second request can arrive while the first is
    // still running; it must neither be lost nor replace the first.
    host::PrefetchMovieLibraries();
    host::WaitForFfmpegPrefetch();
    EXPECT_TRUE(host::FfmpegLoaded());
    EXPECT_TRUE(host::FfmpegPrefetched()) << "the movie's prefetch followed the decoders'";

    host::UnloadIdleFfmpeg();
    // The same acquire and release as in the loop above, now with the opposite outcome, because
    // the unload before it cleared the wish.
    ASSERT_NE(host::AcquireFfmpeg(), nullptr);
    host::ReleaseFfmpeg(true);
    EXPECT_FALSE(host::FfmpegLoaded()) << "nothing asked to keep them any more";
}

// A sound that comes while its decoders are still being loaded ahead loads
// them with the prefetch, and the prefetch's own hands them over or lets go.
TEST(WaveCodecs, ASoundDuringTheDecodersPrefetchConvertsWhole) {
    const std::vector<int16_t> tone = Tone(kRate, 1, kRate, kFreq, kAmp);
    const std::vector<uint8_t> file = CodecWave(0x11, tone, kRate, 1);
    RiffWave w;
    ASSERT_EQ(ReadRiffWave(file.data(), static_cast<uint32_t>(file.size()), &w), kRiffWaveOk);
    // Who gets to load first depends on timing, so several rounds are run. The odd ones add the
    // movie's prefetch as a third party.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        host::UnloadIdleFfmpeg();
        host::PrefetchSoundDecoders();
        if (round % 2) host::PrefetchMovieLibraries();
        // Deliberately before the wait: the converter opens while the prefetch may still be at
        // work.
        ExpectToneConverts(w, tone.size());
        host::WaitForFfmpegPrefetch();
        ASSERT_TRUE(host::FfmpegLoaded());
        // Holds in the odd rounds too: a finished movie prefetch does not put the demuxer's
        // functions into the table, only an acquire does.
        EXPECT_EQ(host::Ffmpeg()->avformat_open_input, nullptr);
        // Once more after the wait, to show that the prefetch's end did not take away what the
        // sounds use.
        ExpectToneConverts(w, tone.size());
    }
    host::UnloadIdleFfmpeg();
    EXPECT_FALSE(host::FfmpegLoaded());
}

// The same tone is written with and without tags and has to pass the same limits both times. Tag
// bytes decoded as audio would show as extra length or lower purity.
TEST(Mp3, DecodesWithoutTheTagsBytesToTheTone) {
    const int frames = 2 * 44100;
    const std::vector<int16_t> tone = Tone(frames, 2, 44100, kFreq, kAmp);
    for (bool tags : {false, true}) {
        const std::vector<uint8_t> file = Mp3File(tone, 44100, 2, 128, tags, tags);
        CAcm acm;
        ASSERT_EQ(acm.Open(file.data(), static_cast<uint32_t>(file.size())), 0);
        EXPECT_EQ(acm.GetPcmFormat()->nChannels, 2);
        EXPECT_EQ(acm.GetPcmFormat()->nSamplesPerSec, 44100u);
        std::vector<uint8_t> out(acm.GetConvertedSize());
        ASSERT_EQ(acm.ConvertAll(out.data()), 0);
        const std::vector<int16_t> pcm = Samples(out.data(), acm.GetConvertedBytes() / 2);
        // Stereo, so two samples make a frame. One MP3 frame holds 1152 of them, and the limits
        // for 88200 come to 85896 and 91656.
        const size_t got = pcm.size() / 2;
        // The first frame's header is left out; the encoder adds its delay.
        EXPECT_GE(got, static_cast<size_t>(frames) - 2 * 1152) << tags;
        EXPECT_LE(got, static_cast<size_t>(frames) + 3 * 1152) << tags;
        const ToneCheck m = Measure(pcm, 2, 44100);
        // Wider than for the wave codecs, 960 around 8485, since the encoder is lossy and its
        // delay puts some silence into the measured stretch.
        EXPECT_NEAR(m.rms, kAmp / std::sqrt(2.0), kAmp * 0.08) << tags;
        EXPECT_GT(m.purity, 0.9) << tags;
    }
}

TEST(Mp3, AStreamThatChangesChannelsAndRateMidwayDecodesAtTheFirstFramesFormat) {
    // Stereo frames, then mono ones, then mono at half the rate: a spliced or
    // damaged file. The output stays in the first frame's format throughout;
    // one bit rate keeps the length the header foretells at three seconds.
    const std::vector<int16_t> stereo = Tone(44100, 2, 44100, kFreq, kAmp);
    // All three parts last one second at the same pitch, so the output can be measured in the same
    // way wherever the format changes.
    const std::vector<int16_t> mono = Tone(44100, 1, 44100, kFreq, kAmp);
    const std::vector<int16_t> half = Tone(22050, 1, 22050, kFreq, kAmp);
    // The stereo part comes first, and the first frame sets the output format. The other files are
    // appended byte for byte, with no mark where they join.
    std::vector<uint8_t> file = Mp3File(stereo, 44100, 2, 128);
    for (const std::vector<uint8_t>& tail : {Mp3File(mono, 44100, 1, 128), Mp3File(half, 22050, 1, 128)})
        file.insert(file.end(), tail.begin(), tail.end());
    CAcm acm;
    ASSERT_EQ(acm.Open(file.data(), static_cast<uint32_t>(file.size())), 0);
    ASSERT_EQ(acm.GetPcmFormat()->nChannels, 2);
    std::vector<uint8_t> out(acm.GetConvertedSize());
    ASSERT_EQ(acm.ConvertAll(out.data()), 0);
    const std::vector<int16_t> pcm = Samples(out.data(), acm.GetConvertedBytes() / 2);
    // All three seconds come out as stereo at 44100 Hz, the tone in each part
    // (the mono parts spread over both channels at a lower level).
    ASSERT_GE(pcm.size() / 2, static_cast<size_t>(3 * 44100 - 6 * 1152));
    // Each part is measured from frame 4000 to 40000 of its second, away from the joins where the
    // decoder changes over. These 36000 frames are 360 whole periods, so the purity is not lowered
    // by a cut period.
    for (int part = 0; part < 3; ++part) {
        const std::vector<int16_t> second(pcm.begin() + (part * 44100 + 4000) * 2,
                                          pcm.begin() + (part * 44100 + 40000) * 2);
        const ToneCheck m = Measure(second, 2, 44100);
        // The limits are 4000 and 9600. The stereo part should lie near 8485; a mono part spread
        // at 1 / sqrt(2) of its level would lie near 6000. Silence and a doubled level both fall
        // outside.
        EXPECT_GT(m.rms, kAmp / 3) << "part " << part;
        EXPECT_LT(m.rms, kAmp * 0.8) << "part " << part;
        EXPECT_GT(m.purity, 0.9) << "part " << part;
    }
}

TEST(Mp3, TheHeaderParseFindsTheFormatAndRefusesWhatCannotBeOne) {
    // Pads a few header bytes with zeros to a length the parser accepts; 128 bytes are already too
    // few, as the table shows.
    auto file = [](std::vector<uint8_t> head, size_t size = 400) {
        head.resize(size, 0);
        return head;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        // 0 when the header parses; the other numbers tell the reasons for refusal apart.
        int result;
        // Cut down to whole bytes: 128 * 144000 / 44100 is 417.96 and gives 417. It is 0 for the
        // free format and for the bad bit-rate index, which still parse with result 0; the openers
        // turn those away later.
        uint32_t frameSize;
        // The bit rate in bytes, kbit/s times 125: 128 gives 16000.
        uint32_t avgBytes;
        // The tag's own 10-byte header plus the size it states, seven bits to a byte. Size bytes 0
        // and 10 make 10 + 10 = 20 bytes; 0x03 and 0x00 mean 3 * 128 = 384, so with the header 394
        // of the 400 bytes are tag.
        uint32_t tag = 0;  // ID3v2 bytes before the frame
    } cases[] = {
        {"128 kbit/s at 44100 Hz", file({0xFF, 0xFB, 0x90, 0x00}), 0, 417, 16000},
        {"320 kbit/s at 32000 Hz mono", file({0xFF, 0xFB, 0xE8, 0xC0}), 0, 1440, 40000},
        {"layer I, 448 kbit/s at 44100 Hz", file({0xFF, 0xFF, 0xE0, 0x00}), 0, 1462, 56000},
        {"free format", file({0xFF, 0xFB, 0x00, 0x00}), 0, 0, 0},
        {"bad bit rate", file({0xFF, 0xFB, 0xF0, 0x00}), 0, 0, 0},
        {"reserved sample rate", file({0xFF, 0xFB, 0x9C, 0x00}), 1, 0, 0},
        {"reserved layer", file({0xFF, 0xF9, 0x90, 0x00}), 1, 0, 0},
        {"128 bytes", file({0xFF, 0xFB, 0x90, 0x00}, 128), 5, 0, 0},
        {"an ID3v1 tag leaves 2 bytes", [] {
             // An ID3v1 tag is the last 128 bytes of a file and begins with "TAG". In 130 bytes it
             // starts at index 2, so just the two sync bytes remain as sound.
             std::vector<uint8_t> d(130, 0);
             d[0] = 0xFF, d[1] = 0xFB, d[2] = 'T', d[3] = 'A', d[4] = 'G';
             return d;
         }(), 5, 0, 0},
        {"an ID3v2 tag over everything", file({'I', 'D', '3', 3, 0, 0, 0, 0, 0x03, 0x00}), 6, 0, 0},
        {"an ID3v2 tag that leaves 128 bytes", file({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10}, 20 + 128), 6, 0, 0},
        {"an ID3v2 tag that leaves 129 bytes",
         file({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x00}, 20 + 129), 0,
         417, 16000, 20},
        {"no 0xFF", file({0xFE, 0xFB, 0x90, 0x00}), 7, 0, 0},
        {"MPEG-2 sync", file({0xFF, 0xF3, 0x90, 0x00}), 8, 0, 0},
    };
    for (const Case& c : cases) {
        Mp3Header h;
        EXPECT_EQ(ParseMp3Header(c.data.data(), static_cast<uint32_t>(c.data.size()), &h), c.result) << c.what;
        // After a refusal only the code is checked; nothing is expected of the header's fields.
        if (c.result == 0) {
            EXPECT_EQ(h.frameSize, c.frameSize) << c.what;
            EXPECT_EQ(h.format.wfx.nAvgBytesPerSec, c.avgBytes) << c.what;
            // Compares addresses, not contents: the source points into the caller's own bytes, so
            // these must outlive the header's use.
            EXPECT_EQ(h.source, c.data.data() + c.tag + 4) << c.what << ": after the tag and the first header";
            EXPECT_EQ(h.sourceLength, c.data.size() - c.tag - 4) << c.what;
        }
    }
    // The converter's MP3 format, beyond the rates.
    {
        // As the first case of the table, but with the top two bits of the last byte set, which
        // means a single channel.
        const std::vector<uint8_t> d = file({0xFF, 0xFB, 0x90, 0xC0});
        Mp3Header h;
        ASSERT_EQ(ParseMp3Header(d.data(), static_cast<uint32_t>(d.size()), &h), 0);
        const MpegLayer3WaveFormat& f = h.format;
        EXPECT_EQ(f.wfx.wFormatTag, 0x55);
        EXPECT_EQ(f.wfx.nChannels, 1);
        EXPECT_EQ(f.wfx.nSamplesPerSec, 44100u);
        EXPECT_EQ(f.wfx.nBlockAlign, 1);
        EXPECT_EQ(f.wfx.wBitsPerSample, 0);
        // The bytes that follow the general part of the format: wID 2, fdwFlags 4, then
        // nBlockSize, nFramesPerBlock and nCodecDelay with 2 each make 12.
        EXPECT_EQ(f.wfx.cbSize, 12);
        EXPECT_EQ(f.wID, 1);
        EXPECT_EQ(f.fdwFlags, 2u);
        EXPECT_EQ(f.nBlockSize, 417);
        EXPECT_EQ(f.nFramesPerBlock, 1);
        EXPECT_EQ(f.nCodecDelay, 1393);
    }
    // Every bit-rate index of the three layers at 48000 Hz (ISO/IEC 11172-3).
    const int kbps[3][14] = {
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    };
    for (int layer = 1; layer <= 3; ++layer) {
        // Index 0 is the free format and 15 is invalid, both covered by the table above, so only 1
        // to 14 have a rate to look up.
        for (int index = 1; index <= 14; ++index) {
            const uint8_t b1 = static_cast<uint8_t>(0xF9 | (4 - layer) << 1);
            // The bit-rate index sits in the upper four bits and sampling-rate index 1, 48000 Hz,
            // in bits 2 and 3: index 9 gives 0x94.
            const std::vector<uint8_t> d = file({0xFF, b1, static_cast<uint8_t>(index << 4 | 1 << 2), 0x00});
            Mp3Header h;
            ASSERT_EQ(ParseMp3Header(d.data(), static_cast<uint32_t>(d.size()), &h), 0);
            const int rate = kbps[layer - 1][index - 1];
            EXPECT_EQ(h.format.wfx.nAvgBytesPerSec, static_cast<uint32_t>(rate * 125)) << layer << " " << index;
            // At 48000 Hz the factor is exactly 3, so nothing is rounded: 128 kbit/s gives 384
            // bytes.
            EXPECT_EQ(h.frameSize, static_cast<uint32_t>(rate * 144000 / 48000)) << layer << " " << index;
        }
    }
    // The converters refuse a header without a frame size.
    const std::vector<uint8_t> free = file({0xFF, 0xFB, 0x00, 0x00});
    // The parser itself takes this header with result 0, so the refusal has to come from the
    // openers, which cannot cut a stream without knowing its frame size.
    CAcm acm;
    EXPECT_EQ(acm.Open(free.data(), static_cast<uint32_t>(free.size())), 1);
    CMp3 mp3;
    EXPECT_EQ(mp3.OpenStream(free.data(), static_cast<uint32_t>(free.size())), 1);
    EXPECT_EQ(mp3.OpenStream(nullptr, 400), 1);
    // A well-formed wave file with an empty data chunk: its format is fine, but there is nothing
    // to fill the ring with.
    const std::vector<uint8_t> empty = WaveFile(PcmFormat(22050, 1, 16), {});
    EXPECT_EQ(mp3.OpenStream(empty.data(), static_cast<uint32_t>(empty.size())), 1) << "no samples to stream";
    // One object took all the failed attempts, and none of them may leave it half open.
    EXPECT_EQ(mp3.IsOpen(), 0);
}

// The stream converts ahead into a ring of 32 chunks: ten frames of MP3, one
// block of ADPCM, whole sample frames up to 8 KiB of PCM, A-law and µ-law.
TEST(Mp3Stream, TheRingHoldsThirtyTwoChunksOfTheSourcesKind) {
    const std::vector<int16_t> tone = Tone(3 * 22050, 1, 22050, kFreq, kAmp);
    const std::vector<uint8_t> mp3File = Mp3File(Tone(3 * 44100, 2, 44100, kFreq, kAmp), 44100, 2, 128);
    const std::vector<uint8_t> ima = CodecWave(0x11, tone, 22050, 1);
    // The RIFF header takes 12 bytes and the chunk's own header 8, so the format starts at 20 and
    // nBlockAlign, 12 bytes into it, at 32, low byte first.
    const uint32_t imaBlock = ima[32] | ima[33] << 8;  // the fmt chunk's nBlockAlign
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        // Equal where the chunk's size follows exactly from the format. An IMA block opens with 4
        // bytes that hold its first sample, then packs two samples into each byte: a block of 512
        // would give 2 * 508 + 1 = 1017 samples, or 2034 bytes. A-law and mu-law turn each byte
        // into two, hence twice the 8 KiB.
        uint32_t low, high;  // the ring's bytes
    } cases[] = {
        // The converter's size for a chunk is an upper bound: a frame more.
        {"MP3", mp3File, 32 * 10 * 1152 * 4, 32 * 11 * 1152 * 4},
        {"IMA ADPCM", ima, 32 * (2 * (imaBlock - 4) + 1) * 2, 32 * (2 * (imaBlock - 4) + 1) * 2},
        {"PCM", PcmWave(tone, 22050, 1), 32 * 8192, 32 * 8192},
        {"A-law", CodecWave(6, tone, 22050, 1), 32 * 8192 * 2, 32 * 8192 * 2},
        {"µ-law", CodecWave(7, tone, 22050, 1), 32 * 8192 * 2, 32 * 8192 * 2},
    };
    for (const Case& c : cases) {
        CMp3 mp3;
        // ASSERT, since a stream that did not open has no ring worth measuring.
        ASSERT_EQ(mp3.OpenStream(c.file.data(), static_cast<uint32_t>(c.file.size())), 0) << c.what;
        EXPECT_GE(mp3.GetRingCapacity(), c.low) << c.what;
        EXPECT_LE(mp3.GetRingCapacity(), c.high) << c.what;
    }
    // A PCM format that claims no bytes per sample frame has no chunk.
    std::vector<uint8_t> format = PcmFormat(22050, 1, 16);
    // Bytes 12 and 13 are nBlockAlign. Chunks are made of whole sample frames, so a frame of zero
    // bytes must be refused at opening.
    format[12] = format[13] = 0;
    const std::vector<uint8_t> zero = WaveFile(format, std::vector<uint8_t>(4000, 0));
    CMp3 mp3;
    EXPECT_EQ(mp3.OpenStream(zero.data(), static_cast<uint32_t>(zero.size())), 1);
}

TEST(Ogg, DecodesToTheToneAtItsExactLength) {
    // An odd count that is no round block size, so a length rounded to blocks would show: 22173
    // frames of 4 bytes are 88692 bytes.
    const int frames = kRate + 123;
    const std::vector<int16_t> tone = Tone(frames, 2, kRate, kFreq, kAmp);
    const std::vector<uint8_t> file = OggFile(tone, kRate, 2);
    COggVorbis ogg;
    ASSERT_EQ(ogg.Open(file.data(), static_cast<uint32_t>(file.size())), 0);
    EXPECT_EQ(ogg.GetPcmSize(), static_cast<uint32_t>(frames) * 4);
    EXPECT_EQ(ogg.GetFormat()->nSamplesPerSec, static_cast<uint32_t>(kRate));
    std::vector<uint8_t> out(ogg.GetPcmSize());
    // The last argument 0 means no looping. The buffer has exactly the sound's size, and the call
    // still reports 1 and not yet the end.
    EXPECT_EQ(ogg.ReadPcm(out.data(), static_cast<uint32_t>(out.size()), 0), 1);
    const ToneCheck m = Measure(Samples(out.data(), out.size() / 2), 2, kRate);
    EXPECT_NEAR(m.rms, kAmp / std::sqrt(2.0), kAmp * 0.1);
    EXPECT_GT(m.purity, 0.95);
    // Past the end a block is silence.
    std::vector<uint8_t> more(1000, 0xEE);
    // 99 is the answer once the sound has ended. The buffer was filled with 0xEE beforehand, so
    // the zeros can only have been written by this call.
    EXPECT_EQ(ogg.ReadPcm(more.data(), 1000, 0), 99);
    EXPECT_EQ(more, std::vector<uint8_t>(1000, 0));
}

TEST(Ogg, BlocksContinueSeamlesslyAndALoopShorterThanABlockRepeats) {
    // Mono at 16 bits, so the whole sound is 2000 bytes, the unit of all offsets below.
    const int frames = 1000;
    const std::vector<uint8_t> file = OggFile(Tone(frames, 1, kRate, kFreq, kAmp), kRate, 1);
    COggVorbis whole, blocks;
    ASSERT_EQ(whole.Open(file.data(), static_cast<uint32_t>(file.size())), 0);
    ASSERT_EQ(blocks.OpenStream(file.data(), static_cast<uint32_t>(file.size())), 0);
    std::vector<uint8_t> a(frames * 2), b(frames * 2);
    whole.ReadPcm(a.data(), frames * 2, 0);
    // 333 is odd, so blocks end in the middle of a sample and the next one must go on with its
    // other byte. Six full blocks leave a last one of 2 bytes.
    for (uint32_t at = 0; at < b.size(); at += 333) blocks.ReadPcm(b.data() + at, std::min<uint32_t>(333, b.size() - at), 0);
    EXPECT_EQ(a, b) << "the carry keeps what one block did not take";
    // Three and a half repetitions in one block.
    std::vector<uint8_t> looped(frames * 7);
    // Starts with the sound already read to its end, so looping has to go back to the beginning by
    // itself, and several times within one call of 7000 bytes.
    EXPECT_EQ(blocks.ReadPcm(looped.data(), static_cast<uint32_t>(looped.size()), 1), 1);
    EXPECT_EQ(std::memcmp(looped.data() + frames * 2, a.data(), frames * 2), 0);
    EXPECT_EQ(std::memcmp(looped.data() + frames * 4, a.data(), frames * 2), 0);
    // The carry holds bytes decoded but not yet handed out. Moving the decoder alone would leave
    // them in front of the new position's samples, so both steps are needed.
    blocks.FlushCarry();
    blocks.Seek(0);
    std::vector<uint8_t> again(200);
    blocks.ReadPcm(again.data(), 200, 0);
    EXPECT_EQ(std::memcmp(again.data(), a.data(), 200), 0) << "after a flush and a seek to 0";
}

// The bytes the Vorbis library's own 16-bit reader makes of a file.
std::vector<uint8_t> LibraryPcm(const std::vector<uint8_t>& file, int* links) {
    // Makes the Vorbis library read from memory through callbacks. It only points at the file's
    // bytes, so they must live until ov_clear().
    struct Source {
        const std::vector<uint8_t>* file;
        size_t at = 0;
    } source{&file};
    // The empty braces leave close_func null: the library then closes nothing, as the bytes belong
    // to the caller.
    ov_callbacks cb{};
    cb.read_func = [](void* dst, size_t size, size_t count, void* p) -> size_t {
        auto* s = static_cast<Source*>(p);
        // Counts whole items as fread does, not bytes, and returns 0 at the end of the data.
        const size_t n = std::min(size * count, s->file->size() - s->at) / size;
        std::memcpy(dst, s->file->data() + s->at, n * size);
        s->at += n * size;
        return n;
    };
    // Refuses positions outside the file with -1 and leaves the old one. Seeking is needed for
    // more than comfort: without it the library cannot count the links of a chained stream.
    cb.seek_func = [](void* p, ogg_int64_t offset, int whence) -> int {
        auto* s = static_cast<Source*>(p);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(s->at) : static_cast<int64_t>(s->file->size());
        if (base + offset < 0 || base + offset > static_cast<int64_t>(s->file->size())) return -1;
        s->at = static_cast<size_t>(base + offset);
        return 0;
    };
    cb.tell_func = [](void* p) -> long { return static_cast<long>(static_cast<Source*>(p)->at); };
    OggVorbis_File vf;
    std::vector<uint8_t> pcm;
    // A failed open gives an empty result and leaves links alone; the caller checks for empty
    // first.
    if (ov_open_callbacks(&source, &vf, nullptr, 0, cb) != 0) return pcm;
    *links = static_cast<int>(ov_streams(&vf));
    char work[4096];
    int section = 0;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. 0 ends the loop; a
    // negative value marks a gap or damage in the stream, which is skipped. Links are joined byte
    // after byte even if their channel counts differ.
    for (long got; (got = ov_read(&vf, work, sizeof work, 0, 2, 1, &section)) != 0;)
        if (got > 0) pcm.insert(pcm.end(), work, work + got);
    ov_clear(&vf);
    return pcm;
}

// Mono, stereo of an odd length, a sound louder than full scale (clipped),
// and a chained stream whose second link has two channels where the first
// had one: read whole and in odd-sized blocks, every byte is the library's.
TEST(Ogg, ReadsTheBytesTheLibrarysSixteenBitReaderMakes) {
    // Each channel gets its own pitch, 110 Hz apart, so swapped or mixed channels change the
    // bytes. The square form stays at plus or minus amp, which at 1.6 drives long runs into the
    // clipping limits.
    const auto floats = [](int frames, int channels, double amp, bool square) {
        std::vector<float> out(static_cast<size_t>(frames) * channels);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                const double s = std::sin(2 * M_PI * (kFreq + 110 * c) * i / kRate);
                out[static_cast<size_t>(i) * channels + c] = static_cast<float>(amp * (square ? (s < 0 ? -1 : 1) : s));
            }
        return out;
    };
    std::vector<uint8_t> chained = OggFileOfFloats(floats(kRate / 3, 1, 0.5, false), kRate, 1, 11);
    const std::vector<uint8_t> second = OggFileOfFloats(floats(kRate / 2 + 7, 2, 0.4, false), kRate, 2, 12);
    // Two complete Ogg files one after the other are a valid chained stream, so no rewriting is
    // needed.
    chained.insert(chained.end(), second.begin(), second.end());
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int links;
        // Whether the library's output must reach both limits; it guards the test data, so that
        // the loud case really does clip.
        bool clips;
    } cases[] = {
        {"mono", OggFileOfFloats(floats(kRate, 1, 0.5, false), kRate, 1, 1), 1, false},
        {"stereo, odd length", OggFileOfFloats(floats(kRate + 5, 2, 0.7, false), kRate, 2, 2), 1, false},
        {"louder than full scale", OggFileOfFloats(floats(kRate / 2 + 3, 2, 1.6, true), kRate, 2, 3), 1, true},
        {"chained, mono then stereo", chained, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int links = 0;
        const std::vector<uint8_t> want = LibraryPcm(c.file, &links);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(links, c.links);
        const std::vector<int16_t> wantSamples = Samples(want.data(), want.size() / 2);
        // More than 10 samples at each end are asked for, so one stray peak does not count as
        // clipping.
        const bool clipped = std::count(wantSamples.begin(), wantSamples.end(), int16_t{32767}) > 10 &&
                             std::count(wantSamples.begin(), wantSamples.end(), int16_t{-32768}) > 10;
        ASSERT_EQ(clipped, c.clips);
        // The first size takes the whole sound in one call with room to spare; 3001 is odd and
        // cuts samples and stereo frames apart at the block borders.
        for (uint32_t block : {static_cast<uint32_t>(want.size() + 5000), 3001u}) {
            SCOPED_TRACE(block);
            COggVorbis ogg;
            ASSERT_EQ(ogg.Open(c.file.data(), static_cast<uint32_t>(c.file.size())), 0);
            std::vector<uint8_t> got;
            std::vector<uint8_t> part(block);
            // The limit keeps a decoder that never reports its end from hanging the test. Even
            // with blocks of 3001 bytes, 1000 calls hold about 3 MB, far more than the longest
            // case.
            for (int n = 0; n < 1000; ++n) {
                const int r = ogg.ReadPcm(part.data(), block, 0);
                // The whole block is appended even when the sound ended inside it, because the
                // rest has to be silence and is checked below.
                got.insert(got.end(), part.begin(), part.end());
                if (r == 99) break;
            }
            // Must hold before the comparison, which reads as many bytes of got as want has.
            ASSERT_GE(got.size(), want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "the samples differ";
            EXPECT_TRUE(std::all_of(got.begin() + static_cast<ptrdiff_t>(want.size()), got.end(),
                                    [](uint8_t b) { return b == 0; }))
                << "and after them silence";
        }
    }
}

TEST(Ogg, ShortOrBrokenDataIsRefused) {
    const uint8_t three[3] = {'O', 'g', 'g'};
    std::vector<uint8_t> broken = {'O', 'g', 'g', 'S'};
    // Starts like an Ogg page and is long enough for one, so it gets past a look at the first
    // bytes and fails only in the decoder.
    broken.resize(300, 0x5A);
    COggVorbis ogg;
    EXPECT_EQ(ogg.Open(nullptr, 10), 1);
    EXPECT_EQ(ogg.Open(three, 3), 2);
    EXPECT_EQ(ogg.OpenStream(three, 3), 2);
    // The same damage has different codes: 3 when opened whole, 1 as a stream. Both are pinned, so
    // they are not to be unified by chance.
    EXPECT_EQ(ogg.Open(broken.data(), 300), 3);
    EXPECT_EQ(ogg.OpenStream(broken.data(), 300), 1);
    EXPECT_EQ(ogg.IsOpen(), 0);
}

TEST(StaticBuffers, DamagedOrUnplayableFilesGiveTheirCodesAndPlayNothing) {
    SoundStage stage;
    const std::vector<int16_t> tone = Tone(1000, 1, kRate, kFreq);
    std::vector<uint8_t> pcm(tone.size() * 2);
    std::memcpy(pcm.data(), tone.data(), pcm.size());
    auto shortFmt = PcmFormat(kRate, 1, 16);
    // Cuts off wBitsPerSample, the last two of the 16 bytes a PCM format needs.
    shortFmt.resize(14);
    auto adpcmFmt = CodecWave(0x11, tone, kRate, 1);
    RiffWave adpcm;
    ReadRiffWave(adpcmFmt.data(), static_cast<uint32_t>(adpcmFmt.size()), &adpcm);
    // The 18 bytes of the general format plus the 2 extra bytes IMA ADPCM has, so that only the
    // count changed below is wrong.
    std::vector<uint8_t> cbTooLong(adpcm.format.begin(), adpcm.format.begin() + 20);
    cbTooLong[16] = 40;  // cbSize claims 40 extra bytes; 2 follow
    auto unknown = PcmFormat(kRate, 1, 16);
    unknown[0] = 0x99;
    unknown.resize(18, 0);
    auto noData = WaveFile(PcmFormat(kRate, 1, 16), pcm);
    // The chunk's name stands 8 bytes before its samples: 4 for the name and 4 for the length.
    noData[noData.size() - pcm.size() - 8] = 'x';  // "data" becomes "xata"
    auto longData = WaveFile(PcmFormat(kRate, 1, 16), pcm);
    longData.resize(longData.size() - 500);  // the chunk claims 500 bytes more than follow
    // Ten frames of three channels, written as if mono; then byte 22, the low byte of nChannels,
    // is set to 3. The header parses, so the refusal comes only when the buffer is created.
    auto three = PcmWave(Tone(10, 3, kRate, kFreq), kRate, 1);
    three[22] = 3;
    std::vector<uint8_t> oggs = {'O', 'g', 'g', 'S'};
    oggs.resize(300, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int result;
        std::string log;  // the one line a failure leaves
    } cases[] = {
        {"PCM", WaveFile(PcmFormat(kRate, 1, 16), pcm), 0, ""},
        {"a data chunk cut short plays what is there", longData, 0, ""},
        {"a 14-byte fmt chunk", WaveFile(shortFmt, pcm), 4, u8"fmtチャンクが指定できない"_sj},
        {"cbSize past the chunk", WaveFile(cbTooLong, pcm), 4, u8"fmtチャンクが指定できない"_sj},
        {"no data chunk", noData, 5, u8"データチャンクなさげ"_sj},
        {"a codec the system lacks", WaveFile(unknown, pcm), 6, u8"非対応のWAVE FORMAT"_sj},
        {"three channels", three, 7, u8"CreateStatocSoundBufferのCreateSoundBuffer()で失敗"_sj},
        {"two bytes of samples", WaveFile(PcmFormat(kRate, 1, 16), {1, 2}), 7,
         u8"CreateStatocSoundBufferのCreateSoundBuffer()で失敗"_sj},
        {"four bytes of samples", WaveFile(PcmFormat(kRate, 1, 16), {1, 2, 3, 4}), 0, ""},
        {"neither WAVE, MP3 nor Ogg", std::vector<uint8_t>(300, 'x'), 7, u8"Waveファイルでない"_sj},
        {"damaged Ogg", oggs, 7, u8"Waveファイルでない"_sj},
    };
    std::vector<std::string> logs;
    // The hook keeps a reference to logs, so it has to be removed before logs goes out of scope,
    // as is done after the last check that needs it.
    host::SetDiagHook([&](std::string_view line) { logs.emplace_back(line); });
    host::SetDiagEcho(false);
    for (const Case& c : cases) {
        CSoundBuffer b;
        logs.clear();
        // The last argument selects the kind of buffer: 1 a static one, 2 a stream.
        EXPECT_EQ(CSoundManager::CreateSoundBuffer(&b, c.file.data(), static_cast<uint32_t>(c.file.size()), 1), c.result)
            << c.what;
        if (c.result == 0) {
            EXPECT_TRUE(logs.empty()) << c.what;
        } else {
            // ASSERT, because the next line reads logs[0]. Exactly one line means that a failure
            // is not reported again on its way up.
            ASSERT_EQ(logs.size(), 1u) << c.what;
            EXPECT_NE(logs[0].find(c.log), std::string::npos) << c.what << ": " << logs[0];
        }
        EXPECT_EQ(b.HasBuffer(), c.result == 0) << c.what;
        // Play on a sound that failed to load must answer 1 and do nothing more, so callers may
        // call it without checking.
        EXPECT_EQ(b.Play(0), c.result == 0 ? 0 : 1) << c.what;
    }
    {
        CSoundBuffer b;
        logs.clear();
        EXPECT_EQ(CSoundManager::CreateSoundBuffer(&b, nullptr, 300, 1), 2) << "no data to open";
        ASSERT_EQ(logs.size(), 1u);
        const std::string line = u8"mmioOpenの失敗"_sj;
        EXPECT_NE(logs[0].find(line), std::string::npos) << logs[0];
        EXPECT_FALSE(b.HasBuffer());
    }
    host::SetDiagHook({});
    host::SetDiagEcho(true);
    CSoundBuffer stream;
    // The same damaged Ogg gives 7 as a static buffer and 1 as a stream.
    EXPECT_EQ(CSoundManager::CreateSoundBuffer(&stream, oggs.data(), 300, 2), 1);
    // The stream decoder's own codes for the same damage.
    for (const auto& [file, result] : {std::pair{WaveFile(shortFmt, pcm), 4}, std::pair{noData, 5},
                                       std::pair{std::vector<uint8_t>(300, 'x'), 1}}) {
        CMp3 mp3;
        EXPECT_EQ(mp3.OpenStream(file.data(), static_cast<uint32_t>(file.size())), result);
    }
}

TEST(StaticBuffers, EveryFormatPlaysFromAStaticBuffer) {
    // Declared before the buffers so that it outlives them; it also provides the output that the
    // sounds are rendered to.
    SoundStage stage;
    const std::vector<int16_t> tone = Tone(kRate, 1, kRate, kFreq);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
        {"PCM", PcmWave(tone, kRate, 1)},        {"IMA", CodecWave(0x11, tone, kRate, 1)},
        {"MS", CodecWave(2, tone, kRate, 1)},    {"A-law", CodecWave(6, tone, kRate, 1)},
        {"mu-law", CodecWave(7, tone, kRate, 1)}, {"MP3", Mp3File(Tone(44100, 1, 44100, kFreq), 44100, 1, 64)},
        {"Ogg", OggFile(tone, kRate, 1)},
    };
    for (const auto& [what, file] : files) {
        CSoundBuffer b;
        ASSERT_EQ(CSoundManager::CreateSoundBuffer(&b, file.data(), static_cast<uint32_t>(file.size()), 1), 0) << what;
        ASSERT_EQ(b.Play(0), 0) << what;
        // Renders only the beginning of each sound, which is enough to tell that it plays.
        const std::vector<int16_t> out = stage.output.Render(4410);
        double sum = 0;
        for (int16_t s : out) sum += double(s) * s;
        // Only a floor against silence or a nearly mute result; pitch and exact level are the
        // matter of the decoder tests above.
        EXPECT_GT(std::sqrt(sum / out.size()), 5000) << what << " is heard";
        // Ends this sound before the next one starts, so that what is heard comes from one format
        // alone.
        b.Close();
    }
}

}  // namespace
