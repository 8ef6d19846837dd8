/*
 * Draws 64 identifiers, checks that each has the shape of an upper-case version 4 UUID, and checks
 * that no two are equal.
 */
#include "HerdrClient/Support/Random/RandomBytes.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

using namespace velquin;

TEST(RandomUUIDText, IsAVersion4UUIDInUpperCaseHex)
{
    // The fixed 4 is the version digit, and [89AB] pins the two variant bits.
    const std::regex format("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int draw = 0; draw < 64; ++draw) {
        const std::string uuid = randomUUIDText();
        EXPECT_TRUE(std::regex_match(uuid, format)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 64u);
}
