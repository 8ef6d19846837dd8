/*
 * Pins down how counts of seconds and milliseconds since the epoch become time points, and how two
 * time points are subtracted. Both conversions return an empty optional for input that no time
 * point can hold, and the difference comes back in floating-point seconds.
 */
#include "HerdrClient/State/EpochSeconds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace velquin {
namespace {

using namespace std::chrono_literals;

TEST(EpochSecondsTest, ConvertsOnlyRepresentableFiniteSeconds)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        std::optional<TimePoint> expected;
    } cases[] = {
        {0, TimePoint{}},
        {1.5, TimePoint{1500ms}},
        {-1.5, TimePoint{-1500ms}},
        {1'700'000'000.25, TimePoint{1'700'000'000'250ms}},
        {9.0e9, TimePoint{std::chrono::seconds(9'000'000'000)}},
        {9.3e9, std::nullopt},
        {-9.3e9, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {infinity, std::nullopt},
        {-infinity, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.seconds);
        EXPECT_EQ(timePointFromEpochSeconds(testCase.seconds), testCase.expected);
    }
}

TEST(EpochSecondsTest, ConvertsMillisecondsWithoutLosingWholeOnes)
{
    // The limit is the same instant, now near 9.22e12. The 123 at the end of the second case must
    // survive exactly.
    const struct {
        double milliseconds;
        std::optional<TimePoint> expected;
    } cases[] = {
        {1500, TimePoint{1500ms}},
        {1'700'000'000'123, TimePoint{1'700'000'000'123ms}},
        {-2500, TimePoint{-2500ms}},
        {0.5, TimePoint{500us}},
        {9.0e12, TimePoint{std::chrono::milliseconds(9'000'000'000'000)}},
        {9.3e12, std::nullopt},
        {1e300, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.milliseconds);
        EXPECT_EQ(timePointFromEpochMilliseconds(testCase.milliseconds), testCase.expected);
    }
}

TEST(EpochSecondsTest, DifferencesNeverOverflow)
{
    const TimePoint start{std::chrono::seconds(1'800'000'000)};
    EXPECT_EQ(secondsBetween(start, start + 30s), 30.0);
    EXPECT_EQ(secondsBetween(start + 30s, start), -30.0);
    // The full span is about 1.84e10 seconds, twice what the clock's own duration can hold, so
    // subtracting the time points directly would overflow.
    EXPECT_GT(secondsBetween(TimePoint::min(), TimePoint::max()), 1.8e10);
    EXPECT_LT(secondsBetween(TimePoint::max(), TimePoint::min()), -1.8e10);
}

} // namespace
} // namespace velquin
