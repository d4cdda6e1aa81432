/*
 * Keeps process-wide settings behind plain functions: a random state, two processor-feature
 * overrides, a replaceable time source, and a hook and echo flag for diagnostic lines. The
 * overrides are atomics that hold -1 while unset. The time source and the diagnostic settings each
 * have a mutex, and both locks stay held while the caller's function runs. A diagnostic line
 * reaches the hook first, as raw CP932 bytes, and then, unless the echo is off, standard error as
 * UTF-8.
 */
#include "host/system/system.h"

#include <cpuid.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "host/text/encoding.h"

namespace host {
namespace {

uint32_t g_randState = 1;
std::atomic<int> g_mmxOverride{-1};
std::atomic<int> g_avx2Override{-1};

// Built on first use, so a static initialiser elsewhere may already call in.
std::mutex& TimeMutex() {
    static std::mutex m;
    return m;
}
std::function<LocalTime()>& TimeSource() {
    static std::function<LocalTime()> f;
    return f;
}

std::mutex& DiagMutex() {
    static std::mutex m;
    return m;
}
std::function<void(std::string_view)>& DiagHook() {
    static std::function<void(std::string_view)> f;
    return f;
}
bool g_diagEcho = true;

}  // namespace

void Srand(uint32_t seed) { g_randState = seed; }

int Rand() {
    // Unsigned arithmetic wraps at 2^32. From seed 1 the state becomes 2745024, and the result is
    // 2745024 >> 16 = 41.
    g_randState = g_randState * 214013u + 2531011u;
    return static_cast<int>((g_randState >> 16) & 0x7FFF);
}

int HasMmx() {
    int o = g_mmxOverride.load();
    if (o >= 0) return o;
    // Asked once: every image asks, and under a hypervisor each CPUID is a
    // trip out of the guest.
    static const int mmx = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
        return static_cast<int>((d >> 23) & 1);
    }();
    return mmx;
}

void SetMmxOverride(int value) { g_mmxOverride.store(value < 0 ? -1 : (value ? 1 : 0)); }

int HasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    // The compiler's check also asks whether the system saves the wide registers.
    static const int avx2 = __builtin_cpu_supports("avx2") ? 1 : 0;
#else
    constexpr int avx2 = 0;
#endif
    const int o = g_avx2Override.load(std::memory_order_relaxed);
    // The mask lets an override switch the feature off but not on: 1 & 0 stays 0 on a processor
    // without it.
    return o >= 0 ? o & avx2 : avx2;
}

void SetAvx2Override(int value) { g_avx2Override.store(value < 0 ? -1 : (value ? 1 : 0)); }

LocalTime GetLocalTime() {
    {
        std::lock_guard<std::mutex> lock(TimeMutex());
        // Runs under the lock, so a source must not call GetLocalTime or SetLocalTimeSource
        // itself.
        if (TimeSource()) return TimeSource()();
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                     t.tm_sec,         t.tm_wday,    static_cast<int>(ts.tv_nsec / 1000000)};
}

void SetLocalTimeSource(std::function<LocalTime()> source) {
    std::lock_guard<std::mutex> lock(TimeMutex());
    TimeSource() = std::move(source);
}

void DiagLine(std::string_view cp932) {
    // Held through the hook and the write, so lines of several threads come out one after another;
    // a hook that logged a line itself would deadlock.
    std::lock_guard<std::mutex> lock(DiagMutex());
    if (DiagHook()) DiagHook()(cp932);
    if (!g_diagEcho) return;
    std::string line = Cp932ToUtf8Lossy(cp932);
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void SetDiagHook(std::function<void(std::string_view)> hook) {
    std::lock_guard<std::mutex> lock(DiagMutex());
    DiagHook() = std::move(hook);
}

void SetDiagEcho(bool toStderr) {
    std::lock_guard<std::mutex> lock(DiagMutex());
    g_diagEcho = toStderr;
}

bool ParseStartSetting(const char* setting) { return setting && std::strcmp(setting, "story") == 0; }

void UseFreshPagesForLargeBlocks() { mallopt(M_MMAP_THRESHOLD, 256 * 1024); }

bool StoryStartRequested() { return ParseStartSetting(std::getenv("TORVELUN_START")); }

}  // namespace host
