/*
 * Queues FFmpeg's messages as they arrive on whatever thread and hands them on later. A line that
 * passes the level filter and the budget joins a queue under one mutex; a flush empties that queue
 * and writes the lines to the sink.
 */
#include "host/codec/ffmpeg_log.h"

#include <mutex>
#include <string>
#include <vector>

#include "host/codec/ffmpeg_api.h"
#include "host/system/system.h"

namespace host {

namespace {

// Guards what follows. FFmpeg's threads take it from the callback; nothing
// else is called while it is held.
std::mutex g_logLock;
std::function<void(std::string_view)> g_sink;
std::vector<std::string> g_pending;
int g_budgetUsed = 0;
int g_leftOut = 0;

}  // namespace

void KeepFfmpegLogLine(int level, const std::string& line) {
    // FFmpeg's levels fall as severity rises: an error at 16 passes, information at 32 does not.
    if (level > AV_LOG_WARNING || level <= AV_LOG_QUIET) return;
    std::lock_guard<std::mutex> lock(g_logLock);
    if (g_budgetUsed >= kFfmpegLogLines) {
        ++g_leftOut;
        return;
    }
    ++g_budgetUsed;
    g_pending.push_back(line);
}

void SetMediaLogSink(std::function<void(std::string_view)> sink) {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_sink = std::move(sink);
}

void StartFfmpegLogBudget() {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_budgetUsed = 0;
    g_leftOut = 0;
}

void FlushFfmpegLog(bool endOfBudget) {
    std::vector<std::string> lines;
    std::function<void(std::string_view)> sink;
    {
        std::lock_guard<std::mutex> lock(g_logLock);
        // Queue and sink are taken out under the lock and used after it is released, so a sink
        // that logs through FFmpeg again cannot deadlock here.
        lines.swap(g_pending);
        if (endOfBudget && g_leftOut > 0) {
            lines.push_back("FFmpeg: " + std::to_string(g_leftOut) + " more messages not shown");
            g_leftOut = 0;
        }
        sink = g_sink;
    }
    for (const std::string& line : lines) {
        if (sink)
            sink(line);
        else
            DiagLine(line);
    }
}

void FfmpegLogForTest(int level, const char* text) { KeepFfmpegLogLine(level, std::string("FFmpeg: ") + text); }

}  // namespace host
