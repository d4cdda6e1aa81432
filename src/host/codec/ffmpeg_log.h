// What code outside the codec and movie services sees of FFmpeg: where its
// own messages go (the game's log rather than standard error, and only a few
// of them for one movie or sound), and whether its libraries are loaded.
#pragma once

#include <functional>
#include <string_view>

namespace host {

// FFmpeg's messages at warning level and above (from any of its threads) are
// kept until the holder's thread flushes them to the sink, at most
// kFfmpegLogLines from one start of the budget to the next; the rest are
// counted, and the flush that ends the budget says how many were left out.
// Without a sink they go to the diagnostic line.
constexpr int kFfmpegLogLines = 4;
void SetFfmpegLogSink(std::function<void(std::string_view line)> sink);
void StartFfmpegLogBudget();
// endOfBudget: the holder is done (a movie closed); the count of the lines
// left out is written once.
void FlushFfmpegLog(bool endOfBudget = false);
// Whether FFmpeg's libraries are loaded now: while a movie or a sound
// converter holds them, and after a converter until a movie's end finds
// nothing holding them.
bool FfmpegLoaded();
// A hold of one's own keeps them loaded between movies (a fuzzer, a
// benchmark of many); false when they cannot be loaded, and no hold taken.
bool HoldFfmpeg();
// Gives a hold back. A sound converter's leaves the libraries loaded for the
// next sound, since voices and effects come every few pages and loading them
// costs a frame; unloadWhenIdle (a movie's end, whose demuxer pulls in far
// more) unloads them when no one holds them any more, or only the movies'
// own when sound converters still hold the rest or the sounds asked to keep
// them (PrefetchFfmpegCodecs), and hands back to the
// system the memory they left free and the pages of what they pulled in
// that cannot be unloaded. The closing runs on a thread of its own: once this
// returns, FfmpegLoaded tells the unload, and a new hold may load them again
// at once.
void ReleaseFfmpeg(bool unloadWhenIdle = false);
// Unloads them now when no one holds them, the decoders that sounds asked to
// keep included, and waits for the closing.
void UnloadIdleFfmpeg();
// Waits for an unload's closing to finish (tests, benchmarks: the maps and
// the resident pages show it only then).
void WaitForFfmpegUnload();
// Maps and relocates all five on a thread of their own, for a movie to come:
// that takes several frames' time, which the movie's own load then no longer
// spends in the frame that starts it. Takes no hold: FfmpegLoaded stays as it
// was, and an unload (a movie's end) lets them go with the rest.
void PrefetchFfmpeg();
// The sounds of this run will need the decoders (a sound archive holds
// compressed sounds): their three libraries are loaded now on the same
// thread, as the first converter would load them in the frame that starts
// its sound, which then only takes a hold. From then on they count as loaded
// (FfmpegLoaded), and a movie's end leaves them loaded, as while a converter
// holds them: only the movies' own libraries go.
void PrefetchFfmpegCodecs();
// Waits for a prefetch to finish, and whether one holds all five now (tests:
// a test program may link them, so that its maps show them from the start).
void WaitForFfmpegPrefetch();
bool FfmpegPrefetched();
// FFmpeg's levels, for delivering a message as its log would (tests).
constexpr int kFfmpegLevelError = 16, kFfmpegLevelWarning = 24, kFfmpegLevelInfo = 32;
void FfmpegLogForTest(int level, const char* text);

}  // namespace host
