/*
 * Turns the recipes of a sound list into audio files under the stage folder. MakeSounds reads the
 * recipes and hands them one at a time to Make, which checks the head words, has Synthesise run
 * the steps, and then encodes by the name's ending: .wav (plain PCM, or IMA ADPCM on request),
 * .ogg or .mp3. The steps share one Voice and append to its mono samples, so their order in the
 * recipe is their order in time. The first recipe that fails stops the run.
 */
#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "host/codec/encoder.h"

#include "recipe_file.h"
#include "sound_files.h"

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kMaxStepMs = 60000;
constexpr double kMaxTotalSeconds = 120;
constexpr double kEdgeSeconds = 0.01;  // fade in and out, so that steps meet without clicks

// The rate must be set before a step runs, since lengths, fades and pitch limits are worked out
// from it. The noise state carries on from one noise step to the next, so a second burst in the
// same sound does not repeat the first.
struct Voice {
    std::vector<float> mono;
    int rate = 0;
    uint32_t noise = 0;  // the noise generator's state
};

// The envelope of a step at sample i of n: a short rise and fall, and for a
// dying sound an exponential fall to about 1 % at its end.
double Envelope(size_t i, size_t n, int rate, bool dying) {
    // The fade is at most a quarter of the step, so the rise and the fall do not overlap: at 48000
    // Hz a long step fades over 480 samples, but a 10 ms step (n = 480) over 120.
    const double edge = std::max(1.0, std::min(kEdgeSeconds * rate, n / 4.0));
    double e = 1.0;
    if (i < edge) e = i / edge;
    if (n - i < edge) e = std::min(e, (n - i) / edge);
    if (dying) e *= std::exp(-4.6 * static_cast<double>(i) / n);
    return e;
}

// Multiplying first means that only the result is cut to whole samples: 1 ms at 44100 Hz gives 44.
// The product can pass 32 bits (60000 ms at 48000 Hz is 2880000000), so ms has to stay 64-bit.
size_t Samples(const Voice& v, int64_t ms) { return static_cast<size_t>(ms * v.rate / 1000); }

// Dividing the sum by the number of pitches keeps a chord within amp. hz must hold at least one
// pitch, or that division is 0 / 0.
void Tones(Voice& v, int64_t ms, double amp, const std::vector<double>& hz, bool dying) {
    const size_t n = Samples(v, ms);
    for (size_t i = 0; i < n; ++i) {
        double s = 0;
        for (double f : hz) s += std::sin(2 * kPi * f * static_cast<double>(i) / v.rate);
        v.mono.push_back(static_cast<float>(amp * Envelope(i, n, v.rate, dying) * s / hz.size()));
    }
}

// The phase is summed sample by sample because the pitch moves. Putting the moving f into the
// formula of Tones would slide twice as far: from 200 to 400 Hz, the pitch heard at the end would
// be 600.
void Glide(Voice& v, int64_t ms, double amp, double from, double to) {
    const size_t n = Samples(v, ms);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double f = from + (to - from) * static_cast<double>(i) / n;
        phase += 2 * kPi * f / v.rate;
        v.mono.push_back(static_cast<float>(amp * Envelope(i, n, v.rate, false) * std::sin(phase)));
    }
}

void Noise(Voice& v, int64_t ms, double amp) {
    const size_t n = Samples(v, ms);
    for (size_t i = 0; i < n; ++i) {
        v.noise = v.noise * 1664525u + 1013904223u;
        // The top 24 bits, 0 to 16777215, map to -1 up to just below 1. The low bits are dropped
        // because in a generator modulo 2^32 they repeat after short cycles.
        const double white = static_cast<double>(v.noise >> 8) / (1u << 23) - 1.0;
        v.mono.push_back(static_cast<float>(amp * Envelope(i, n, v.rate, true) * white));
    }
}

// This is 32-bit FNV-1a, which gives the same value with every compiler, as std::hash need not. It
// supplies both the noise seed and the Ogg serial number, so renaming a sound can change its
// bytes.
uint32_t NameHash(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char ch : name) h = (h ^ ch) * 16777619u;
    return h;
}

