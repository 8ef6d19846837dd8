// How the automation commands read their argument: a reader takes the whole argument or nothing.
#include "VelquinApp/Shell/UITestArguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace UITestArguments;

// One row of the integer table. The name becomes the suffix of the test's own name, so it must be
// unique in the suite and hold only characters gtest accepts there.
struct IntegerCase {
    const char *name;
    std::string text;
    // No value means the reader must refuse the text; a present number must match exactly.
    std::optional<std::int64_t> expected;
};

class ChooseIndexTest : public ::testing::TestWithParam<IntegerCase> {};

// Comparing two optionals checks both outcomes in one line. A reader that turned "x" into 0 would
// fail here, since a present 0 does not equal an absent value.
TEST_P(ChooseIndexTest, ReadsASignedSixtyFourBitDecimalOrNothing)
{
    EXPECT_EQ(integer<std::int64_t>(GetParam().text), GetParam().expected);
}

// The long numbers stand on either side of the signed limits: 9223372036854775807 is 2^63 - 1 and
// is read, one more is refused. 18446744073709551616 is 2^64, which would wrap round to 0 in a
// reader that added up digits in 64 bits without checking for overflow.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ChooseIndexTest,
    ::testing::Values(IntegerCase{"Plain", "2", 2}, IntegerCase{"LeadingPlus", "+2", 2},
                      IntegerCase{"NegativePassedOn", "-3", -3}, IntegerCase{"Empty", "", std::nullopt},
                      IntegerCase{"LeadingSpace", " 2", std::nullopt}, IntegerCase{"TrailingSpace", "2 ", std::nullopt},
                      IntegerCase{"Word", "x", std::nullopt}, IntegerCase{"SignAlone", "-", std::nullopt},
                      IntegerCase{"TwoSigns", "+-2", std::nullopt}, IntegerCase{"Hex", "0x10", std::nullopt},
                      IntegerCase{"Largest", "9223372036854775807", INT64_MAX},
                      IntegerCase{"TwoToTheSixtyThree", "9223372036854775808", std::nullopt},
                      IntegerCase{"Smallest", "-9223372036854775808", INT64_MIN},
                      IntegerCase{"BelowSmallest", "-9223372036854775809", std::nullopt},
                      IntegerCase{"BeyondSixtyFourBits", "18446744073709551616", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UITestArgumentsTest, UnsignedWidthsKeepToTheirRange)
{
    // Each width is tried at its largest value and, for 16 and 32 bits, at one more. 65536 cut
    // down to sixteen bits would be 0, so a reader that narrowed its result without a check would
    // return a number here instead of nothing.
    EXPECT_EQ(integer<std::uint16_t>("65535"), 65535);
    EXPECT_EQ(integer<std::uint16_t>("65536"), std::nullopt);
    // Converted to sixteen unsigned bits, -1 would become 65535, a valid-looking number; the sign
    // has to be refused instead.
    EXPECT_EQ(integer<std::uint16_t>("-1"), std::nullopt);
    EXPECT_EQ(integer<std::uint32_t>("4294967295"), 4294967295u);
    EXPECT_EQ(integer<std::uint32_t>("4294967296"), std::nullopt);
    // This is above INT64_MAX, so an implementation that read every width through a signed 64-bit
    // number could not return it.
    EXPECT_EQ(integer<std::uint64_t>("18446744073709551615"), UINT64_MAX);
}

struct AgentCase {
    const char *name;
    std::string text;
    // The session id comes first and the pane id second, in the order of the words.
    std::optional<AgentRef> expected;
};

class SelectArgumentTest : public ::testing::TestWithParam<AgentCase> {};

TEST_P(SelectArgumentTest, TakesExactlyTwoWordsBetweenAnyNumberOfSpaces)
{
    EXPECT_EQ(agentRef(GetParam().text), GetParam().expected);
}

// Runs of spaces and spaces at the ends make no empty words, so "  local:a p1 " still counts as
// two. The text with a tab is a single word and is refused just as "local:a" alone is.
INSTANTIATE_TEST_SUITE_P(Arguments, SelectArgumentTest,
                         ::testing::Values(AgentCase{"OneSpace", "local:a p1", AgentRef{"local:a", "p1"}},
                                           AgentCase{"TwoSpaces", "local:a  p1", AgentRef{"local:a", "p1"}},
                                           AgentCase{"OuterSpaces", "  local:a p1 ", AgentRef{"local:a", "p1"}},
                                           AgentCase{"ThreeWords", "local:a p1 p2", std::nullopt},
                                           AgentCase{"OneWord", "local:a", std::nullopt},
                                           AgentCase{"Empty", "", std::nullopt},
                                           // Only the space character separates.
                                           AgentCase{"Tab", "local:a\tp1", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

// One row for the four-word shortcut argument: id, key code, modifier bits, label.
struct AssignmentCase {
    const char *name;
    std::string text;
    std::optional<ShortcutAssignment> expected;
};

class ShortcutAssignArgumentTest : public ::testing::TestWithParam<AssignmentCase> {};

TEST_P(ShortcutAssignArgumentTest, ReadsIdKeyCodeKeptModifierBitsAndLabel)
{
    EXPECT_EQ(shortcutAssignment(GetParam().text), GetParam().expected);
}

// The modifier bits both accepted rows must end up with. Control and Option together are 786432,
// the number written in the argument texts.
constexpr std::uint64_t controlOption = GlobalKeyboardShortcut::controlBit | GlobalKeyboardShortcut::optionBit;

// In the second row 852225 is 786432 + 65793, and the 65793 must be masked away rather than make
// the argument invalid. Key code 65536 is one past sixteen bits and would turn into 0 if it were
// narrowed. The id is matched with its case, so "sendrecommended" finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ShortcutAssignArgumentTest,
    ::testing::Values(AssignmentCase{"ControlOptionReturn", "sendRecommended 36 786432 \u21A9",
                                     ShortcutAssignment{AppShortcutID::sendRecommended, {36, controlOption, "\u21A9"}}},
                      // 786432 plus the Caps Lock bit and a low device bit.
                      AssignmentCase{"ExtraBitsDropped", "pick2 19 852225 2",
                                     ShortcutAssignment{AppShortcutID::pick2, {19, controlOption, "2"}}},
                      AssignmentCase{"KeyCodeAbove16Bits", "sendRecommended 65536 786432 \u21A9", std::nullopt},
                      AssignmentCase{"FifthWord", "sendRecommended 36 786432 \u21A9 extra", std::nullopt},
                      AssignmentCase{"UnknownId", "sendrecommended 36 786432 \u21A9", std::nullopt},
                      AssignmentCase{"NegativeFlags", "sendRecommended 36 -1 \u21A9", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UITestArgumentsTest, OnlyExactlyOnSwitchesOn)
{
    EXPECT_TRUE(isOn("on"));
    // No trimming and no folding of case. Whatever is not the exact word counts as off, with no
    // third outcome for a word that is not understood.
    for (const char *text : {"ON", "On", "true", "1", "", " on", "on "})
        EXPECT_FALSE(isOn(text)) << text;
}

TEST(UITestArgumentsTest, AWindowSnapshotNeedsATitleAndAPath)
{
    // The last word is the path and the words before it are the title, joined again with single
    // spaces. The double space after "Set" is therefore gone from the result, and a path with a
    // space in it cannot be given.
    EXPECT_EQ(windowSnapshot("Set  up Velquin shot.png"), (WindowSnapshotRequest{"Set up Velquin", "shot.png"}));
    EXPECT_EQ(windowSnapshot("Welcome shot.png"), (WindowSnapshotRequest{"Welcome", "shot.png"}));
    // A single word is taken as the path, which leaves no title.
    EXPECT_EQ(windowSnapshot("shot.png"), std::nullopt);
    EXPECT_EQ(windowSnapshot("   "), std::nullopt);
}

} // namespace
} // namespace velquin
