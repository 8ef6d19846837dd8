#include "VelquinApp/ViewModel/SaturatingConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace velquin;

TEST(SaturatingConversionTest, NaNAndNegativesAreZeroAndHugeValuesTheLimit)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        std::int64_t expected;
    } cases[] = {
        {nan, 0},
        {-1.5, 0},
        {-infinity, 0},
        {0.0, 0},
        {59.9, 59},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {infinity, std::numeric_limits<std::int64_t>::max()},
        {9.2233720368547758e18, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(saturatedNonNegative<std::int64_t>(c.value), c.expected) << c.value;
    EXPECT_EQ(saturatedNonNegative<std::uint32_t>(5e9), std::numeric_limits<std::uint32_t>::max());
}