// The name must be longer than the tail, so a bare ".wav" does not count, and letter case matters.
bool EndsWith(const std::string& s, const char* tail) {
    const std::string t = tail;
    return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

struct StepKind {
    StepForm form;
};
// Synthesise relies on this layout: ints[0] is MS, reals[0] is AMP and the later reals are
// pitches. A new entry needs its own branch there too, since a name not tested for falls through
// to silence.
constexpr StepKind kSteps[] = {
    {{"tone", "irr+", "MS AMP HZ..."}}, {{"bell", "irr+", "MS AMP HZ..."}}, {{"glide", "irrr", "MS AMP FROM TO"}},
    {{"noise", "ir", "MS AMP"}},        {{"silence", "i", "MS"}},
};

bool Synthesise(const Recipe& recipe, Voice& v, std::string& error) {
    for (const RecipeStep& step : recipe.steps) {
        StepArgs a;
        if (!ParseKnownStep(step, kSteps, a, error)) return false;
        const int64_t ms = a.ints[0];
        if (ms < 1 || ms > kMaxStepMs) {
            error = step.words[0] + ": a length from 1 to " + std::to_string(kMaxStepMs) + " ms";
            return false;
        }
        if (!a.reals.empty() && (a.reals[0] < 0 || a.reals[0] > 1)) {
            error = step.words[0] + ": a loudness from 0 to 1";
            return false;
        }
        // Half the rate is the limit because a sine above it folds back to a lower pitch: at 8000
        // Hz, 5000 Hz would sound as 3000.
        for (size_t i = 1; i < a.reals.size(); ++i) {
            if (a.reals[i] <= 0 || a.reals[i] >= v.rate / 2.0) {
                error =
                    step.words[0] + ": a pitch above 0 and below half the rate (" + std::to_string(v.rate / 2) + " Hz)";
                return false;
            }
        }
        const std::string& name = step.words[0];
        const std::vector<double> pitches(a.reals.begin() + (a.reals.empty() ? 0 : 1), a.reals.end());
        if (name == "tone" || name == "bell")
            Tones(v, ms, a.reals[0], pitches, name == "bell");
        else if (name == "glide")
            Glide(v, ms, a.reals[0], pitches[0], pitches[1]);
        else if (name == "noise")
            Noise(v, ms, a.reals[0]);
        else
            v.mono.insert(v.mono.end(), Samples(v, ms), 0.0f);
        // Tested after the step is added, so a sound can run at most one step (60 seconds) past
        // the limit before it is refused; exactly 120 seconds passes.
        if (v.mono.size() > kMaxTotalSeconds * v.rate) {
            error = "the sound is longer than " + std::to_string(static_cast<int>(kMaxTotalSeconds)) + " seconds";
            return false;
        }
    }
    if (v.mono.empty()) {
        error = "the sound has no steps";
        return false;
    }
    return true;
}

bool Make(const Recipe& recipe, std::string& folder, std::vector<uint8_t>& file, std::string& error) {
    const std::vector<std::string>& head = recipe.head;
    if (head.size() != 4 && !(head.size() == 5 && head[4] == "ima")) {
        error = "a sound line starts: bgm|se|voice NAME RATE CHANNELS [ima]";
        return false;
    }
    const bool ima = head.size() == 5;
    folder = head[0];
    if (folder != "bgm" && folder != "se" && folder != "voice") {
        error = "the folder \"" + folder + "\" is none of bgm, se and voice";
        return false;
    }
    const std::string& name = head[1];
    if (!CheckEntryName(name, error)) return false;
    const bool ogg = EndsWith(name, ".ogg");
    const bool mp3 = EndsWith(name, ".mp3");
    if (!ogg && !mp3 && !EndsWith(name, ".wav")) {
        error = "the sound's name \"" + name + "\" ends in none of .wav, .ogg and .mp3";
        return false;
    }
    if (ima && (ogg || mp3)) {
        error = "only a .wav sound can be IMA ADPCM";
        return false;
    }
    int64_t rate, channels;
    if (!ParseInt(head[2], rate) || rate < 8000 || rate > 48000) {
        error = "a rate from 8000 to 48000 Hz";
        return false;
    }
    if (!ParseInt(head[3], channels) || channels < 1 || channels > 2) {
        error = "1 or 2 channels";
        return false;
    }
    Voice v;
    v.rate = static_cast<int>(rate);
    v.noise = NameHash(name);
    if (!Synthesise(recipe, v, error)) return false;
    std::vector<float> samples;
    samples.reserve(v.mono.size() * channels);
    // Interleaves by repeating each mono sample once per channel: a, b becomes a, a, b, b in
    // stereo.
    for (float s : v.mono) samples.insert(samples.end(), static_cast<size_t>(channels), s);
    if (mp3 || ima) {
        // Both integer encoders take 16-bit samples. Clamping before scaling by 32767 keeps the
        // result within -32767 to 32767, so the cast cannot overflow.
        std::vector<int16_t> pcm(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
        if (mp3) {
            if (v.rate != 32000 && v.rate != 44100 && v.rate != 48000) {
                error = "an .mp3 sound is at 32000, 44100 or 48000 Hz";
                return false;
            }
            return host::EncodeMpegAudio(pcm, v.rate, static_cast<int>(channels), 128, file, error);
        }
        // Only IMA reaches this point, as the .mp3 branch has returned. The codec gives the format
        // and the sample data separately, and EncodeWaveChunks joins them into one file.
        std::vector<uint8_t> format, data;
        if (!host::EncodeWaveCodec(0x11, pcm, v.rate, static_cast<int>(channels), format, data, error)) return false;
        file = EncodeWaveChunks(format, data);
        return true;
    }
    if (!ogg) {
        file = EncodeWave(samples, v.rate, static_cast<int>(channels));
        return true;
    }
    return EncodeOggVorbis(samples, v.rate, static_cast<int>(channels), NameHash(name), file, error);
}

}  // namespace

bool MakeSounds(const std::string& recipePath, const std::string& stageDir, int& count, std::string& error) {
    count = 0;
    std::vector<Recipe> recipes;
    if (!ReadRecipeFile(recipePath, recipes, error)) return false;
    std::map<std::string, std::set<std::string>> names;
    for (const Recipe& recipe : recipes) {
        std::string folder, problem;
        std::vector<uint8_t> file;
        if (!Make(recipe, folder, file, problem)) {
            error = At(recipe.place, problem);
            return false;
        }
        // Names are compared folded and per folder, so "A.wav" clashes with "a.wav" in se but not
        // with one in bgm. Make has to run first, because it fills in folder and checks that
        // head[1] exists.
        if (!names[folder].insert(ArchiveFold(recipe.head[1])).second) {
            error = At(recipe.place,
                       "a sound named \"" + recipe.head[1] + "\" (letter case aside) is already in " + folder);
            return false;
        }
        // Files written before a later failure stay in place, and count then tells how many there
        // are.
        if (!WriteStaged(stageDir + "/" + folder + "/" + recipe.head[1], file.data(), file.size(), error)) return false;
        ++count;
    }
    return true;
}

}  // namespace demo
