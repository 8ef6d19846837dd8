/*
 * Checks the delay computed for each reconnect attempt and the real sleeper that waits it out,
 * including its early return on a stop request.
 */
#include "HerdrClient/Protocol/BackoffPolicy.h"
#include "HerdrClient/Protocol/BackoffSleeping.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

TEST(BackoffPolicyTest, DefaultDoublesFromAQuarterSecondUpToFive)
{
    const BackoffPolicy policy = BackoffPolicy::defaultPolicy();
    EXPECT_EQ(policy, (BackoffPolicy{.base = 0.25, .max = 5.0, .multiplier = 2.0}));
    const struct {
        int attempt;
        double seconds;
    } cases[] = {{-3, 0}, {0, 0}, {1, 0.25}, {2, 0.5}, {3, 1}, {4, 2}, {5, 4}, {6, 5}, {7, 5}, {100, 5}, {5000, 5}};
    // Attempt 5 gives 0.25 * 2^4 = 4; attempt 6 would give 8 and is capped at 5. Attempts of zero
    // or less wait nothing, and attempt 5000, whose power exceeds a double's range, must still
    // give 5.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.attempt);
        EXPECT_DOUBLE_EQ(policy.delay(testCase.attempt), testCase.seconds);
    }
}

TEST(BackoffPolicyTest, OtherPoliciesFollowTheSameRule)
{
    const BackoffPolicy policy{.base = 1, .max = 30, .multiplier = 3};
    EXPECT_DOUBLE_EQ(policy.delay(1), 1);
    // 1 * 3^2 = 9; attempt 5 would reach 81 and is capped at 30.
    EXPECT_DOUBLE_EQ(policy.delay(3), 9);
    EXPECT_DOUBLE_EQ(policy.delay(4), 27);
    EXPECT_DOUBLE_EQ(policy.delay(5), 30);
}

TEST(ThreadBackoffSleeperTest, SleepsTheWholeDurationUnlessStopped)
{
    ThreadBackoffSleeper sleeper;
    std::stop_source running;
    EXPECT_TRUE(sleeper.sleepFor(std::chrono::milliseconds(1), running.get_token()));
    std::stop_source stopped;
    stopped.request_stop();
    // An hour would time the test out, were the stop not seen before waiting.
    EXPECT_FALSE(sleeper.sleepFor(std::chrono::hours(1), stopped.get_token()));
}

} // namespace
} // namespace velquin
