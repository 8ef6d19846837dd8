/*
 * Exercises how Settings turns catalogue defaults and stored overrides into the chords that are
 * bound, labelled and grabbed. Most tests act on a Settings over an in-memory store, through
 * assign, disable and resetShortcut, then look both at the resolved binding and at the bytes left
 * in the store. The parameterised test goes the other way: it puts JSON in the store first and
 * builds Settings over it, so the chord arrives without passing assign. The screen saver entry has
 * its own key and stays out of the override map throughout.
 */
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace velquin {
namespace {

constexpr std::uint64_t ctrl = GlobalKeyboardShortcut::controlBit, alt = GlobalKeyboardShortcut::optionBit,
                        shift = GlobalKeyboardShortcut::shiftBit, super = GlobalKeyboardShortcut::commandBit;

class SettingsShortcuts : public testing::Test {
protected:
    // Must stay declared before settings, which is initialised from it; members are built in
    // declaration order.
    std::shared_ptr<InMemoryUserDefaultsStore> store = std::make_shared<InMemoryUserDefaultsStore>();
    Settings settings{store};

    // Gives nothing when the key is absent, which differs from an empty map. std::get throws if
    // the overrides were stored as anything but data, so the helper also pins the stored type.
    std::optional<std::string> storedOverrides() const
    {
        const auto value = store->object(SettingsKeys::shortcutOverrides);
        if (!value)
            return std::nullopt;
        return std::get<UserDefaultsData>(*value).bytes;
    }
};

TEST_F(SettingsShortcuts, AssignStoresTheChordOrOnlyTheRefusal)
{
    const GlobalKeyboardShortcut shiftSuperReturn{36, shift | super, "↩"};
    EXPECT_EQ(settings.assign(shiftSuperReturn, AppShortcutID::sendRecommended), std::nullopt);
    // The modifier number is shift 0x20000 plus command 0x100000, that is 0x120000 or 1179648. The
    // bytes are compared exactly, so the order of the JSON keys matters here.
    EXPECT_EQ(
        storedOverrides(),
        R"({"sendRecommended":{"disabled":false,"shortcut":{"keyCode":36,"keyLabel":"↩","modifierRawValue":1179648}}})");
    EXPECT_EQ(settings.binding(AppShortcutID::sendRecommended),
              (ResolvedShortcut{shiftSuperReturn, std::nullopt, true, false}));

    // The spy starts after the successful assignment, so a count of 0 speaks for the refused one
    // alone.
    QSignalSpy overridesChanged(&settings, &Settings::shortcutOverridesChanged);
    EXPECT_EQ(settings.assign(shiftSuperReturn, AppShortcutID::approve), "Already used by Send recommended.");
    EXPECT_EQ(settings.shortcutFeedback(), "Already used by Send recommended.");
    EXPECT_EQ(overridesChanged.count(), 0);

    // A later assignment, disable or reset clears the feedback.
    settings.disable(AppShortcutID::deny);
    EXPECT_EQ(settings.shortcutFeedback(), std::nullopt);
    // Disabling leaves no chord and no issue, and counts as off rather than custom.
    EXPECT_EQ(settings.binding(AppShortcutID::deny), (ResolvedShortcut{std::nullopt, std::nullopt, false, true}));

    settings.resetShortcut(AppShortcutID::sendRecommended);
    settings.resetShortcut(AppShortcutID::deny);
    // With the last override gone the key itself is removed; no empty map is left behind.
    EXPECT_EQ(storedOverrides(), std::nullopt);
    EXPECT_EQ(settings.binding(AppShortcutID::sendRecommended).shortcut, (GlobalKeyboardShortcut{36, ctrl | alt, "↩"}));
}

TEST_F(SettingsShortcuts, ResetWithoutOverrideWritesTheMapAgain)
{
    settings.disable(AppShortcutID::deny);
    // Taken after the disable, so that the difference below is the work of the reset alone.
    const std::size_t writes = store->writes().size();
    settings.resetShortcut(AppShortcutID::approve);
    // Approve has no override, yet the reset still writes once, and the map it writes holds the
    // untouched Deny entry.
    EXPECT_EQ(store->writes().size(), writes + 1);
    EXPECT_EQ(storedOverrides(), R"({"deny":{"disabled":true}})");
}

TEST_F(SettingsShortcuts, TheScreenSaverEntryTouchesOnlyItsOwnShortcut)
{
    const GlobalKeyboardShortcut ctrlShiftS{1, ctrl | shift, "S"};
    EXPECT_EQ(settings.assign(ctrlShiftS, AppShortcutID::screenSaver), std::nullopt);
    EXPECT_EQ(settings.screenSaverShortcut(), ctrlShiftS);
    // The chord went to the field of its own, so the override map must still be empty.
    EXPECT_TRUE(settings.shortcutOverrides().empty());
    settings.disable(AppShortcutID::screenSaver);
    EXPECT_EQ(settings.screenSaverShortcut(), std::nullopt);
    // Puts a chord back first, so that the reset has something to clear. For this entry a reset
    // ends with no shortcut, since it has no default chord to return to.
    settings.setScreenSaverShortcut(ctrlShiftS);
    settings.resetShortcut(AppShortcutID::screenSaver);
    EXPECT_EQ(settings.screenSaverShortcut(), std::nullopt);
    EXPECT_TRUE(settings.shortcutOverrides().empty());
    EXPECT_EQ(storedOverrides(), std::nullopt);
}

TEST_F(SettingsShortcuts, LabelsFollowTheirSwitches)
{
    settings.setScreenSaverShortcut(GlobalKeyboardShortcut{1, ctrl | shift, "S"});
    // This switch hides the label of pick1 but not of sendTask, which is an in-app entry and works
    // without a global grab.
    settings.setAgentGlobalHotkeysEnabled(false);
    EXPECT_EQ(settings.shortcutLabel(AppShortcutID::pick1), std::nullopt);
    EXPECT_EQ(settings.shortcutLabel(AppShortcutID::sendTask), "Super+↩");
    // The chord is set, but the extra is still off in this store, so no label is shown.
    EXPECT_EQ(settings.shortcutLabel(AppShortcutID::screenSaver), std::nullopt);
    settings.setAgentGlobalHotkeysEnabled(true);
    settings.setScreenSaverExtraEnabled(true);
    EXPECT_EQ(settings.shortcutLabel(AppShortcutID::pick1), "Ctrl+Alt+1");
    EXPECT_EQ(settings.shortcutLabel(AppShortcutID::screenSaver), "Ctrl+Shift+S");
    // With the switch still on, disabling the single entry is enough to drop its label.
    settings.disable(AppShortcutID::pick1);
    EXPECT_EQ(settings.shortcutLabel(AppShortcutID::pick1), std::nullopt);
}

TEST_F(SettingsShortcuts, LocalShortcutsOnlyForInAppEntriesAndNotWhileRecording)
{
    // Local shortcuts are spelled as Qt key sequences, where the Super key is called Meta and the
    // return key has a name. The label for the same sendTask chord reads Super+↩.
    EXPECT_EQ(settings.localKeyboardShortcut(AppShortcutID::previousAgent), "Meta+[");
    EXPECT_EQ(settings.localKeyboardShortcut(AppShortcutID::sendTask), "Meta+Return");
    EXPECT_EQ(settings.localKeyboardShortcut(AppShortcutID::sendRecommended), std::nullopt);
    settings.setScreenSaverShortcut(GlobalKeyboardShortcut{1, ctrl | shift, "S"});
    EXPECT_EQ(settings.localKeyboardShortcut(AppShortcutID::screenSaver), std::nullopt);
    // While a chord is being recorded, local shortcuts are withdrawn; previousAgent had one a
    // moment ago.
    settings.setIsCapturingShortcut(true);
    EXPECT_EQ(settings.localKeyboardShortcut(AppShortcutID::previousAgent), std::nullopt);
}

TEST_F(SettingsShortcuts, AgentChordsInCatalogueOrderWithoutDisabledOrLosingEntries)
{
    // As stored: Deny on Approve's default chord, so Approve loses; Pick answer 9 switched off.
    settings.setShortcutOverrides(
        {{"deny", {false, GlobalKeyboardShortcut{16, ctrl | alt, "Y"}}}, {"pick9", {true, std::nullopt}}});
    const std::vector<AgentHotKeyChord> chords = settings.agentHotKeyChords();
    ASSERT_EQ(chords.size(), 14u);
    EXPECT_EQ(chords[0],
              (AgentHotKeyChord{1, 36, 0xC0000, AgentHotKey::Action::of(AgentHotKey::Action::Kind::sendRecommended)}));
    // Ids do not close up when an entry drops out. Index 5 would hold id 6, but Approve is missing
    // before it, so Deny sits there with id 7; in the same way index 13 holds id 15.
    EXPECT_EQ(chords[5], (AgentHotKeyChord{7, 16, 0xC0000, AgentHotKey::Action::of(AgentHotKey::Action::Kind::deny)}));
    EXPECT_EQ(chords[13], (AgentHotKeyChord{15, 28, 0xC0000, AgentHotKey::Action::pick(7)}));

    // Send recommended has no override, so its default follows the chosen modifier: command
    // 0x100000 plus control 0x40000 is 0x140000.
    settings.setHotkeyModifier(HotkeyModifier::commandControl);
    EXPECT_EQ(settings.agentHotKeyChords()[0].modifiers, 0x140000u);
}

// A chord read back from the preferences file never passed the recorder; what reaches the grab is
// what resolve() lets through.
struct StoredChordCase {
    const char *name;
    std::uint64_t modifiers;
    bool grabbed;
};

class StoredChord : public testing::TestWithParam<StoredChordCase> {};

TEST_P(StoredChord, IsGrabbedOnlyWithCtrlOrSuper)
{
    // Two different digits keep the pick1 chord and the screen saver chord from colliding, so a
    // refusal can come only from the modifiers.
    constexpr std::uint16_t digitOne = 18, digitThree = 20;
    const auto chordJSON = [](std::uint16_t keyCode, const char *label, std::uint64_t modifiers) {
        return "{\"keyCode\":" + std::to_string(keyCode) + ",\"keyLabel\":\"" + label +
               "\",\"modifierRawValue\":" + std::to_string(modifiers) + "}";
    };
    auto store = std::make_shared<InMemoryUserDefaultsStore>();
    store->set(SettingsKeys::shortcutOverrides,
               UserDefaultsData{"{\"pick1\":{\"disabled\":false,\"shortcut\":" +
                                chordJSON(digitOne, "1", GetParam().modifiers) + "}}"});
    store->set(SettingsKeys::screenSaverShortcut, UserDefaultsData{chordJSON(digitThree, "3", GetParam().modifiers)});
    // Switched on explicitly, so that a missing label further down is due to the chord and not to
    // the switch.
    store->set(SettingsKeys::screenSaverExtraEnabled, true);
    const Settings settings(store);

    const GlobalKeyboardShortcut stored{digitOne, GetParam().modifiers, "1"};
    const GlobalKeyboardShortcut storedForScreenSaver{digitThree, GetParam().modifiers, "3"};
    const std::vector<AgentHotKeyChord> grabs = settings.agentHotKeyChords();
    // Looked up by id, because the position in the list shifts as soon as another entry is left
    // out.
    const auto pick1 = std::find_if(grabs.begin(), grabs.end(), [](const AgentHotKeyChord &grab) {
        return grab.id == AppShortcutCatalog::chordID(AppShortcutID::pick1);
    });
    const ResolvedShortcut screenSaver = settings.binding(AppShortcutID::screenSaver);
    if (GetParam().grabbed) {
        ASSERT_NE(pick1, grabs.end());
        EXPECT_EQ(pick1->keyCode, digitOne);
        EXPECT_EQ(pick1->modifiers, GetParam().modifiers);
        EXPECT_EQ(settings.binding(AppShortcutID::pick1).issue, std::nullopt);
        EXPECT_EQ(screenSaver.shortcut, storedForScreenSaver);
    } else {
        // Neither the stored chord nor the default it replaced.
        EXPECT_EQ(pick1, grabs.end());
        const std::string issue = " holds neither Ctrl nor Super, so this one is not registered.";
        EXPECT_EQ(settings.binding(AppShortcutID::pick1).issue, stored.displayText() + issue);
        // The refused override still counts as the user's own choice; it does not fall back to
        // looking like a default.
        EXPECT_TRUE(settings.binding(AppShortcutID::pick1).isCustom);
        EXPECT_EQ(screenSaver.shortcut, std::nullopt);
        EXPECT_EQ(screenSaver.issue, storedForScreenSaver.displayText() + issue);
        EXPECT_EQ(settings.shortcutLabel(AppShortcutID::screenSaver), std::nullopt);
    }
    // Nothing bare reaches the grab, whatever the entry.
    for (const AgentHotKeyChord &grab : grabs)
        EXPECT_NE(grab.modifiers & (ctrl | super), 0u) << grab.id;
}

// Alt and Shift do not qualify a chord, alone or together; one of Ctrl or Super does. The names
// become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredChord,
    testing::Values(StoredChordCase{"BareDigit", 0, false}, StoredChordCase{"ShiftDigit", shift, false},
                    StoredChordCase{"AltDigit", alt, false}, StoredChordCase{"AltShiftDigit", alt | shift, false},
                    StoredChordCase{"CtrlDigit", ctrl, true}, StoredChordCase{"SuperDigit", super, true},
                    StoredChordCase{"SuperShiftDigit", super | shift, true}),
    [](const testing::TestParamInfo<StoredChordCase> &info) { return info.param.name; });

} // namespace
} // namespace velquin
