/*
 * Tests how Settings loads its fields from a key-value store, writes them back and announces
 * changes. Tables of cases feed wrongly typed, malformed and valid values in, then run setters
 * twice to tell writing, which happens each time, from notifying, which needs a changed value.
 * Further tests cover the login item, the merged changed signal, and the choice of store from
 * environment variables. Most use an in-memory store whose write log is compared; the last ones
 * use files in a temporary folder and read them back through a second Settings.
 */
#include "VelquinApp/Settings/Settings.h"

#include "HerdrClient/Protocol/JSONValue.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"
#include "support/FileContent.h"
#include "support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;

// Wraps the text as data without parsing it, so a case can hand over broken JSON such as "[{". The
// wrapper also sets the type: the same characters as std::string are text to the store.
UserDefaultsData json(const char *text) { return UserDefaultsData{text}; }

// Values given here are in the store from the start and do not appear in writes(), so the log
// begins with what Settings itself does.
std::shared_ptr<InMemoryUserDefaultsStore> storeWith(InMemoryUserDefaultsStore::Values values = {})
{
    return std::make_shared<InMemoryUserDefaultsStore>(std::move(values));
}

// Stands in for the system's login item. It logs every request, repeated ones included, and takes
// over the requested state; registered is public so that a test can choose the starting state
// without leaving a call in the log.
class RecordingLoginItem : public LoginItemControlling {
public:
    void setEnabled(bool enabled) override
    {
        calls.push_back(enabled);
        registered = enabled;
    }
    bool isEnabled() const override { return registered; }
    std::vector<bool> calls;
    bool registered = false;
};

// Reads go through a fallback without saving it: after construction the store must still have no
// keys, so a default is not frozen into the user's preferences.
TEST(SettingsDefaults, AnEmptyStoreGivesEveryDefaultAndKeepsNoKey)
{
    const auto store = storeWith();
    const Settings settings(store);
    EXPECT_EQ(settings.socketPathOverride(), std::nullopt);
    EXPECT_EQ(settings.sessionName(), std::nullopt);
    EXPECT_TRUE(settings.remoteHosts().empty());
    EXPECT_FALSE(settings.autoExpandOnDone());
    EXPECT_TRUE(settings.soundEnabled());
    EXPECT_EQ(settings.soundPack(), "default");
    EXPECT_TRUE(settings.respectDND());
    EXPECT_TRUE(settings.notificationsEnabled());
    EXPECT_TRUE(settings.agentGlobalHotkeysEnabled());
    EXPECT_EQ(settings.hotkeyModifier(), HotkeyModifier::controlOption);
    EXPECT_TRUE(settings.shortcutOverrides().empty());
    EXPECT_FALSE(settings.isCapturingShortcut());
    EXPECT_EQ(settings.shortcutFeedback(), std::nullopt);
    EXPECT_TRUE(settings.agentRegistrationProblems().empty());
    EXPECT_EQ(settings.displayPlacement(), DisplayPlacement::vadozDisplay);
    EXPECT_EQ(settings.preferredTerminal(), PreferredTerminal::automatic);
    EXPECT_EQ(settings.customTerminalAppName(), "");
    EXPECT_EQ(settings.customTerminalBundleID(), "");
    EXPECT_EQ(settings.compactIndicatorMode(), CompactIndicatorMode::revealOnHover);
    EXPECT_EQ(settings.screenSaverShortcut(), std::nullopt);
    EXPECT_EQ(settings.screenSaveStyle(), ScreenSaveStyleID::classic);
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_FALSE(settings.screenSaverExtraEnabled());
    EXPECT_TRUE(settings.ignoredSessionNames().empty());
    EXPECT_FALSE(settings.setupCompleted());
    EXPECT_FALSE(settings.accessibilityUpgradeNoticeShown());
    EXPECT_TRUE(settings.automaticUpdateChecks());
    EXPECT_EQ(settings.lastUpdateCheckAt(), std::nullopt);
    EXPECT_EQ(settings.skippedUpdateVersion(), std::nullopt);

    EXPECT_TRUE(store->keys().empty());
    // Construction writes back exactly the two keys it owns, nothing else.
    EXPECT_EQ(store->writes(), (std::vector<std::string>{"remove lastUpdateCheckAt", "remove skippedUpdateVersion"}));
}

// One row of the reading table: a single key with its stored value, and a check on the Settings
// built from it.
struct StoredValueCase {
    const char *name;
    std::string key;
    UserDefaultsValue stored;
    std::function<void(const Settings &)> expect;
};

class SettingsReading : public testing::TestWithParam<StoredValueCase> {};

