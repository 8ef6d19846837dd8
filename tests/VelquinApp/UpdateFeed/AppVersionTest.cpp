/*
 * Checks how version texts are parsed, compared and hashed. The parse cases pair a text with its
 * expected numbers, or with nothing when it must be refused, and the order cases pair a lesser
 * version with a greater one. The remaining tests cover the kept text, equality across different
 * lengths, and the versions of the system and of the build.
 */
#include "VelquinApp/UpdateFeed/AppVersion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

struct ParseCase {
    std::string text;
    std::optional<std::vector<std::int64_t>> components;
};

class AppVersionParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AppVersionParseTest, ParsesDottedDecimalNumbersOnly)
{
    const ParseCase &c = GetParam();
    const std::optional<AppVersion> version = AppVersion::parse(c.text);
    // Stops when only one side has a value, so the expected numbers can be dereferenced below.
    ASSERT_EQ(version.has_value(), c.components.has_value()) << "text: [" << c.text << "]";
    if (version) {
        EXPECT_EQ(version->components(), *c.components);
    }
}

// The limits are tested from both sides: eight numbers pass and nine do not, nine digits pass and
// ten do not. Surrounding whitespace is dropped and "007" reads as 7, but a sign, a prefix, a
// suffix or an empty place refuses the whole text.
INSTANTIATE_TEST_SUITE_P(
    Texts, AppVersionParseTest,
    ::testing::Values(ParseCase{" 1.2.3\n", std::vector<std::int64_t>{1, 2, 3}},
                      ParseCase{"007", std::vector<std::int64_t>{7}},
                      ParseCase{"1.2.3.4.5.6.7.8", std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8}},
                      ParseCase{"999999999", std::vector<std::int64_t>{999999999}},
                      ParseCase{"1.2.3.4.5.6.7.8.9", std::nullopt}, ParseCase{"1234567890", std::nullopt},
                      ParseCase{"", std::nullopt}, ParseCase{"   ", std::nullopt}, ParseCase{"v1.2", std::nullopt},
                      ParseCase{"1.2-beta", std::nullopt}, ParseCase{"1..2", std::nullopt},
                      ParseCase{".5", std::nullopt}, ParseCase{"1.", std::nullopt},
                      ParseCase{"1.4 (beta)", std::nullopt}, ParseCase{"+1", std::nullopt},
                      // An Arabic-Indic digit is a digit, but not an ASCII one.
                      ParseCase{"1.\xD9\xA3", std::nullopt}));

TEST(AppVersionTest, KeepsTheTrimmedTextAsWritten)
{
    EXPECT_EQ(AppVersion::parse(" 1.2.3\n")->rawValue(), "1.2.3");
    EXPECT_EQ(AppVersion::parse("1.2")->rawValue(), "1.2");
    EXPECT_EQ(AppVersion::parse("1.2.0")->rawValue(), "1.2.0");
}

struct OrderCase {
    std::string lesser;
    std::string greater;
};

class AppVersionOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AppVersionOrderTest, ComparesNumberByNumber)
{
    // Both texts must parse, since the result is dereferenced unchecked.
    const AppVersion lesser = *AppVersion::parse(GetParam().lesser);
    const AppVersion greater = *AppVersion::parse(GetParam().greater);
    EXPECT_TRUE(lesser < greater);
    EXPECT_TRUE(greater > lesser);
    EXPECT_TRUE(lesser <= greater);
    EXPECT_FALSE(lesser >= greater);
    EXPECT_FALSE(lesser == greater);
}

// "1.9" comes before "1.10" because 9 is less than 10, although plain text order would say the
// opposite. "1" counts as 1.0.0 and so precedes "1.0.1".
INSTANTIATE_TEST_SUITE_P(Pairs, AppVersionOrderTest,
                         ::testing::Values(OrderCase{"1.9", "1.10"}, OrderCase{"1.99.99", "2"}, OrderCase{"1", "1.0.1"},
                                           OrderCase{"0.0.9", "0.1"}));

TEST(AppVersionTest, MissingPlacesCountAsZeroForEqualityAndHash)
{
    const AppVersion a = *AppVersion::parse("1.2");
    const AppVersion b = *AppVersion::parse("1.2.0");
    // Differs from "1.2" in a leading zero and two trailing places, none of which may affect
    // equality or the hash.
    const AppVersion c = *AppVersion::parse("01.2.0.0");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b == c);
    // Equal versions must hash alike, or a hashed container would treat "1.2" and "1.2.0" as
    // different keys.
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.hash(), c.hash());
    EXPECT_EQ(AppVersion::parse("0.0")->hash(), AppVersion::parse("0")->hash());
    EXPECT_NE(a.hash(), AppVersion::parse("1.2.1")->hash());
}

TEST(AppVersionTest, SystemVersionIsNeverMissing)
{
    EXPECT_EQ(AppVersion::currentSystem(6, 1, 0).rawValue(), "6.1.0");
    // A negative major number gives "0" as a whole; the 2 and 3 are dropped.
    EXPECT_EQ(AppVersion::currentSystem(-1, 2, 3).rawValue(), "0");
}

TEST(AppVersionTest, TheBuildKnowsItsOwnVersion) { EXPECT_TRUE(AppVersion::current().has_value()); }

} // namespace
} // namespace velquin
