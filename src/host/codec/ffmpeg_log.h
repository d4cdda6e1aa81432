// What the codec and movie services, their tests and benchmarks control of
// FFmpeg beside the game's own calls (media_libraries.h): the budget of its
// messages, and holding, unloading and waiting for its libraries.
#pragma once

#include "host/codec/media_libraries.h"

namespace host {

// FFmpeg's messages at warning level and above (from any of its threads) are
// kept until the holder's thread flushes them to the sink (SetMediaLogSink),
// at most kFfmpegLogLines from one start of the budget to the next; the rest
// are counted, and the flush that ends the budget says how many were left
// out. Without a sink they go to the diagnostic line.
constexpr int kFfmpegLogLines = 4;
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
// them (PrefetchSoundDecoders), and hands back to the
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
// Waits for a prefetch to finish, and whether one holds all five now (tests:
// a test program may link them, so that its maps show them from the start).
void WaitForFfmpegPrefetch();
bool FfmpegPrefetched();
// FFmpeg's levels, for delivering a message as its log would (tests).
constexpr int kFfmpegLevelError = 16, kFfmpegLevelWarning = 24, kFfmpegLevelInfo = 32;
void FfmpegLogForTest(int level, const char* text);

}  // namespace host