TEST_P(SettingsReading, ReadsTheStoredValueAndLeavesItInTheStore)
{
    const auto store = storeWith({{GetParam().key, GetParam().stored}});
    const Settings settings(store);
    GetParam().expect(settings);
    // A value that cannot be used must survive construction unchanged. Rows for lastUpdateCheckAt
    // or skippedUpdateVersion do not belong in this table, since those two keys are rewritten;
    // they have a test of their own.
    EXPECT_EQ(store->object(GetParam().key), std::optional<UserDefaultsValue>(GetParam().stored));
}

// 0xC0000 is 786432, the number that appears as modifierRawValue in the JSON of the tables.
const GlobalKeyboardShortcut controlOptionS{1, 0xC0000, "S"};

// No value is converted from another type: the text "false" and the number 0 both leave a switch
// at its default of true, while a real false is taken. Enum texts must match the raw value
// exactly, so "iterm2" falls back to automatic and "iTerm2" does not. Lists and maps are taken
// whole or not at all; one bad element empties the result.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsReading,
    testing::Values(
        StoredValueCase{"BoolTextIsNotABool", "soundEnabled", std::string("false"),
                        [](const Settings &s) { EXPECT_TRUE(s.soundEnabled()); }},
        StoredValueCase{"BoolNumberIsNotABool", "respectDND", std::int64_t{0},
                        [](const Settings &s) { EXPECT_TRUE(s.respectDND()); }},
        StoredValueCase{"StoredFalseIsTaken", "notificationsEnabled", false,
                        [](const Settings &s) { EXPECT_FALSE(s.notificationsEnabled()); }},
        StoredValueCase{"OptionalTextFromABool", "sessionName", true,
                        [](const Settings &s) { EXPECT_EQ(s.sessionName(), std::nullopt); }},
        StoredValueCase{"TextFromData", "customTerminalAppName", json("kitty"),
                        [](const Settings &s) { EXPECT_EQ(s.customTerminalAppName(), ""); }},
        StoredValueCase{"TildePathAsStored", "socketPathOverride", std::string("~/h.sock"),
                        [](const Settings &s) { EXPECT_EQ(s.socketPathOverride(), "~/h.sock"); }},
        StoredValueCase{"StringArrayFromText", "ignoredSessionNames", std::string("a"),
                        [](const Settings &s) { EXPECT_TRUE(s.ignoredSessionNames().empty()); }},
        StoredValueCase{"RemoteHostsAsTextAreNotData", "remoteHosts", std::string(R"([{"target":"a"}])"),
                        [](const Settings &s) { EXPECT_TRUE(s.remoteHosts().empty()); }},
        StoredValueCase{"RemoteHostsNotJSON", "remoteHosts", json("[{"),
                        [](const Settings &s) { EXPECT_TRUE(s.remoteHosts().empty()); }},
        StoredValueCase{"OneBadRemoteHostFailsTheList", "remoteHosts", json(R"([{"target":"a"},{"sessionName":"x"}])"),
                        [](const Settings &s) { EXPECT_TRUE(s.remoteHosts().empty()); }},
        StoredValueCase{
            "RemoteHostsDecode", "remoteHosts",
            json(R"([{"target":"a","sessionName":null,"extra":1},{"target":"b","sessionName":"w"}])"),
            [](const Settings &s) {
                // A null sessionName reads like a missing one, and the unknown field "extra" is
                // ignored instead of failing the list.
                EXPECT_EQ(s.remoteHosts(), (std::vector<RemoteHostConfiguration>{{"a", std::nullopt}, {"b", "w"}}));
            }},
        StoredValueCase{"EnumIsCaseSensitive", "hotkeyModifier", std::string("Command"),
                        [](const Settings &s) { EXPECT_EQ(s.hotkeyModifier(), HotkeyModifier::controlOption); }},
        StoredValueCase{"EnumFromData", "hotkeyModifier", json("command"),
                        [](const Settings &s) { EXPECT_EQ(s.hotkeyModifier(), HotkeyModifier::controlOption); }},
        StoredValueCase{"PlacementCaseNameIsNotItsRawValue", "displayPlacement", std::string("terminalDisplay"),
                        [](const Settings &s) { EXPECT_EQ(s.displayPlacement(), DisplayPlacement::vadozDisplay); }},
        StoredValueCase{"PlacementRawValue", "displayPlacement", std::string("ghosttyDisplay"),
                        [](const Settings &s) { EXPECT_EQ(s.displayPlacement(), DisplayPlacement::terminalDisplay); }},
        StoredValueCase{"TerminalLowerCase", "preferredTerminal", std::string("iterm2"),
                        [](const Settings &s) { EXPECT_EQ(s.preferredTerminal(), PreferredTerminal::automatic); }},
        StoredValueCase{"TerminalRawValue", "preferredTerminal", std::string("iTerm2"),
                        [](const Settings &s) { EXPECT_EQ(s.preferredTerminal(), PreferredTerminal::iTerm2); }},
        StoredValueCase{"StyleCaseName", "screenSaveStyle", std::string("currentWallpaper"),
                        [](const Settings &s) { EXPECT_EQ(s.screenSaveStyle(), ScreenSaveStyleID::classic); }},
        StoredValueCase{"StyleRawValue", "screenSaveStyle", std::string("current-wallpaper"),
                        [](const Settings &s) { EXPECT_EQ(s.screenSaveStyle(), ScreenSaveStyleID::currentWallpaper); }},
        StoredValueCase{"ShortcutKeyCodeNotWhole", "screenSaverShortcut",
                        json(R"({"keyCode":36.7,"modifierRawValue":1048576,"keyLabel":"x"})"),
                        [](const Settings &s) {
                            // Key code 36.7 is not whole, so there is no shortcut. The extra is
                            // enabled all the same, because with no stored switch it depends on
                            // data being present under the shortcut key, not on that data
                            // decoding.
                            EXPECT_EQ(s.screenSaverShortcut(), std::nullopt);
                            EXPECT_TRUE(s.screenSaverExtraEnabled());
                        }},
        StoredValueCase{"ShortcutDecodes", "screenSaverShortcut",
                        json(R"({"keyCode":1,"modifierRawValue":786432,"keyLabel":"S"})"),
                        [](const Settings &s) {
                            EXPECT_EQ(s.screenSaverShortcut(), controlOptionS);
                            EXPECT_TRUE(s.screenSaverExtraEnabled());
                        }},
        StoredValueCase{"EmptyShortcutBytesStillEnableTheExtra", "screenSaverShortcut", json(""),
                        [](const Settings &s) { EXPECT_TRUE(s.screenSaverExtraEnabled()); }},
        StoredValueCase{"ShortcutAsTextIsNoData", "screenSaverShortcut",
                        std::string(R"({"keyCode":1,"modifierRawValue":786432,"keyLabel":"S"})"),
                        [](const Settings &s) {
                            // The JSON is valid but stored as text. For this key that counts as no
                            // data, so the extra stays off too, unlike with the undecodable bytes
                            // above.
                            EXPECT_EQ(s.screenSaverShortcut(), std::nullopt);
                            EXPECT_FALSE(s.screenSaverExtraEnabled());
                        }},
        StoredValueCase{"OverridesAsText", "appShortcutOverrides",
                        std::string(R"({"deny":{"disabled":true},"future":{"disabled":false}})"),
                        [](const Settings &s) {
                            // Overrides are accepted as text as well as data, unlike the remote
                            // hosts and the screen saver shortcut. The id "future" is kept, so a
                            // map with unfamiliar entries is not cut down on reading.
                            EXPECT_EQ(s.shortcutOverrides(),
                                      (Settings::ShortcutOverrides{{"deny", {true, std::nullopt}},
                                                                   {"future", {false, std::nullopt}}}));
                        }},
        StoredValueCase{"OverridesAsData", "appShortcutOverrides",
                        json(R"({"sendRecommended":{"disabled":false,"shortcut":{"keyCode":1,)"
                             R"("modifierRawValue":786432,"keyLabel":"S"}}})"),
                        [](const Settings &s) {
                            EXPECT_EQ(s.shortcutOverrides(),
                                      (Settings::ShortcutOverrides{{"sendRecommended", {false, controlOptionS}}}));
                        }},
        StoredValueCase{"OneBadOverrideFailsTheMap", "appShortcutOverrides",
                        json(R"({"deny":{"disabled":true},"approve":{"disabled":"yes"}})"),
                        [](const Settings &s) { EXPECT_TRUE(s.shortcutOverrides().empty()); }}),
    [](const testing::TestParamInfo<StoredValueCase> &info) { return info.param.name; });

