// The processor flags the blitters choose their paths by, and the overrides
// that let the tests run every path on one machine.
#include <gtest/gtest.h>

#include <cpuid.h>

#include "host/system/system.h"

namespace {

TEST(CpuFlags, OverridesChooseAPathAndNeverClaimWhatTheProcessorLacks) {
    const int avx2 = __builtin_cpu_supports("avx2") ? 1 : 0;
    EXPECT_EQ(host::HasAvx2(), avx2);
    host::SetAvx2Override(0);
    EXPECT_EQ(host::HasAvx2(), 0);
    host::SetAvx2Override(7);
    EXPECT_EQ(host::HasAvx2(), avx2);
    host::SetAvx2Override(-3);
    EXPECT_EQ(host::HasAvx2(), avx2);

    unsigned a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
    const int mmx = static_cast<int>((d >> 23) & 1);
    EXPECT_EQ(host::HasMmx(), mmx);
    host::SetMmxOverride(0);
    EXPECT_EQ(host::HasMmx(), 0);
    host::SetMmxOverride(2);
    EXPECT_EQ(host::HasMmx(), 1);
    host::SetMmxOverride(-1);
    EXPECT_EQ(host::HasMmx(), mmx);
}

}  // namespace
