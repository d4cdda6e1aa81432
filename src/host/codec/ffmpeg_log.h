// Where FFmpeg's own messages go: the game's log rather than standard error,
// and only a few of them for one movie or sound.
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
// Whether FFmpeg's libraries are loaded now: only while a movie or a sound
// converter holds them.
bool FfmpegLoaded();
// FFmpeg's levels, for delivering a message as its log would (tests).
constexpr int kFfmpegLevelError = 16, kFfmpegLevelWarning = 24, kFfmpegLevelInfo = 32;
void FfmpegLogForTest(int level, const char* text);

}  // namespace host