// The shortcut is there and would turn the extra on, but a stored switch takes precedence, even
// when it says false.
TEST(SettingsReading, AStoredSwitchOverridesTheShortcutFallback)
{
    const Settings settings(
        storeWith({{"screenSaverExtraEnabled", false},
                   {"screenSaverShortcut", json(R"({"keyCode":1,"modifierRawValue":786432,"keyLabel":"S"})")}}));
    EXPECT_FALSE(settings.screenSaverExtraEnabled());
    EXPECT_EQ(settings.screenSaverShortcut(), controlOptionS);
}

TEST(SettingsReading, ConstructionRewritesTheLastCheckDateAndTheSkippedVersionOnly)
{
    const UserDefaultsDate checked = UserDefaultsDate(1765754115s);
    // One wrong type in each group: a text where a date belongs, and a text where a bool belongs.
    // Only the first is cleaned up, because soundEnabled is not among the keys written at
    // construction.
    const auto withText = storeWith({{"lastUpdateCheckAt", std::string("2025-01-01")},
                                     {"skippedUpdateVersion", std::string("1.4.0")},
                                     {"soundEnabled", std::string("no")}});
    const Settings fromText(withText);
    EXPECT_EQ(fromText.lastUpdateCheckAt(), std::nullopt);
    EXPECT_EQ(withText->object("lastUpdateCheckAt"), std::nullopt);
    EXPECT_EQ(withText->string("skippedUpdateVersion"), "1.4.0");
    EXPECT_EQ(withText->string("soundEnabled"), "no");
    // A usable version is written back with the value it had, so the log shows a set although the
    // store looks the same. A date that cannot be read leaves an empty field, and so its key is
    // removed.
    EXPECT_EQ(withText->writes(), (std::vector<std::string>{"remove lastUpdateCheckAt", "set skippedUpdateVersion"}));

    // The opposite mix: the date is valid and survives its rewrite, while the bool is no version
    // text and its key goes.
    const auto withDate = storeWith({{"lastUpdateCheckAt", checked}, {"skippedUpdateVersion", true}});
    const Settings fromDate(withDate);
    EXPECT_EQ(fromDate.lastUpdateCheckAt(), checked);
    EXPECT_EQ(fromDate.skippedUpdateVersion(), std::nullopt);
    EXPECT_EQ(withDate->date("lastUpdateCheckAt"), checked);
    EXPECT_EQ(withDate->object("skippedUpdateVersion"), std::nullopt);
}

