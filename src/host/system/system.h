// Small services of the host: the C runtime's random generator as the game's
// scripts and effects expect it, the MMX flag, local time and the diagnostic
// line that every log line also goes to.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace host {

// The Windows C runtime's generator: s = s * 214013 + 2531011, result
// (s >> 16) & 0x7FFF, so RAND_MAX is 32767.
constexpr int kRandMax = 0x7FFF;
void Srand(uint32_t seed);
int Rand();

// 1 when the processor has MMX (CPUID leaf 1, EDX bit 23), unless a test has
// set an override (0 or 1; -1 removes it).
int HasMmx();
void SetMmxOverride(int value);

// 1 when the processor and the system run AVX2 code, unless a test has set
// an override: 0 makes the blitters take their paths without it; 1 counts
// only where the processor has AVX2; -1 removes the override.
int HasAvx2();
void SetAvx2Override(int value);

struct LocalTime {
    int year;    // e.g. 2026
    int month;   // 1..12
    int day;     // 1..31
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59
    int weekday; // 0 = Sunday
    int milliseconds;
};
LocalTime GetLocalTime();
// Tests fix the time; an empty function restores the real clock.
void SetLocalTimeSource(std::function<LocalTime()> source);

// Writes one CP932 line to standard error as UTF-8 (a trailing newline is
// added when missing). A hook lets tests capture the lines.
void DiagLine(std::string_view cp932);
void SetDiagHook(std::function<void(std::string_view cp932)> hook);
void SetDiagEcho(bool toStderr);

// TORVELUN_START=story: the game begins its story at once, as the title's new
// game does, without the logo and the title (for measuring start-up and for
// tools that drive a story). Anything else, or nothing, opens the title.
bool ParseStartSetting(const char* setting);

// Large blocks (pictures, surfaces) always as fresh anonymous pages: zero
// without a memset and untouched pages hold no memory. The allocator would
// otherwise raise its threshold after the first large free and hand later
// pictures dirty heap memory that calloc must clear. Called first thing.
void UseFreshPagesForLargeBlocks();
bool StoryStartRequested();

}  // namespace host
