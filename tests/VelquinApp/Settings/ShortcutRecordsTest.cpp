/*
 * Pins the JSON form of a chord and of a user override, and the raw names that identify catalogue
 * entries. The decoding tables parse a text and expect either an exact value or a JSONError, and
 * the round-trip test encodes values and reads them back. An override holds an optional chord, so
 * its decoding depends on the chord rules tested first. The last test fixes the names and their
 * order.
 */
#include "VelquinApp/Settings/AppShortcutID.h"
#include "VelquinApp/Settings/GlobalKeyboardShortcut.h"
#include "VelquinApp/Settings/ShortcutOverrideRecord.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

struct ShortcutDecodeCase {
    const char *name;
    const char *json;
    // Empty means decode must throw instead of returning a partly filled chord.
    std::optional<GlobalKeyboardShortcut> expected;
};

class ShortcutDecoding : public testing::TestWithParam<ShortcutDecodeCase> {};

TEST_P(ShortcutDecoding, AcceptsOnlyTheThreeMembersWithTheirTypes)
{
    // Parsed outside the throw check, so a case with malformed JSON fails the test instead of
    // passing as a refusal by decode.
    const JSONValue value = JSONValue::parse(GetParam().json);
    if (GetParam().expected)
        EXPECT_EQ(GlobalKeyboardShortcut::decode(value), *GetParam().expected);
    else
        EXPECT_THROW(GlobalKeyboardShortcut::decode(value), JSONError);
}