// One row of the assignment table: the setter call, the signal to watch and the state the key must
// end in.
struct AssignmentCase {
    const char *name;
    std::function<void(Settings &)> assign;
    // Signature text as made by the SIGNAL macro. It is looked up at run time, so a misspelt name
    // is not caught by the compiler.
    const char *signal;
    std::string key;
    // Nothing: the assignment removes the key.
    std::optional<UserDefaultsValue> stored;
    // Whether the first assignment changes the field (the start is the default).
    bool changes;
};

class SettingsAssignment : public testing::TestWithParam<AssignmentCase> {};

TEST_P(SettingsAssignment, WritesTheKeyEveryTimeAndNotifiesOnlyOnAChange)
{
    const auto store = storeWith();
    Settings settings(store);
    QSignalSpy fieldChanged(&settings, GetParam().signal);
    // Leaves out the two writes of construction, so that only those of the setter are compared at
    // the end.
    const std::size_t writesBefore = store->writes().size();
    // Rebuilds the entry expected in the write log, for example "set soundEnabled" or "remove
    // sessionName".
    const std::string write = (GetParam().stored ? "set " : "remove ") + GetParam().key;

    GetParam().assign(settings);
    EXPECT_EQ(store->object(GetParam().key), GetParam().stored);
    EXPECT_EQ(fieldChanged.count(), GetParam().changes ? 1 : 0);

    // The same value again: the signal count must stay where it was, yet a second write is
    // expected below. Skipping equal values before writing would break this test.
    GetParam().assign(settings);
    EXPECT_EQ(store->object(GetParam().key), GetParam().stored);
    EXPECT_EQ(fieldChanged.count(), GetParam().changes ? 1 : 0);
    EXPECT_EQ(std::vector<std::string>(store->writes().begin() + static_cast<std::ptrdiff_t>(writesBefore),
                                       store->writes().end()),
              (std::vector<std::string>{write, write}));
}

