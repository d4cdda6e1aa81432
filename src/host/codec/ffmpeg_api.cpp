#include "host/codec/ffmpeg_api.h"

#include <dlfcn.h>
#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/system/resident.h"

namespace host {

static_assert(kFfmpegLevelError == AV_LOG_ERROR && kFfmpegLevelWarning == AV_LOG_WARNING &&
              kFfmpegLevelInfo == AV_LOG_INFO);

namespace {

#define TOV_STR2(x) #x
#define TOV_STR(x) TOV_STR2(x)

// The major versions the headers were built for: another major has another
// ABI. The sound converters' three come first.
constexpr const char* kLibraries[] = {
    "libavutil.so." TOV_STR(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." TOV_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." TOV_STR(LIBAVCODEC_VERSION_MAJOR),
    "libswscale.so." TOV_STR(LIBSWSCALE_VERSION_MAJOR),
    "libavformat.so." TOV_STR(LIBAVFORMAT_VERSION_MAJOR),
};
constexpr size_t kLibraryCount = sizeof kLibraries / sizeof *kLibraries;
constexpr size_t kCodecLibraryCount = 3;
enum Tier { kCodecs, kMovies, kTiers };
constexpr size_t kTierLibraries[kTiers] = {kCodecLibraryCount, kLibraryCount};

// Guards the holds, the handles and the table; never held while FFmpeg runs.
// The window, timer, prefetch and closing threads take it before the
// loader's own lock (dlopen and the list of loaded libraries under it), never
// while a loader call is running: the closing thread takes it only once its
// dlclose calls have returned.
std::mutex g_loadLock;
int g_holds = 0;
void* g_handles[kLibraryCount] = {};
FfmpegApi g_api;
// Read without the lock by the holders' calls.
std::atomic<const FfmpegApi*> g_loaded{nullptr};
// How many of kLibraries are open: 0, kCodecLibraryCount or all.
size_t g_open = 0;
// Set once a tier's load failed: its libraries do not come back within one
// run (a missing codec tier leaves no movies either).
bool g_missing[kTiers] = {};
// What a prefetch opened ahead of a movie: it keeps the libraries mapped and
// relocated, so that the movie's own load only counts references. Closed with
// the rest; g_unloads tells a prefetch that finishes after an unload to let go.
void* g_early[kLibraryCount] = {};
int g_unloads = 0;
bool g_prefetching = false;
// What the prefetch is asked for and has not taken up yet: the decoders
// (PrefetchSoundDecoders), a movie's five (PrefetchMovieLibraries), or both. A request
// that comes while it runs is taken up by the same thread after.
bool g_prefetchAsked[kTiers] = {};
// The sounds of this run want the decoders: a movie's end leaves them loaded,
// as while a converter holds them.
bool g_keepCodecs = false;
// An unload's closing runs on its thread; a load waits for its end, so that
// what the load finds mapped before it counts nothing that is going.
bool g_closing = false;
std::condition_variable g_closed;
// Movies' holds among g_holds: when the last goes while sound converters
// hold the rest, the movies' two libraries are closed alone.
int g_movieHolds = 0;
// The libraries loaded before a tier's first library came in. Of what a load
// brings, some never go (they ask to stay, or a unique symbol holds them):
// their pages are given back each time the tier is closed (FFmpeg's probing
// runs some of them again at every movie), and they count as left behind
// ever after, not as loaded before.
struct LoadedBefore {
    std::set<std::string> names;
    bool taken = false;
};
LoadedBefore g_before[kTiers];
std::set<std::string> g_leftBehind;
// Declared after the lock, so that the end of the program joins the threads
// before the lock goes.
struct PrefetchThread {
    std::thread thread;
    ~PrefetchThread() {
        if (thread.joinable()) thread.join();
    }
} g_prefetch, g_closer;

void* Find(const char* name) {
    for (void* h : g_handles)
        if (h)
            if (void* f = dlsym(h, name)) return f;
    return nullptr;
}

void CloseFrom(size_t first) {
    for (size_t i = kLibraryCount; i-- > first;) {
        if (g_handles[i]) dlclose(g_handles[i]);
        g_handles[i] = nullptr;
    }
}

// What an unload hands to the closing thread: the handles, last loaded
// first, and what the tier found loaded before it, to tell what stays.
struct Closing {
    std::vector<void*> handles;
    std::set<std::string> before, kept;
    bool release = false;
};

// Takes the tier's handles from the first one on, the prefetch's with them.
void TakeHandles(size_t first, Closing& closing) {
    for (size_t i = kLibraryCount; i-- > first;) {
        if (g_handles[i]) closing.handles.push_back(g_handles[i]);
        g_handles[i] = nullptr;
    }
    for (size_t i = kLibraryCount; i-- > 0;) {
        if (g_early[i]) closing.handles.push_back(g_early[i]);
        g_early[i] = nullptr;
    }
    ++g_unloads;
}

void ForgetMovieFunctions() {
#define TOV_FFMPEG_FORGET(name) g_api.name = nullptr;
    TOV_FFMPEG_MOVIE_FUNCTIONS(TOV_FFMPEG_FORGET)
#undef TOV_FFMPEG_FORGET
}

void NoteLibrariesBefore(Tier tier, std::set<std::string> loaded) {
    LoadedBefore& before = g_before[tier];
    if (before.taken) return;
    for (const std::string& name : g_leftBehind) loaded.erase(name);
    before.names = std::move(loaded);
    before.taken = true;
}

// Once the tier's libraries are closed, what its load brought and stays
// gives back its pages: the decoders that stay for the sounds also give back
// what a movie's video decoding read of them; what the sounds use comes back
// as they use it.
void TakeWhatStays(Tier tier, Closing& closing) {
    LoadedBefore& before = g_before[tier];
    if (!before.taken) return;
    closing.kept = g_before[kCodecs].taken ? g_before[kCodecs].names : before.names;
    closing.before = std::move(before.names);
    closing.release = true;
    before = {};
}

// Closing a hundred libraries, trimming the heap and giving back pages take
// tens of milliseconds, so a movie's end does not wait for them: a thread of
// their own does it, and touches nothing but the loader, the heap and the
// list of what stays. Holders of what stays open go on meanwhile.
void Close(const Closing& closing) {
    for (void* h : closing.handles) dlclose(h);
    // The decoders' buffers and the libraries' data were freed in the heap's
    // middle; give the pages back rather than keep them for the rest of the run.
    malloc_trim(0);
    std::set<std::string> loaded;
    if (closing.release) {
        ReleaseLibraryPagesNotIn(closing.kept);
        loaded = LoadedLibraries();
    }
    std::lock_guard<std::mutex> lock(g_loadLock);
    for (const std::string& name : loaded)
        if (!closing.before.count(name)) g_leftBehind.insert(name);
    g_closing = false;
    g_closed.notify_all();
}

// With the lock held. An earlier closing is waited for first: it takes the
// lock at its end.
void StartClosing(const Closing& closing) {
    if (g_closer.thread.joinable()) {
        g_loadLock.unlock();
        g_closer.thread.join();
        g_loadLock.lock();
    }
    g_closing = true;
    try {
        g_closer.thread = std::thread(Close, closing);
    } catch (const std::system_error&) {
        g_loadLock.unlock();
        Close(closing);
        g_loadLock.lock();
    }
}

void Unload() {
    Closing closing;
    TakeHandles(0, closing);
    g_open = 0;
    ForgetMovieFunctions();
    g_loaded = nullptr;
    TakeWhatStays(kCodecs, closing);
    g_before[kMovies] = {};
    StartClosing(closing);
}

// A movie's end while sound converters hold the decoders: the demuxer, the
// scaler and what only they pulled in go, the converters go on.
void UnloadMovies() {
    Closing closing;
    TakeHandles(kCodecLibraryCount, closing);
    g_open = kCodecLibraryCount;
    ForgetMovieFunctions();
    TakeWhatStays(kMovies, closing);
    StartClosing(closing);
}

// FFmpeg's messages, formatted into lines for the log filter.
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
    KeepFfmpegLogLine(level, "FFmpeg: " + line);
}

// Looks up the functions of the tier whose libraries are open in g_handles
// from first on, and counts them open; false, with them closed again, when a
// function is missing.
bool Install(Tier tier, size_t first) {
    bool complete = true;
#define TOV_FFMPEG_LOOKUP(name)                                                                 \
    g_api.name = reinterpret_cast<decltype(g_api.name)>(Find(#name));                          \
    if (!g_api.name) {                                                                          \
        std::fprintf(stderr, "codec: FFmpeg has no %s; no %s\n", #name,                         \
                     tier == kCodecs ? "MP3, ADPCM or movies" : "movies");                       \
        complete = false;                                                                       \
    }
    if (first == 0) {
        TOV_FFMPEG_CODEC_FUNCTIONS(TOV_FFMPEG_LOOKUP)
    }
    if (tier == kMovies) {
        TOV_FFMPEG_MOVIE_FUNCTIONS(TOV_FFMPEG_LOOKUP)
    }
#undef TOV_FFMPEG_LOOKUP
    if (!complete) {
        ForgetMovieFunctions();
        CloseFrom(first);
        return false;
    }
    g_open = kTierLibraries[tier];
    if (first == 0) g_api.av_log_set_callback(LogCallback);
    return true;
}

// Opens the tier's libraries that are not open yet and looks up its
// functions; a tier that cannot be had leaves the tiers below it as they were.
bool Load(Tier tier) {
    const size_t first = g_open;
    if (first == 0) NoteLibrariesBefore(kCodecs, LoadedLibraries());
    for (size_t i = first; i < kTierLibraries[tier]; ++i) {
        if (i == kCodecLibraryCount) NoteLibrariesBefore(kMovies, LoadedLibraries());
        g_handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!g_handles[i]) {
            std::fprintf(stderr, "codec: %s cannot be loaded (%s); no %s\n", kLibraries[i], dlerror(),
                         tier == kCodecs ? "MP3, ADPCM or movies" : "movies");
            CloseFrom(first);
            return false;
        }
    }
    return Install(tier, first);
}

void MarkMissing(Tier tier) {
    for (int t = tier; t < kTiers; ++t) g_missing[t] = true;
}

const FfmpegApi* Acquire(Tier tier) {
    std::unique_lock<std::mutex> lock(g_loadLock);
    if (g_open < kTierLibraries[tier] && !g_missing[tier]) g_closed.wait(lock, [] { return !g_closing; });
    if (g_open < kTierLibraries[tier]) {
        if (g_missing[tier]) return nullptr;
        if (!Load(tier)) {
            MarkMissing(tier);
            return nullptr;
        }
        g_loaded.store(&g_api, std::memory_order_release);
    }
    ++g_holds;
    if (tier == kMovies) ++g_movieHolds;
    return g_loaded.load();
}

}  // namespace

const FfmpegApi* AcquireFfmpeg() { return Acquire(kMovies); }

const FfmpegApi* AcquireFfmpegCodecs() { return Acquire(kCodecs); }

void ReleaseFfmpeg(bool unloadWhenIdle) {
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (g_holds <= 0) return;
    --g_holds;
    if (unloadWhenIdle && g_movieHolds > 0) --g_movieHolds;
    if (!unloadWhenIdle || !g_loaded) return;
    if (g_holds == 0 && !g_keepCodecs)
        Unload();
    else if (g_movieHolds == 0 && g_open == kLibraryCount)
        UnloadMovies();
}

void UnloadIdleFfmpeg() {
    // A prefetch that finished after the unload would leave them loaded.
    WaitForFfmpegPrefetch();
    {
        std::lock_guard<std::mutex> lock(g_loadLock);
        g_keepCodecs = false;
        if (g_holds == 0 && (g_loaded || g_early[0])) Unload();
    }
    WaitForFfmpegUnload();
}

void WaitForFfmpegUnload() {
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(g_loadLock);
        finished.swap(g_closer.thread);
    }
    if (finished.joinable()) finished.join();
}

namespace {

// The prefetch thread: maps and relocates what it is asked for, then, under
// the lock, hands what it opened over; what an unload meanwhile, or a load
// of the holders' own, made needless is closed again. The decoders are taken
// as a converter's load takes them, so that the first converter only counts
// a hold; a movie's five wait as the prefetch's own handles for the movie's
// load, which then only counts references.
void Prefetch() {
    for (;;) {
        bool asked[kTiers];
        int generation;
        {
            std::unique_lock<std::mutex> lock(g_loadLock);
            g_closed.wait(lock, [] { return !g_closing; });
            for (int t = 0; t < kTiers; ++t) {
                asked[t] = g_prefetchAsked[t];
                g_prefetchAsked[t] = false;
            }
            generation = g_unloads;
            if (g_open == 0) NoteLibrariesBefore(kCodecs, LoadedLibraries());
        }
        void* opened[kLibraryCount] = {};
        std::set<std::string> beforeMovies;
        bool reachedMovies = false;
        size_t count = 0;
        for (size_t i = 0; i < kTierLibraries[asked[kMovies] ? kMovies : kCodecs]; ++i) {
            if (i == kCodecLibraryCount) {
                beforeMovies = LoadedLibraries();
                reachedMovies = true;
            }
            if (!(opened[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL))) break;
            ++count;
        }
        std::vector<void*> surplus;
        bool again = false;
        // The decoders loaded ahead for sounds to come: what the libraries
        // only read while loading goes from the resident set again, as at a
        // movie's end (what the first sound uses comes back as it runs).
        bool releasePages = false;
        std::set<std::string> loadedBefore;
        {
            std::lock_guard<std::mutex> lock(g_loadLock);
            const bool current = generation == g_unloads;
            if (reachedMovies && current) NoteLibrariesBefore(kMovies, std::move(beforeMovies));
            if (asked[kCodecs] && current && count >= kCodecLibraryCount && g_open == 0 && !g_missing[kCodecs]) {
                for (size_t i = 0; i < kCodecLibraryCount; ++i) {
                    g_handles[i] = opened[i];
                    opened[i] = nullptr;
                }
                if (Install(kCodecs, 0)) {
                    g_loaded.store(&g_api, std::memory_order_release);
                    releasePages = !asked[kMovies] && g_before[kCodecs].taken;
                    if (releasePages) loadedBefore = g_before[kCodecs].names;
                } else {
                    MarkMissing(kCodecs);
                }
            }
            if (asked[kMovies]) {
                for (size_t i = 0; i < kLibraryCount; ++i) {
                    if (opened[i] && current && !g_early[i]) {
                        g_early[i] = opened[i];
                        opened[i] = nullptr;
                    }
                }
            }
            for (void* h : opened)
                if (h) surplus.push_back(h);
            again = g_prefetchAsked[kCodecs] || g_prefetchAsked[kMovies];
            if (!again) g_prefetching = false;
        }
        for (size_t i = surplus.size(); i-- > 0;) dlclose(surplus[i]);
        if (releasePages) ReleaseLibraryPagesNotIn(loadedBefore);
        if (!again) return;
    }
}

// With the lock held. A prefetch that runs takes the request up itself.
void StartPrefetch(Tier tier) {
    g_prefetchAsked[tier] = true;
    if (g_prefetching) return;
    // A finished prefetch's thread has left the lock for good.
    if (g_prefetch.thread.joinable()) g_prefetch.thread.join();
    g_prefetching = true;
    // Without a thread the holder loads them itself.
    try {
        g_prefetch.thread = std::thread(Prefetch);
    } catch (const std::system_error&) {
        g_prefetching = false;
        g_prefetchAsked[kCodecs] = g_prefetchAsked[kMovies] = false;
    }
}

}  // namespace

void PrefetchMovieLibraries() {
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (g_open == kLibraryCount || g_missing[kMovies] || g_early[kLibraryCount - 1]) return;
    StartPrefetch(kMovies);
}

void PrefetchSoundDecoders() {
    std::lock_guard<std::mutex> lock(g_loadLock);
    g_keepCodecs = true;
    if (g_open >= kCodecLibraryCount || g_missing[kCodecs]) return;
    StartPrefetch(kCodecs);
}

void WaitForFfmpegPrefetch() {
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(g_loadLock);
        finished.swap(g_prefetch.thread);
    }
    if (finished.joinable()) finished.join();
}

bool FfmpegPrefetched() {
    std::lock_guard<std::mutex> lock(g_loadLock);
    return g_early[kLibraryCount - 1] != nullptr;
}

const FfmpegApi* Ffmpeg() { return g_loaded.load(std::memory_order_acquire); }

bool HoldFfmpeg() { return AcquireFfmpeg() != nullptr; }

bool FfmpegLoaded() { return Ffmpeg() != nullptr; }

}  // namespace host
