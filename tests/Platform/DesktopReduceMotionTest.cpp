/*
 * Checks that a value of exactly 1 turns reduced motion on, and that any other listed value, or
 * none, leaves the question open instead of answering false.
 */
#include "Platform/Desktop/DesktopReduceMotion.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

TEST(DesktopReduceMotionTest, OnlyTheValueOneFixesReduceMotionFromTheEnvironment)
{
    struct Case {
        const char *value;
        std::optional<bool> expected;
    };
    // The null pointer is the unset variable; the value with a trailing blank shows that nothing
    // is trimmed.
    const Case cases[] = {{"1", true},        {nullptr, std::nullopt}, {"0", std::nullopt},
                          {"", std::nullopt}, {"true", std::nullopt},  {"1 ", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(DesktopReduceMotion::fromEnvironment(c.value), c.expected) << (c.value ? c.value : "(unset)");
}

} // namespace
} // namespace velquin