// Rows with false at the end assign what the field already holds, and still expect a write. An
// absent optional removes its key, whereas an empty text or an empty host list is stored as such.
// Empty overrides differ again: they remove the key and do not leave an empty map.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsAssignment,
    testing::Values(
        AssignmentCase{"Bool", [](Settings &s) { s.setSoundEnabled(false); }, SIGNAL(soundEnabledChanged()),
                       "soundEnabled", false, true},
        AssignmentCase{"BoolToItsDefault", [](Settings &s) { s.setSoundEnabled(true); }, SIGNAL(soundEnabledChanged()),
                       "soundEnabled", true, false},
        AssignmentCase{"OptionalText", [](Settings &s) { s.setSessionName("work"); }, SIGNAL(sessionNameChanged()),
                       "sessionName", std::string("work"), true},
        AssignmentCase{"NoTextRemovesTheKey", [](Settings &s) { s.setSessionName(std::nullopt); },
                       SIGNAL(sessionNameChanged()), "sessionName", std::nullopt, false},
        AssignmentCase{"EmptyTextIsStoredAsEmptyText", [](Settings &s) { s.setCustomTerminalAppName(""); },
                       SIGNAL(customTerminalAppNameChanged()), "customTerminalAppName", std::string(), false},
        AssignmentCase{"Enum", [](Settings &s) { s.setHotkeyModifier(HotkeyModifier::command); },
                       SIGNAL(hotkeyModifierChanged()), "hotkeyModifier", std::string("command"), true},
        AssignmentCase{"PlacementStoresItsRawValue",
                       [](Settings &s) { s.setDisplayPlacement(DisplayPlacement::terminalDisplay); },
                       SIGNAL(displayPlacementChanged()), "displayPlacement", std::string("ghosttyDisplay"), true},
        AssignmentCase{"Style", [](Settings &s) { s.setScreenSaveStyle(ScreenSaveStyleID::currentWallpaper); },
                       SIGNAL(screenSaveStyleChanged()), "screenSaveStyle", std::string("current-wallpaper"), true},
        AssignmentCase{"EmptyRemoteHostsAreAnEmptyArray", [](Settings &s) { s.setRemoteHosts({}); },
                       SIGNAL(remoteHostsChanged()), "remoteHosts", json("[]"), false},
        AssignmentCase{"RemoteHosts",
                       [](Settings &s) {
                           // The first host has no session name, so the field is left out of the
                           // JSON rather than written as null. Hosts keep their order, while the
                           // fields within a host come out alphabetically.
                           s.setRemoteHosts({{"a", std::nullopt}, {"me@b", "w"}});
                       },
                       SIGNAL(remoteHostsChanged()), "remoteHosts",
                       json(R"([{"target":"a"},{"sessionName":"w","target":"me@b"}])"), true},
        AssignmentCase{"EmptyOverridesRemoveTheKey", [](Settings &s) { s.setShortcutOverrides({}); },
                       SIGNAL(shortcutOverridesChanged()), "appShortcutOverrides", std::nullopt, false},
        AssignmentCase{
            "Overrides",
            [](Settings &s) {
                // Deny is passed first but approve comes first in the expected bytes, so the
                // output does not depend on the order given. The disabled entry has no chord and
                // is written without a shortcut field.
                s.setShortcutOverrides({{"deny", {true, std::nullopt}}, {"approve", {false, controlOptionS}}});
            },
            SIGNAL(shortcutOverridesChanged()), "appShortcutOverrides",
            json(R"({"approve":{"disabled":false,"shortcut":{"keyCode":1,"keyLabel":"S",)"
                 R"("modifierRawValue":786432}},"deny":{"disabled":true}})"),
            true},
        AssignmentCase{"Shortcut", [](Settings &s) { s.setScreenSaverShortcut(controlOptionS); },
                       SIGNAL(screenSaverShortcutChanged()), "screenSaverShortcut",
                       json(R"({"keyCode":1,"keyLabel":"S","modifierRawValue":786432})"), true},
        AssignmentCase{"NoShortcutRemovesTheKey", [](Settings &s) { s.setScreenSaverShortcut(std::nullopt); },
                       SIGNAL(screenSaverShortcutChanged()), "screenSaverShortcut", std::nullopt, false},
        AssignmentCase{"TextList",
                       [](Settings &s) {
                           // The empty name is there on purpose: the list is stored as given,
                           // without filtering.
                           s.setIgnoredSessionNames({"scratch", ""});
                       },
                       SIGNAL(ignoredSessionNamesChanged()), "ignoredSessionNames",
                       std::vector<std::string>{"scratch", ""}, true},
        AssignmentCase{"Date", [](Settings &s) { s.setLastUpdateCheckAt(UserDefaultsDate(1765754115s)); },
                       SIGNAL(lastUpdateCheckAtChanged()), "lastUpdateCheckAt", UserDefaultsDate(1765754115s), true},
        AssignmentCase{"SkippedVersion", [](Settings &s) { s.setSkippedUpdateVersion("2.0"); },
                       SIGNAL(skippedUpdateVersionChanged()), "skippedUpdateVersion", std::string("2.0"), true}),
    [](const testing::TestParamInfo<AssignmentCase> &info) { return info.param.name; });

// A row for a field that lives only as long as the Settings object. There is no key to name, since
// nothing may reach the store.
struct UnsavedCase {
    const char *name;
    std::function<void(Settings &)> assign;
    const char *signal;
};

class SettingsUnsavedField : public testing::TestWithParam<UnsavedCase> {};

