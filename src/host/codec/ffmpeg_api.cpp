#include "host/codec/ffmpeg_api.h"

#include <dlfcn.h>
#include <malloc.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "host/system/system.h"

namespace host {

static_assert(kFfmpegLevelError == AV_LOG_ERROR && kFfmpegLevelWarning == AV_LOG_WARNING &&
              kFfmpegLevelInfo == AV_LOG_INFO);

namespace {

#define TOV_STR2(x) #x
#define TOV_STR(x) TOV_STR2(x)

// The major versions the headers were built for: another major has another
// ABI.
constexpr const char* kLibraries[] = {
    "libavutil.so." TOV_STR(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." TOV_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." TOV_STR(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." TOV_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." TOV_STR(LIBAVFORMAT_VERSION_MAJOR),
};
constexpr size_t kLibraryCount = sizeof kLibraries / sizeof *kLibraries;

// Guards the holds, the handles and the table; never held while FFmpeg runs.
std::mutex g_loadLock;
int g_holds = 0;
void* g_handles[kLibraryCount] = {};
FfmpegApi g_api;
// Read without the lock by the holders' calls.
std::atomic<const FfmpegApi*> g_loaded{nullptr};
// Set once a load failed: the libraries do not come back within one run.
bool g_missing = false;

void* Find(const char* name) {
    for (void* h : g_handles)
        if (void* f = dlsym(h, name)) return f;
    return nullptr;
}

void Unload() {
    for (size_t i = kLibraryCount; i-- > 0;) {
        if (g_handles[i]) dlclose(g_handles[i]);
        g_handles[i] = nullptr;
    }
    g_loaded = nullptr;
    // The decoders' buffers and the libraries' data were freed in the heap's
    // middle; give the pages back rather than keep them for the rest of the run.
    malloc_trim(0);
}

// --- FFmpeg's messages -------------------------------------------------------

// Guards what follows. FFmpeg's threads take it from the callback; nothing
// else is called while it is held.
std::mutex g_logLock;
std::function<void(std::string_view)> g_sink;
std::vector<std::string> g_pending;
int g_budgetUsed = 0;
int g_leftOut = 0;

void Keep(int level, const std::string& line) {
    if (level > AV_LOG_WARNING || level <= AV_LOG_QUIET) return;
    std::lock_guard<std::mutex> lock(g_logLock);
    if (g_budgetUsed >= kFfmpegLogLines) {
        ++g_leftOut;
        return;
    }
    ++g_budgetUsed;
    g_pending.push_back(line);
}

void LogCallback(void* object, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING || level <= AV_LOG_QUIET) return;
    char text[256];
    int prefix = 1;
    va_list copy;
    va_copy(copy, args);
    // Only called by the loaded libraries, so the table is there.
    g_api.av_log_format_line2(object, level, format, copy, text, sizeof text, &prefix);
    va_end(copy);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) return;
    Keep(level, "FFmpeg: " + line);
}

const FfmpegApi* Load() {
    for (size_t i = 0; i < kLibraryCount; ++i) {
        g_handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!g_handles[i]) {
            std::fprintf(stderr, "codec: %s cannot be loaded (%s); no MP3, ADPCM or movies\n", kLibraries[i],
                         dlerror());
            Unload();
            return nullptr;
        }
    }
    bool complete = true;
#define TOV_FFMPEG_LOOKUP(name)                                                                 \
    g_api.name = reinterpret_cast<decltype(g_api.name)>(Find(#name));                          \
    if (!g_api.name) {                                                                          \
        std::fprintf(stderr, "codec: FFmpeg has no %s; no MP3, ADPCM or movies\n", #name);      \
        complete = false;                                                                       \
    }
    TOV_FFMPEG_FUNCTIONS(TOV_FFMPEG_LOOKUP)
#undef TOV_FFMPEG_LOOKUP
    if (!complete) {
        Unload();
        return nullptr;
    }
    g_api.av_log_set_callback(LogCallback);
    return &g_api;
}

}  // namespace

const FfmpegApi* AcquireFfmpeg() {
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (!g_loaded) {
        if (g_missing) return nullptr;
        g_loaded.store(Load(), std::memory_order_release);
        if (!g_loaded.load()) {
            g_missing = true;
            return nullptr;
        }
    }
    ++g_holds;
    return g_loaded.load();
}

void ReleaseFfmpeg(bool unloadWhenIdle) {
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (g_holds <= 0) return;
    if (--g_holds == 0 && unloadWhenIdle && g_loaded) Unload();
}

void UnloadIdleFfmpeg() {
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (g_holds == 0 && g_loaded) Unload();
}

const FfmpegApi* Ffmpeg() { return g_loaded.load(std::memory_order_acquire); }

bool HoldFfmpeg() { return AcquireFfmpeg() != nullptr; }

bool FfmpegLoaded() { return Ffmpeg() != nullptr; }

void SetFfmpegLogSink(std::function<void(std::string_view)> sink) {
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

void FfmpegLogForTest(int level, const char* text) { Keep(level, std::string("FFmpeg: ") + text); }

}  // namespace host
