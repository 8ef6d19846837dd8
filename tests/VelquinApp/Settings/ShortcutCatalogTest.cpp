/*
 * Checks how a key chord is built and spelled, how the modifier setting, user overrides and a
 * screen saver chord resolve into a chord or a reason for each catalogue entry, and when a newly
 * recorded chord is refused. Most checks are tables: a case struct holds the input and the
 * expected result, a parameterised body makes the call, and the printer lambda turns the case name
 * into the test name. The recording checks feed the result of resolve into rejection, so a change
 * in resolution can show up there too. Cases share no state and can run in any order.
 */
#include "VelquinApp/Settings/AppShortcutCatalog.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace velquin {
namespace {

using Catalog = std::map<std::string, ShortcutOverrideRecord>;
// Named after the words displayText prints, so super is commandBit. Some expected values are
// written as numbers: super | shift equals 0x120000.
constexpr std::uint64_t ctrl = GlobalKeyboardShortcut::controlBit, alt = GlobalKeyboardShortcut::optionBit,
                        shift = GlobalKeyboardShortcut::shiftBit, super = GlobalKeyboardShortcut::commandBit;

// --- the validating constructor and the texts of a chord ----------------------------------------

struct MakeCase {
    // Becomes part of the test name, so it must be unique within its table and hold only letters
    // and digits or underscores.
    const char *name;
    // Signed and wider than the 16-bit code a chord is built from, so that -1 and 70000 can reach
    // make and be refused there instead of wrapping on the way in.
    std::int64_t keyCode;
    std::uint64_t flags;
    std::optional<std::string> characters;
    // Empty means make must refuse the input.
    std::optional<GlobalKeyboardShortcut> expected;
    // Compared only when make returns a chord, which is why refused rows leave it as an empty
    // string.
    const char *displayText;
};

class ChordMaking : public testing::TestWithParam<MakeCase> {};

TEST_P(ChordMaking, NeedsCtrlOrSuperAndALabel)
{
    const MakeCase &c = GetParam();
    const std::optional<GlobalKeyboardShortcut> chord = GlobalKeyboardShortcut::make(c.keyCode, c.flags, c.characters);
    EXPECT_EQ(chord, c.expected);
    // A refused input has no chord to read. The comparison above has already judged the refusal
    // itself.
    if (chord) {
        EXPECT_EQ(chord->displayText(), c.displayText);
    }
}

// Shift or Alt alone is not enough, and an empty character string is refused just like a missing
// one. Unknown modifier bits are masked off rather than refused: super | shift | 0x10000 goes in
// and 0x120000 comes out. Key codes 49 and 36 get the fixed labels "Space" and "↩", while other
// labels are the upper-cased characters, including non-ASCII ones. 70000 fails because it is above
// 65535.
INSTANTIATE_TEST_SUITE_P(
    Table, ChordMaking,
    testing::Values(
        MakeCase{"CtrlAltS", 1, ctrl | alt, "s", GlobalKeyboardShortcut{1, ctrl | alt, "S"}, "Ctrl+Alt+S"},
        MakeCase{"AltAloneRefused", 1, alt, "s", std::nullopt, ""},
        MakeCase{"ShiftAloneRefused", 1, shift, "s", std::nullopt, ""},
        MakeCase{"CapsLockBitDropped", 0, super | shift | 0x10000, "a", GlobalKeyboardShortcut{0, 0x120000, "A"},
                 "Shift+Super+A"},
        MakeCase{"SpaceHasItsName", 49, super, " ", GlobalKeyboardShortcut{49, super, "Space"}, "Super+Space"},
        MakeCase{"ReturnIgnoresItsCharacters", 36, super, "\r", GlobalKeyboardShortcut{36, super, "↩"}, "Super+↩"},
        MakeCase{"DeadKeyRefused", 39, ctrl, "", std::nullopt, ""},
        MakeCase{"NoCharactersRefused", 100, ctrl, std::nullopt, std::nullopt, ""},
        MakeCase{"KeyCodeTooLarge", 70000, ctrl, "x", std::nullopt, ""},
        MakeCase{"NegativeKeyCode", -1, ctrl, "x", std::nullopt, ""},
        MakeCase{"AllFourInTheirOrder", 40, ctrl | alt | shift | super, "k",
                 GlobalKeyboardShortcut{40, ctrl | alt | shift | super, "K"}, "Ctrl+Alt+Shift+Super+K"},
        MakeCase{"NonASCIIUpperCased", 41, ctrl, "é", GlobalKeyboardShortcut{41, ctrl, "É"}, "Ctrl+É"}),
    [](const testing::TestParamInfo<MakeCase> &info) { return info.param.name; });

// Fixed keys are named from the key code, so 125 gives "Down" even with the label "whatever". For
// other keys the label is lower-cased, so "Y" gives "y".
TEST(ChordTexts, KeyEquivalentsFollowTheKeyCodeForFixedKeysAndTheLabelOtherwise)
{
    EXPECT_EQ((GlobalKeyboardShortcut{16, ctrl, "Y"}.keyEquivalent()), "y");
    EXPECT_EQ((GlobalKeyboardShortcut{125, ctrl, "whatever"}.keyEquivalent()), "Down");
    // The sequence text says Meta where displayText says Super, because Qt key sequences use that
    // name.
    EXPECT_EQ((GlobalKeyboardShortcut{33, super, "["}.keySequenceText()), "Meta+[");
    // The label is the symbol "↩", but a key sequence needs the word Return, so this text cannot
    // be built from the label.
    EXPECT_EQ((GlobalKeyboardShortcut{36, ctrl | alt | shift | super, "↩"}.keySequenceText()),
              "Ctrl+Alt+Shift+Meta+Return");
    EXPECT_EQ((GlobalKeyboardShortcut{41, ctrl, "É"}.keyEquivalent()), "é");
    // Key code 7 has no fixed name, so an empty label leaves nothing to call the key and the whole
    // text is missing.
    EXPECT_EQ((GlobalKeyboardShortcut{7, ctrl, ""}.keySequenceText()), std::nullopt);
}

// --- resolution ---------------------------------------------------------------------------------

GlobalKeyboardShortcut chord(std::uint16_t keyCode, std::uint64_t modifiers, const char *label)
{
    // Fills the members directly without going through make, so tables can hold chords that make
    // refuses, such as Alt+S in the recording cases.
    return {keyCode, modifiers, label};
}

// An enabled override: the leading false is the disabled flag.
ShortcutOverrideRecord custom(GlobalKeyboardShortcut shortcut) { return {false, std::move(shortcut)}; }

struct ResolveCase {
    const char *name;
    HotkeyModifier modifier;
    // Keyed by the raw name of an entry. Keys that match no entry are allowed and must change
    // nothing.
    Catalog overrides;
    // Passed separately from the overrides, because an override stored under "screenSaver" is
    // ignored.
    std::optional<GlobalKeyboardShortcut> screenSaver;
    std::map<AppShortcutID, ResolvedShortcut> expected; // only the entries the case is about
};

class Resolution : public testing::TestWithParam<ResolveCase> {};

TEST_P(Resolution, GivesEachEntryItsChordOrWhyNot)
{
    const ResolveCase &c = GetParam();
    const ResolvedShortcuts resolved = AppShortcutCatalog::resolve(c.modifier, c.overrides, c.screenSaver);
    // Entries that end up without a chord still have a place in the result. Asserting stops the
    // test before the lookups below if the size is wrong.
    ASSERT_EQ(resolved.size(), 20u);
    // Entries the case does not list go unchecked. The raw name is printed because several entries
    // share this one comparison.
    for (const auto &[id, expected] : c.expected)
        EXPECT_EQ(resolved.at(id), expected) << rawValue(id);
}

// The members are the effective chord, the reason it is missing, whether it was set by the user,
// and whether the entry is switched off. A default has neither a reason nor a flag.
ResolvedShortcut defaultOf(GlobalKeyboardShortcut shortcut)
{
    return {std::move(shortcut), std::nullopt, false, false};
}

// The modifier setting changes defaults such as Approve, while previousAgent and sendTask keep
// Super. A custom chord beats a default even of an earlier entry: Deny on Alt+Super+Y leaves
// Approve without one. Between two custom chords the earlier entry wins, so pick2 keeps Ctrl+X;
// nextAgent gets a reason, stays marked as custom and does not fall back to its default. Two
// defaults may share a chord, as both send entries do under command. A disabled entry claims
// nothing, not even its stored chord. Names are case-sensitive, so "Deny" does not disable Deny.
INSTANTIATE_TEST_SUITE_P(
    Table, Resolution,
    testing::Values(
        ResolveCase{"Defaults",
                    HotkeyModifier::controlOption,
                    {},
                    std::nullopt,
                    {{AppShortcutID::sendRecommended, defaultOf(chord(36, ctrl | alt, "↩"))},
                     {AppShortcutID::pick1, defaultOf(chord(18, ctrl | alt, "1"))},
                     {AppShortcutID::pick5, defaultOf(chord(23, ctrl | alt, "5"))},
                     {AppShortcutID::arrowUp, defaultOf(chord(126, ctrl | alt, "↑"))},
                     {AppShortcutID::previousAgent, defaultOf(chord(33, super, "["))},
                     {AppShortcutID::sendTask, defaultOf(chord(36, super, "↩"))},
                     {AppShortcutID::screenSaver, ResolvedShortcut{}}}},
        ResolveCase{"DefaultsOfTwoGroupsShareAChord",
                    HotkeyModifier::command,
                    {},
                    std::nullopt,
                    {{AppShortcutID::sendRecommended, defaultOf(chord(36, super, "↩"))},
                     {AppShortcutID::sendTask, defaultOf(chord(36, super, "↩"))}}},
        ResolveCase{"CustomChordBeatsALaterDefault",
                    HotkeyModifier::commandOption,
                    {{"deny", custom(chord(16, alt | super, "Y"))}},
                    std::nullopt,
                    {{AppShortcutID::deny, ResolvedShortcut{chord(16, alt | super, "Y"), std::nullopt, true, false}},
                     {AppShortcutID::approve,
                      ResolvedShortcut{std::nullopt, "Alt+Super+Y matches Deny, so this one is not registered.", false,
                                       false}}}},
        ResolveCase{"TwoCustomChordsEarlierEntryWins",
                    HotkeyModifier::controlOption,
                    {{"pick2", custom(chord(7, ctrl, "X"))}, {"nextAgent", custom(chord(7, ctrl, "X"))}},
                    std::nullopt,
                    {{AppShortcutID::pick2, ResolvedShortcut{chord(7, ctrl, "X"), std::nullopt, true, false}},
                     {AppShortcutID::nextAgent,
                      ResolvedShortcut{std::nullopt, "Ctrl+X matches Pick answer 2, so this one is not registered.",
                                       true, false}}}},
        ResolveCase{
            "ScreenSaverLosesToAnEffectiveChord",
            HotkeyModifier::controlOption,
            {},
            chord(36, ctrl | alt, "↩"),
            {{AppShortcutID::sendRecommended, defaultOf(chord(36, ctrl | alt, "↩"))},
             {AppShortcutID::screenSaver,
              ResolvedShortcut{std::nullopt, "Ctrl+Alt+↩ matches Send recommended, so this one is not registered.",
                               true, false}}}},
        ResolveCase{"DisabledOverrideFreesItsDefault",
                    HotkeyModifier::controlOption,
                    {{"approve", {true, chord(45, ctrl | alt, "N")}}, {"deny", custom(chord(16, ctrl | alt, "Y"))}},
                    std::nullopt,
                    {{AppShortcutID::approve, ResolvedShortcut{std::nullopt, std::nullopt, false, true}},
                     {AppShortcutID::deny, ResolvedShortcut{chord(16, ctrl | alt, "Y"), std::nullopt, true, false}}}},
        ResolveCase{"EmptyOverrideIsNoOverride",
                    HotkeyModifier::control,
                    {{"approve", {false, std::nullopt}}},
                    std::nullopt,
                    {{AppShortcutID::approve, defaultOf(chord(16, ctrl, "Y"))}}},
        ResolveCase{
            "ScreenSaverOverrideAndUnknownNamesHaveNoEffect",
            HotkeyModifier::controlOption,
            {{"screenSaver", {true, std::nullopt}}, {"Deny", {true, std::nullopt}}},
            chord(1, ctrl | shift, "S"),
            {{AppShortcutID::screenSaver, ResolvedShortcut{chord(1, ctrl | shift, "S"), std::nullopt, true, false}},
             {AppShortcutID::deny, defaultOf(chord(45, ctrl | alt, "N"))}}},
        ResolveCase{"ACustomChordTakesAnInAppDefault",
                    HotkeyModifier::controlOption,
                    {{"approve", custom(chord(33, super, "["))}},
                    std::nullopt,
                    {{AppShortcutID::previousAgent,
                      ResolvedShortcut{std::nullopt, "Super+[ matches Approve, so this one is not registered.", false,
                                       false}}}}),
    [](const testing::TestParamInfo<ResolveCase> &info) { return info.param.name; });

// --- the recording rule -------------------------------------------------------------------------

struct RejectionCase {
    const char *name;
    GlobalKeyboardShortcut recorded;
    // The entry being recorded for. Its own current chord must not count as a conflict.
    AppShortcutID id;
    // Empty means the chord is accepted.
    std::optional<std::string> expected;
};

class RecordingRule : public testing::TestWithParam<RejectionCase> {};

// Deny is switched off before resolving, which frees its default Super+N. The case that gives
// Super+N to pick1 depends on that.
TEST_P(RecordingRule, RefusesInItsOrder)
{
    // Default modifier `command`: Send recommended and Send new task both hold Super+Return.
    const ResolvedShortcuts resolved =
        AppShortcutCatalog::resolve(HotkeyModifier::command, {{"deny", {true, std::nullopt}}}, std::nullopt);
    EXPECT_EQ(AppShortcutCatalog::rejection(GetParam().recorded, GetParam().id, resolved), GetParam().expected);
}

// The reserved chords match exactly: Ctrl+Q is refused, yet adding Shift makes it acceptable.
// Conflicts compare key code and modifiers only, so key code 30 with Super collides with Next
// agent even under the label "x". When two entries hold the same chord, the message names the
// earlier one, here Send recommended rather than Send new task.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordingRule,
    testing::Values(
        RejectionCase{"AltOnly", chord(1, alt, "S"), AppShortcutID::approve,
                      "Use a key with Ctrl or Super, such as Super+Alt+S."},
        RejectionCase{"CtrlQ", chord(12, ctrl, "Q"), AppShortcutID::approve,
                      "Ctrl+, and Ctrl+Q stay available for Settings and Quit."},
        RejectionCase{"CtrlComma", chord(43, ctrl, ","), AppShortcutID::screenSaver,
                      "Ctrl+, and Ctrl+Q stay available for Settings and Quit."},
        RejectionCase{"ShiftCtrlQAllowed", chord(12, ctrl | shift, "Q"), AppShortcutID::approve, std::nullopt},
        RejectionCase{"OwnChordAllowed", chord(16, super, "Y"), AppShortcutID::approve, std::nullopt},
        RejectionCase{"AnotherEntrysChord", chord(16, super, "Y"), AppShortcutID::pick1, "Already used by Approve."},
        RejectionCase{"SharedChordNamesTheFirstInCatalogueOrder", chord(36, super, "↩"), AppShortcutID::pick1,
                      "Already used by Send recommended."},
        RejectionCase{"DisabledEntryNeverBlocks", chord(45, super, "N"), AppShortcutID::pick1, std::nullopt},
        RejectionCase{"LabelPlaysNoPart", chord(30, super, "x"), AppShortcutID::pick1, "Already used by Next agent."}),
    [](const testing::TestParamInfo<RejectionCase> &info) { return info.param.name; });