TEST_P(SettingsUnsavedField, NotifiesOnAChangeAndNeverWrites)
{
    const auto store = storeWith();
    Settings settings(store);
    // Construction has already logged its two removals, so the comparison is with this count and
    // not with zero.
    const std::size_t writesBefore = store->writes().size();
    QSignalSpy fieldChanged(&settings, GetParam().signal);
    // Assigned twice, so that one signal proves the second, equal value was recognised as no
    // change.
    GetParam().assign(settings);
    GetParam().assign(settings);
    EXPECT_EQ(fieldChanged.count(), 1);
    EXPECT_EQ(store->writes().size(), writesBefore);
    // The removals at construction add no key, which leaves the store empty to the end.
    EXPECT_TRUE(store->keys().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsUnsavedField,
    testing::Values(UnsavedCase{"Capturing", [](Settings &s) { s.setIsCapturingShortcut(true); },
                                SIGNAL(isCapturingShortcutChanged())},
                    UnsavedCase{"Feedback", [](Settings &s) { s.setShortcutFeedback("Already used by Deny."); },
                                SIGNAL(shortcutFeedbackChanged())},
                    UnsavedCase{"Problems",
                                [](Settings &s) {
                                    s.setAgentRegistrationProblems({{"deny", "refused"}});
                                },
                                SIGNAL(agentRegistrationProblemsChanged())}),
    [](const testing::TestParamInfo<UnsavedCase> &info) { return info.param.name; });

TEST(SettingsAssignment, OverridesReadAsTextAreStoredAsBytesOnTheFirstAssignment)
{
    const auto store = storeWith({{"appShortcutOverrides", std::string(R"({"deny":{"disabled":true}})")}});
    Settings settings(store);
    // Assigns the field its own value. Nothing changes in memory, but the write still happens and
    // replaces the text with data, which is how an old text entry gets converted.
    settings.setShortcutOverrides(settings.shortcutOverrides());
    EXPECT_EQ(store->data("appShortcutOverrides"), R"({"deny":{"disabled":true}})");
}

TEST(SettingsAssignment, LaunchAtLoginAsksTheLoginItemOnEveryAssignmentAfterWriting)
{
    const auto store = storeWith();
    auto loginItem = std::make_shared<RecordingLoginItem>();
    Settings settings(store, loginItem);
    // The second true equals the first and is still passed on, so the login item is asked again
    // even when the preference did not change.
    settings.setLaunchAtLogin(true);
    settings.setLaunchAtLogin(true);
    settings.setLaunchAtLogin(false);
    EXPECT_EQ(loginItem->calls, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(store->boolean("launchAtLogin"), false);

    // Without a login item there is nobody to ask; the preference must still be saved. The store
    // holds false from before, so reading true shows that this write took place.
    Settings withoutLoginItem(store);
    withoutLoginItem.setLaunchAtLogin(true);
    EXPECT_EQ(store->boolean("launchAtLogin"), true);
}

// stored is empty when the preference was never saved, which is not the same as false. registered
// is the state the login item starts in, and calls lists the requests it must receive.
struct StartUpLoginCase {
    const char *name;
    std::optional<bool> stored;
    bool registered;
    std::vector<bool> calls;
};

class LaunchAtLoginAtStartUp : public testing::TestWithParam<StartUpLoginCase> {};

TEST_P(LaunchAtLoginAtStartUp, BringsTheLoginItemInLineWithAStoredPreference)
{
    auto store = std::make_shared<InMemoryUserDefaultsStore>();
    if (GetParam().stored)
        store->set(SettingsKeys::launchAtLogin, *GetParam().stored);
    auto loginItem = std::make_shared<RecordingLoginItem>();
    // Set directly and not through setEnabled, which would add an entry to the calls being
    // compared.
    loginItem->registered = GetParam().registered;
    Settings settings(store, loginItem);
    settings.applyLaunchAtLogin();
    EXPECT_EQ(loginItem->calls, GetParam().calls);
}

// The two directions are not symmetric. A stored true asks only if the item is not registered yet,
// while a stored false asks in either state. Without a stored value nothing is asked, so an item
// registered by other means is left alone.
INSTANTIATE_TEST_SUITE_P(Table, LaunchAtLoginAtStartUp,
                         testing::Values(StartUpLoginCase{"OnButNotRegistered", true, false, {true}},
                                         StartUpLoginCase{"OnAndRegistered", true, true, {}},
                                         StartUpLoginCase{"OffButRegistered", false, true, {false}},
                                         StartUpLoginCase{"OffAndNotRegistered", false, false, {false}},
                                         StartUpLoginCase{"NeverStored", std::nullopt, true, {}}),
                         [](const testing::TestParamInfo<StartUpLoginCase> &info) { return info.param.name; });

TEST(SettingsAssignment, AWrongStoredValueStaysUntilItsFieldIsAssigned)
{
    const auto store = storeWith({{"soundEnabled", std::string("false")}});
    Settings settings(store);
    // Assigns a different field: a setter writes its own key and must not sweep the unusable text
    // out of another.
    settings.setRespectDND(false);
    EXPECT_EQ(store->string("soundEnabled"), "false");
    // The field already reads true, as the text fell back to the default. Because setters write
    // regardless, this equal assignment is what finally replaces the text with a bool.
    settings.setSoundEnabled(true);
    EXPECT_EQ(store->boolean("soundEnabled"), true);
}

TEST(SettingsChanged, IsCoalescedToOneSignalPerEventLoopTurn)
{
    Settings settings(storeWith());
    QSignalSpy changed(&settings, &Settings::changed);
    settings.setSoundEnabled(false);
    settings.setSessionName("work");
    settings.setIsCapturingShortcut(true);
    // Three fields have changed, but the signal is queued for the event loop, so a listener
    // connected to it has heard nothing yet.
    EXPECT_EQ(changed.count(), 0);
    // Delivers the queued notification; the three changes have been merged into one.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);

    // Equal values change nothing, so nothing is posted.
    settings.setSoundEnabled(false);
    settings.setSessionName("work");
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);

    // Shows that the merging starts afresh after a delivery, so a later change is announced again.
    settings.setSoundEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
}

// One row for the suite name check: the environment as a map, and the name to expect, or nothing
// if it must be refused.
struct SuiteCase {
    const char *name;
    SocketPath::Environment environment;
    std::optional<std::string> expected;
};

class UITestSuiteName : public testing::TestWithParam<SuiteCase> {};

TEST_P(UITestSuiteName, IsTakenOnlyWhenSwitchedOnPrefixedAndPlain)
{
    EXPECT_EQ(Settings::uiTestSuiteName(GetParam().environment), GetParam().expected);
}

// Builds a row with both variables set. Hooks default to "1", the value that switches them on, so
// most rows vary the suite name alone.
SuiteCase suite(const char *name, std::string value, std::optional<std::string> expected, std::string hooks = "1")
{
    return SuiteCase{name,
                     {{"VELQUIN_PI_UI_HOOKS", hooks}, {"VELQUIN_PI_UI_DEFAULTS_SUITE", std::move(value)}},
                     std::move(expected)};
}

// A name is taken if the hooks are exactly "1", it starts with "VelquinAppUAT." in that spelling,
// and a plain suffix follows. Dots, dashes and underscores pass, but "..", a slash or a space do
// not, because the name becomes part of a file name. The suffix must not be empty and may have 64
// bytes; the row with 65 is refused.
INSTANTIATE_TEST_SUITE_P(Table, UITestSuiteName,
                         testing::Values(SuiteCase{"EmptyEnvironment", {}, std::nullopt},
                                         SuiteCase{"HooksWithoutSuite", {{"VELQUIN_PI_UI_HOOKS", "1"}}, std::nullopt},
                                         suite("Valid", "VelquinAppUAT.run-7_a.b", "VelquinAppUAT.run-7_a.b"),
                                         suite("HooksTrueIsNotOne", "VelquinAppUAT.run", std::nullopt, "true"),
                                         suite("WrongPrefix", "VelquinAppUAT-run", std::nullopt),
                                         suite("PrefixIsCaseSensitive", "velquinappuat.run", std::nullopt),
                                         suite("EmptyValue", "", std::nullopt),
                                         suite("EmptySuffix", "VelquinAppUAT.", std::nullopt),
                                         suite("ParentFolder", "VelquinAppUAT.../x", std::nullopt),
                                         suite("Slash", "VelquinAppUAT.a/b", std::nullopt),
                                         suite("DotDotInside", "VelquinAppUAT.a..b", std::nullopt),
                                         suite("Space", "VelquinAppUAT.a b", std::nullopt),
                                         suite("SixtyFourBytes", "VelquinAppUAT." + std::string(64, 'x'),
                                               "VelquinAppUAT." + std::string(64, 'x')),
                                         suite("TooLong", "VelquinAppUAT." + std::string(65, 'x'), std::nullopt)),
                         [](const testing::TestParamInfo<SuiteCase> &info) { return info.param.name; });

// Prepares an environment whose configuration folder is a temporary one, so the stores opened here
// stay away from the user's own preferences.
class SettingsStoreChoice : public testing::Test {
protected:
    test::TemporaryFolder temporary{"velquin-suite"};
    // The hooks are on in each environment made here, which leaves the suite name to decide the
    // store. XDG_CONFIG_HOME has to win over HOME, which points to a path not meant to exist.
    SocketPath::Environment environment(std::string suite) const
    {
        return {{"XDG_CONFIG_HOME", temporary.path().string()},
                {"HOME", "/nonexistent"},
                {"VELQUIN_PI_UI_HOOKS", "1"},
                {"VELQUIN_PI_UI_DEFAULTS_SUITE", std::move(suite)}};
    }
};

TEST_F(SettingsStoreChoice, AValidSuiteGetsItsOwnFileBesideTheRealOne)
{
    const auto store = Settings::storeForEnvironment(environment("VelquinAppUAT.t1"));
    // The factory returns a general store, so the cast is what reveals which kind was chosen, and
    // with it the file path.
    const auto *file = dynamic_cast<const JSONFileUserDefaultsStore *>(store.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path(), temporary.path() / "velquin" / "defaults-VelquinAppUAT.t1.json");

    // After the prefix this name goes on with "../x", so it is refused. The result is the standard
    // file, the same as with no suite at all, and not an error.
    const auto standard = Settings::storeForEnvironment(environment("VelquinAppUAT.../x"));
    const auto *standardFile = dynamic_cast<const JSONFileUserDefaultsStore *>(standard.get());
    ASSERT_NE(standardFile, nullptr);
    EXPECT_EQ(standardFile->path(), temporary.path() / "velquin" / "defaults.json");
}

TEST_F(SettingsStoreChoice, ASuiteThatCannotBeOpenedLivesInMemoryAndNeverTouchesTheRealFile)
{
    std::filesystem::create_directories(temporary.path() / "velquin");
    const auto real = temporary.path() / "velquin" / "defaults.json";
    {
        // The stream is a temporary, closed at the end of this statement, so the content is on
        // disk before Settings is created.
        std::ofstream(real) << R"({"soundEnabled":false})";
    }
    // A folder holds the suite's file name: nothing can be read or ever written there.
    std::filesystem::create_directories(temporary.path() / "velquin" / "defaults-VelquinAppUAT.t2.json" / "inside");

    Settings settings(Settings::storeForEnvironment(environment("VelquinAppUAT.t2")));
    // The fallback for a valid suite is memory and not the standard file, unlike for a refused
    // name.
    EXPECT_NE(dynamic_cast<const InMemoryUserDefaultsStore *>(settings.defaults().get()), nullptr);
    // The real file says false, so the default true proves it was not read.
    EXPECT_TRUE(settings.soundEnabled());
    settings.setSoundEnabled(true);
    // Compared byte for byte after a write with the opposite value, so a setter that reached the
    // real file would be noticed.
    EXPECT_EQ(test::fileContent(real), R"({"soundEnabled":false})");
}

TEST(SettingsOnFile, AssignedValuesComeBackInTheNextRun)
{
    const test::TemporaryFolder temporary("velquin-settings");
    // The velquin folder is not created here, so the store has to make it when it first saves.
    const auto path = temporary.path() / "velquin" / "defaults.json";
    {
        // Lives in its own block, so that this Settings and its store are gone before the file is
        // opened again. The checks below then rest on what was saved, not on anything still in
        // memory.
        Settings settings(std::make_shared<JSONFileUserDefaultsStore>(path));
        settings.setSoundEnabled(false);
        settings.setRemoteHosts({{"box", "w"}});
        settings.setScreenSaverShortcut(controlOptionS);
        settings.setIgnoredSessionNames({"scratch"});
        settings.setLastUpdateCheckAt(UserDefaultsDate(1765754115s));
        // Saved under its raw value ghosttyDisplay, so this field also covers the mapping from
        // text back to the case.
        settings.setDisplayPlacement(DisplayPlacement::terminalDisplay);
    }
    const Settings reread(std::make_shared<JSONFileUserDefaultsStore>(path));
    EXPECT_FALSE(reread.soundEnabled());
    EXPECT_EQ(reread.remoteHosts(), (std::vector<RemoteHostConfiguration>{{"box", "w"}}));
    EXPECT_EQ(reread.screenSaverShortcut(), controlOptionS);
    // This switch was not assigned in the first run. It comes back true because the saved shortcut
    // enables the extra.
    EXPECT_TRUE(reread.screenSaverExtraEnabled());
    EXPECT_EQ(reread.ignoredSessionNames(), std::vector<std::string>{"scratch"});
    EXPECT_EQ(reread.lastUpdateCheckAt(), UserDefaultsDate(1765754115s));
    EXPECT_EQ(reread.displayPlacement(), DisplayPlacement::terminalDisplay);
}

} // namespace
} // namespace velquin