// Decoding checks types and ranges, not whether the chord is usable: 65535 with no modifiers and
// an empty label is accepted, though make would refuse a chord without Ctrl or Super. Numbers are
// neither rounded nor wrapped, so 36.7, -1 and 70000 all throw, as does 1e30, which does not fit
// in 64 bits. 1048576 is 0x100000, the Super bit.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutDecoding,
    testing::Values(
        ShortcutDecodeCase{"CommandBracket", R"({"keyCode":33,"modifierRawValue":1048576,"keyLabel":"["})",
                           GlobalKeyboardShortcut{33, 0x100000, "["}},
        ShortcutDecodeCase{"ExtraMembersIgnored", R"({"keyCode":65535,"modifierRawValue":0,"keyLabel":"","x":[1]})",
                           GlobalKeyboardShortcut{65535, 0, ""}},
        ShortcutDecodeCase{"MissingLabel", R"({"keyCode":33,"modifierRawValue":1048576})", std::nullopt},
        ShortcutDecodeCase{"NullLabel", R"({"keyCode":33,"modifierRawValue":1048576,"keyLabel":null})", std::nullopt},
        ShortcutDecodeCase{"KeyCodeFraction", R"({"keyCode":36.7,"modifierRawValue":0,"keyLabel":"x"})", std::nullopt},
        ShortcutDecodeCase{"KeyCodeNegative", R"({"keyCode":-1,"modifierRawValue":0,"keyLabel":"x"})", std::nullopt},
        ShortcutDecodeCase{"KeyCodeTooLarge", R"({"keyCode":70000,"modifierRawValue":0,"keyLabel":"x"})", std::nullopt},
        ShortcutDecodeCase{"KeyCodeAsText", R"({"keyCode":"33","modifierRawValue":0,"keyLabel":"x"})", std::nullopt},
        ShortcutDecodeCase{"ModifiersNegative", R"({"keyCode":1,"modifierRawValue":-262144,"keyLabel":"x"})",
                           std::nullopt},
        ShortcutDecodeCase{"ModifiersFraction", R"({"keyCode":1,"modifierRawValue":0.5,"keyLabel":"x"})", std::nullopt},
        ShortcutDecodeCase{"LabelIsNumber", R"({"keyCode":1,"modifierRawValue":0,"keyLabel":5})", std::nullopt},
        ShortcutDecodeCase{"ModifiersTooLarge", R"({"keyCode":1,"modifierRawValue":1e30,"keyLabel":"x"})",
                           std::nullopt},
        ShortcutDecodeCase{"NotAnObject", R"([33,1048576,"["])", std::nullopt}),
    [](const testing::TestParamInfo<ShortcutDecodeCase> &info) { return info.param.name; });

TEST(ShortcutRecords, EncodeWritesEveryMemberAndDecodesBack)
{
    const GlobalKeyboardShortcut chord{36, 0x120000, "↩"};
    // Members are written in alphabetical order, not in the order of the struct. 0x120000 appears
    // in decimal as 1179648.
    EXPECT_EQ(chord.encode().serialized(), R"({"keyCode":36,"keyLabel":"↩","modifierRawValue":1179648})");
    EXPECT_EQ(GlobalKeyboardShortcut::decode(chord.encode()), chord);

    const ShortcutOverrideRecord disabled{true, std::nullopt};
    // A missing chord is left out rather than written as null. Reading accepts a null as well, as
    // the override table below shows.
    EXPECT_EQ(disabled.encode().serialized(), R"({"disabled":true})");
    const ShortcutOverrideRecord moved{false, chord};
    EXPECT_EQ(ShortcutOverrideRecord::decode(moved.encode()), moved);
}

struct OverrideDecodeCase {
    const char *name;
    const char *json;
    // Empty means decode must throw.
    std::optional<ShortcutOverrideRecord> expected;
};

class OverrideDecoding : public testing::TestWithParam<OverrideDecodeCase> {};

TEST_P(OverrideDecoding, NeedsDisabledAndAValidShortcutWhenOneIsThere)
{
    const JSONValue value = JSONValue::parse(GetParam().json);
    if (GetParam().expected)
        EXPECT_EQ(ShortcutOverrideRecord::decode(value), *GetParam().expected);
    else
        EXPECT_THROW(ShortcutOverrideRecord::decode(value), JSONError);
}

// The disabled member is required and must be a real boolean, so the text "true" is refused. An
// absent or null shortcut means no chord, but one that is present must be complete: without its
// keyLabel the whole record fails rather than losing just the chord.
INSTANTIATE_TEST_SUITE_P(
    Table, OverrideDecoding,
    testing::Values(
        OverrideDecodeCase{"Disabled", R"({"disabled":true})", ShortcutOverrideRecord{true, std::nullopt}},
        OverrideDecodeCase{"NullShortcut", R"({"disabled":false,"shortcut":null})",
                           ShortcutOverrideRecord{false, std::nullopt}},
        OverrideDecodeCase{"WithShortcut",
                           R"({"disabled":false,"shortcut":{"keyCode":36,"modifierRawValue":1179648,"keyLabel":"↩"}})",
                           ShortcutOverrideRecord{false, GlobalKeyboardShortcut{36, 0x120000, "↩"}}},
        OverrideDecodeCase{"MissingDisabled", R"({"shortcut":null})", std::nullopt},
        OverrideDecodeCase{"DisabledAsText", R"({"disabled":"true"})", std::nullopt},
        OverrideDecodeCase{"BadShortcut", R"({"disabled":false,"shortcut":{"keyCode":1,"modifierRawValue":0}})",
                           std::nullopt}),
    [](const testing::TestParamInfo<OverrideDecodeCase> &info) { return info.param.name; });

// These names are the keys of the override map, so renaming one would leave existing overrides
// under a key that no longer matches. The order matters as well, because it decides which of two
// equal custom chords wins.
TEST(AppShortcutIDs, RawValuesAreTheCaseNamesInCatalogueOrder)
{
    std::vector<std::string> raws;
    for (AppShortcutID id : allCases<AppShortcutID>) {
        raws.emplace_back(rawValue(id));
        // Checks that the lookup by name is the exact inverse for each entry, which also rules out
        // two entries sharing a name.
        EXPECT_EQ(appShortcutIDFromRawValue(rawValue(id)), id);
    }
    EXPECT_EQ(raws,
              (std::vector<std::string>{"sendRecommended", "previousStep",  "nextStep",  "arrowDown", "arrowUp",
                                        "approve",         "deny",          "pick1",     "pick2",     "pick3",
                                        "pick4",           "pick5",         "pick6",     "pick7",     "pick8",
                                        "pick9",           "previousAgent", "nextAgent", "sendTask",  "screenSaver"}));
    // The lookup is case-sensitive: "deny" is an entry and "Deny" is not.
    EXPECT_EQ(appShortcutIDFromRawValue("Deny"), std::nullopt);
    // Pick names start at 1, unlike the zero-based pick index.
    EXPECT_EQ(appShortcutIDFromRawValue("pick0"), std::nullopt);
}

} // namespace
} // namespace velquin