TEST(ShortcutCatalogue, KeyboardSectionPicksAndActions)
{
    // One less than the 20 resolved entries, and the section ends at sendTask, the entry just
    // before screenSaver in catalogue order.
    EXPECT_EQ(appShortcutKeyboardSection().size(), 19u);
    EXPECT_EQ(appShortcutKeyboardSection().back(), AppShortcutID::sendTask);
    // The index counts from zero while the names count from one, so 0 to 8 map to pick1 to pick9.
    // Both sides just outside that range give no entry.
    EXPECT_EQ(appShortcutForPick(0), AppShortcutID::pick1);
    EXPECT_EQ(appShortcutForPick(8), AppShortcutID::pick9);
    EXPECT_EQ(appShortcutForPick(9), std::nullopt);
    EXPECT_EQ(appShortcutForPick(-1), std::nullopt);
    // The action carries the zero-based index, so pick3 becomes 2.
    EXPECT_EQ(AppShortcutCatalog::hotKeyAction(AppShortcutID::pick3), AgentHotKey::Action::pick(2));
    EXPECT_EQ(AppShortcutCatalog::hotKeyAction(AppShortcutID::arrowUp),
              AgentHotKey::Action::of(AgentHotKey::Action::Kind::arrowUp));
    // Sending a task has no agent hot key action, so callers have to handle an empty result.
    EXPECT_EQ(AppShortcutCatalog::hotKeyAction(AppShortcutID::sendTask), std::nullopt);
    // The number is the one-based place in catalogue order: Deny is seventh and pick9 sixteenth.
    // Inserting an entry earlier in the order would shift both.
    EXPECT_EQ(AppShortcutCatalog::chordID(AppShortcutID::deny), 7u);
    EXPECT_EQ(AppShortcutCatalog::chordID(AppShortcutID::pick9), 16u);
    EXPECT_EQ(title(AppShortcutID::arrowDown), "Move down");
}

} // namespace
} // namespace velquin
