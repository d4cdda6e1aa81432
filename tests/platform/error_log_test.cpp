/*
 * Checks the error log through its file, its remembered last message and the captured diagnostic
 * output, then the choice of clock and the wrapping millisecond time. The fixture fixes local time
 * and puts the process id in the file name, so a written line can be compared byte for byte. Mode
 * 0 leaves the disk alone, while mode 1 appends to the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/system/system.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "platform/app/clock.h"
#include "platform/app/error_log.h"
#include "support/recorders.h"

namespace {

std::string ReadFile(const char* name) {
    std::string s;
    if (FILE* f = std::fopen(name, "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

class ErrorLogTest : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    void SetUp() override {
        std::remove(kFile);
        // The fixed time yields the 20-byte prefix "03/07/26 21:05:09 : " that the cases below
        // compare with and count.
        host::SetLocalTimeSource([] { return host::LocalTime{2026, 3, 7, 21, 5, 9, 6, 0}; });
    }
    void TearDown() override {
        host::SetLocalTimeSource(nullptr);
        std::remove(kFile);
    }
    // ctest runs each case in its own process, in one folder: a name of its own.
    const std::string m_file = "error_log_test_" + std::to_string(getpid()) + ".txt";
    const char* const kFile = m_file.c_str();
};

TEST_F(ErrorLogTest, ModeZeroKeepsTheLastMessageAndWritesNothing) {
    CErrorLog log(kFile);
    for (int i = 0; i < 100; ++i) log.Printf("line %d", i);
    log.PrintInt(-5);
    EXPECT_EQ(log.GetLastMessage(), "-5");
    EXPECT_EQ(access(kFile, F_OK), -1);
}

TEST_F(ErrorLogTest, ModeOneAppendsDatedLines) {
    CErrorLog log(kFile);
    log.SetMode(1);
    log.Write("CreateWindow");
    log.Printf("DirectDrawCreate = %d", 3);
    EXPECT_EQ(ReadFile(kFile), "03/07/26 21:05:09 : CreateWindow\n03/07/26 21:05:09 : DirectDrawCreate = 3\n");
}

TEST_F(ErrorLogTest, OverLongTextIsCutAtAWholeCharacterNeverRefused) {
    CErrorLog log(kFile);
    log.SetMode(1);
    std::string kana;
    for (int i = 0; i < 400; ++i) kana += u8"あ"_sj.str();
    log.Write("x" + kana);  // odd length before the double-byte run
    std::string line = ReadFile(kFile);
    // The prefix, the "x" and the line end take 22 bytes, leaving 233 of 255, which hold 116 whole
    // pairs; half a pair would make the count below odd.
    EXPECT_LE(line.size(), 255u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ((line.size() - 1 - 20 - 1) % 2, 0u);  // prefix, "x", then whole pairs
    EXPECT_EQ(log.GetLastMessage(), "x" + kana);    // the last message stays whole

    log.Printf("%s", kana.c_str());
    std::string last = log.GetLastMessage();
    // The kana are 800 bytes here, so Printf has to cut them, whereas Write kept its whole text as
    // the last message.
    EXPECT_LE(last.size(), 511u);
    EXPECT_EQ(last.size() % 2, 0u);
}

TEST_F(ErrorLogTest, LinesAlsoReachTheDiagnosticOutput) {
    CErrorLog log(kFile);
    log.Printf("%s%d", "DirectDrawCreate = ", 7);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back(), "DirectDrawCreate = 7");
}

TEST(TimerResolution, TenMillisecondDeviceUsesTheTickCount) {
    host::TimerCaps ten{10, 1000}, nine{9, 1000};
    host::SetTimerCapsForTest(&ten);
    { CTimerResolution r; EXPECT_EQ(CTimerResolution::IsPreciseClock(), 0); }
    host::SetTimerCapsForTest(&nine);
    { CTimerResolution r; EXPECT_EQ(CTimerResolution::IsPreciseClock(), 1); }
    host::SetTimerCapsForTest(nullptr);
    EXPECT_EQ(CTimerResolution::GetMinPeriod(), 1u);
}

TEST(Clock, WrapsAndFollowsTheFakeClock) {
    host::FakeClock clock(0xFFFFFFF0u);
    uint32_t start = GetTime();
    clock.Advance(0x20);
    // The time wraps to 0x10, and unsigned subtraction still gives 0x20. The sleep below moves the
    // fake clock by 5 more.
    EXPECT_EQ(GetTime() - start, 0x20u);
    host::SleepMs(5);
    EXPECT_EQ(GetTime() - start, 0x25u);
}

}  // namespace
