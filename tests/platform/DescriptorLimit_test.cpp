/*
 * Lowers the soft open-file limit to 64, then checks that RaiseDescriptorLimit lifts it to the
 * hard limit and returns that value.
 */
#include "platform/DescriptorLimit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

TEST(DescriptorLimitTest, TheSoftLimitRisesToTheHardLimit) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max <= 64) GTEST_SKIP() << "the hard limit leaves no room below it";
    const rlimit lowered{64, original.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const size_t raised = plat::RaiseDescriptorLimit();
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    ::setrlimit(RLIMIT_NOFILE, &original);
    EXPECT_EQ(now.rlim_cur, original.rlim_max);
    EXPECT_EQ(now.rlim_max, original.rlim_max);
    EXPECT_EQ(raised, static_cast<size_t>(original.rlim_max));
}

}  // namespace
