// The UI-automation hooks: when the environment switches them on, where they may talk and write,
// and what the commands do to the real view model and settings.
#include "VelquinApp/Shell/UITestHooks.h"

#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Alerts/FakeNotificationAuthorizer.h"
#include "VelquinApp/Settings/AppShortcutCatalog.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Environment = SocketPath::Environment;
using viewmodeltest::ModelFixture;

// --- switches ----------------------------------------------------------------------------------

struct SwitchCase {
    const char *name;
    Environment environment;
    bool enabled;
    // Expected to be true only when the hooks themselves are on too.
    bool headless;
};

class UITestHooksSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

// Both questions are static and look only at the map they are given, so no model, socket or folder
// is needed here.
TEST_P(UITestHooksSwitchTest, OnlyExactlyOneSwitchesOn)
{
    EXPECT_EQ(UITestHooks::isEnabled(GetParam().environment), GetParam().enabled);
    EXPECT_EQ(UITestHooks::isHeadless(GetParam().environment), GetParam().headless);
}

// The headless switch alone turns nothing on, and like the main switch it wants exactly "1":
// "true" leaves the hooks on but not headless.
INSTANTIATE_TEST_SUITE_P(
    Environments, UITestHooksSwitchTest,
    ::testing::Values(
        SwitchCase{"Absent", {}, false, false}, SwitchCase{"Zero", {{"VELQUIN_PI_UI_HOOKS", "0"}}, false, false},
        SwitchCase{"TrailingSpace", {{"VELQUIN_PI_UI_HOOKS", "1 "}}, false, false},
        SwitchCase{"Empty", {{"VELQUIN_PI_UI_HOOKS", ""}}, false, false},
        SwitchCase{"One", {{"VELQUIN_PI_UI_HOOKS", "1"}}, true, false},
        SwitchCase{"HeadlessAlone", {{"VELQUIN_PI_UI_HEADLESS", "1"}}, false, false},
        SwitchCase{"Headless", {{"VELQUIN_PI_UI_HOOKS", "1"}, {"VELQUIN_PI_UI_HEADLESS", "1"}}, true, true},
        SwitchCase{"HeadlessTrue", {{"VELQUIN_PI_UI_HOOKS", "1"}, {"VELQUIN_PI_UI_HEADLESS", "true"}}, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A model that is not started, in a private folder that may hold the channel and the dump.
class UITestHooksTest : public ::testing::Test, protected ModelFixture {
protected:
    // The model is made but watches no session, so the commands below act on a model without any
    // agents.
    UITestHooksTest() { makeModel(std::nullopt, options()); }

    std::filesystem::path place(const std::string &name) const { return hooksFolder.path() / name; }
    // The smallest environment that turns the hooks on with both files in the test's own folder.
    // Tests copy it and change a single variable, so that variable alone explains a different
    // outcome.
    Environment switchedOn() const
    {
        return {{"VELQUIN_PI_UI_HOOKS", "1"},
                {"VELQUIN_PI_UI_CHANNEL", place("c.sock").string()},
                {"VELQUIN_PI_UI_DUMP", place("d.json").string()}};
    }
    // The fixture keeps the ownership and the test gets a plain pointer, null when make() refused.
    // The new hooks are built before the assignment destroys the old ones, so a test that starts
    // twice resets owned first; otherwise both would want the same socket at once.
    UITestHooks *start(const Environment &environment)
    {
        owned = UITestHooks::make(*model, environment);
        return static_cast<UITestHooks *>(owned.get());
    }
    // Runs a command with no dump left from before, and says whether it wrote one.
    bool dumps(UITestHooks &hooks, const std::string &action, const std::string &argument = {})
    {
        // The command is performed directly, without the socket. The sentence perform() may return
        // is dropped here, so the result tells only whether a dump was written, not whether the
        // command succeeded.
        std::filesystem::remove(hooks.dumpFile());
        hooks.perform(action, argument);
        return std::filesystem::exists(hooks.dumpFile());
    }

    // Declared before the hooks and therefore destroyed after them: they still remove their socket
    // from this folder when they go.
    test::TemporaryFolder hooksFolder{"vq-hooks"};
    std::unique_ptr<UITestHooking> owned;
};

TEST_F(UITestHooksTest, SwitchedOffNothingListensAndNothingIsWritten)
{
    // Near misses of "1", each with the headless switch on and good places for both files, so only
    // the main switch can be the reason for the refusal.
    for (const char *value : {"0", "1 ", "yes"}) {
        Environment environment = switchedOn();
        environment["VELQUIN_PI_UI_HOOKS"] = value;
        environment["VELQUIN_PI_UI_HEADLESS"] = "1";
        EXPECT_EQ(start(environment), nullptr) << value;
    }
    // An empty folder proves both halves of the claim at once, as the socket and the dump would
    // both be in it.
    EXPECT_TRUE(std::filesystem::is_empty(hooksFolder.path()));
}

TEST_F(UITestHooksTest, SwitchedOnTheFirstDumpAndTheSocketExistAtOnce)
{
    testing::internal::CaptureStderr();
    UITestHooks *hooks = start(switchedOn());
    // Taken before the first ASSERT, so that a failure there cannot leave standard error captured
    // for the tests that follow.
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(hooks, nullptr);
    // No event loop has run and no command was given: both files must be there when make()
    // returns, since a driver may wait for either as its sign to begin.
    EXPECT_TRUE(std::filesystem::is_socket(place("c.sock")));
    EXPECT_TRUE(std::filesystem::is_regular_file(place("d.json")));
    EXPECT_EQ(hooks->dumpFile(), place("d.json"));
    EXPECT_FALSE(hooks->isHeadless());
    EXPECT_EQ(hooks->fakeNotifications(), nullptr);
    // One warning line.
    EXPECT_NE(said.find("warning"), std::string::npos) << said;
    // Counting line ends keeps the warning to a single line, whatever its wording.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // Destroying the hooks takes the socket away, so a later start finds the path free.
    owned.reset();
    EXPECT_FALSE(std::filesystem::exists(place("c.sock")));
}

TEST_F(UITestHooksTest, WithoutPlacesBothLiveInThePrivateRuntimeFolder)
{
    // Neither place is given, only the runtime folder. The velquin folder inside it does not exist
    // yet, so the hooks have to create it before they can write there.
    UITestHooks *hooks = start({{"VELQUIN_PI_UI_HOOKS", "1"}, {"XDG_RUNTIME_DIR", hooksFolder.path().string()}});
    ASSERT_NE(hooks, nullptr);
    EXPECT_EQ(hooks->channelFile(), place("velquin/ui-hooks.sock"));
    EXPECT_EQ(hooks->dumpFile(), place("velquin/velquin-pi-ui.json"));
    EXPECT_TRUE(std::filesystem::exists(place("velquin/velquin-pi-ui.json")));
}

// One unsafe folder for the channel or the dump disables the hooks.
struct FolderCase {
    const char *name;
    // Prepares the folder under test inside the private one and gives the variable's value.
    std::function<std::string(const std::filesystem::path &privateFolder)> prepare;
};

// WithParamInterface rather than TestWithParam, which would bring in a second testing::Test base
// beside the one from UITestHooksTest.
class UITestHooksFolderTest : public UITestHooksTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UITestHooksFolderTest, AnUnsafeFolderDisablesTheHooks)
{
    // Each variable is spoiled in turn while the other keeps its good place, so one bad folder has
    // to be enough to disable everything.
    for (const char *variable : {"VELQUIN_PI_UI_CHANNEL", "VELQUIN_PI_UI_DUMP"}) {
        SCOPED_TRACE(variable);
        // A fresh folder for each pass, because the preparations create directories and links that
        // could not be created twice and change the folder's permissions.
        const test::TemporaryFolder scratch{"vq-unsafe"};
        Environment environment = switchedOn();
        environment[variable] = GetParam().prepare(scratch.path());

        testing::internal::CaptureStderr();
        EXPECT_EQ(start(environment), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("UI-automation hooks disabled"), std::string::npos) << said;
        // Neither file may appear, not even the one whose own folder is good. Both folders have to
        // pass before anything is created.
        EXPECT_FALSE(std::filesystem::exists(place("c.sock")));
        EXPECT_FALSE(std::filesystem::exists(place("d.json")));
    }
}

// Each row breaks one rule: the folder must exist, must not be reached through a link, must be
// closed to group and others, and the value must end in a file name.
INSTANTIATE_TEST_SUITE_P(
    Folders, UITestHooksFolderTest,
    ::testing::Values(
        FolderCase{"Missing", [](const std::filesystem::path &folder) { return (folder / "gone/x").string(); }},
        FolderCase{"Link",
                   [](const std::filesystem::path &folder) {
                       // The real folder is given the permissions that would be accepted, so the
                       // link is all that is left to refuse.
                       std::filesystem::create_directory(folder / "real");
                       ::chmod((folder / "real").c_str(), 0700);
                       std::filesystem::create_directory_symlink(folder / "real", folder / "link");
                       return (folder / "link/x").string();
                   }},
        FolderCase{"WorldReadable",
                   [](const std::filesystem::path &folder) {
                       ::chmod(folder.c_str(), 0755);
                       return (folder / "x").string();
                   }},
        FolderCase{"GroupWritable",
                   [](const std::filesystem::path &folder) {
                       ::chmod(folder.c_str(), 0730);
                       return (folder / "x").string();
                   }},
        FolderCase{"Empty", [](const std::filesystem::path &) { return std::string(); }},
        FolderCase{"NoFileName", [](const std::filesystem::path &folder) { return folder.string() + "/"; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UITestHooksTest, TheFakeNotificationPermissionFollowsItsVariable)
{
    Environment environment = switchedOn();
    environment["VELQUIN_PI_FAKE_NOTIFICATIONS"] = "deny";
    UITestHooks *hooks = start(environment);
    ASSERT_NE(hooks, nullptr);
    ASSERT_NE(hooks->fakeNotifications(), nullptr);
    // What start-up hands the setup wizard in place of the notification service.
    EXPECT_EQ(hooks->notificationAuthorizer(), hooks->fakeNotifications());
    // Two different things: the answer is what the fake will say when asked for permission, the
    // authorization is how things stand now. Nobody has asked yet, so the latter is still
    // undetermined.
    EXPECT_EQ(hooks->fakeNotifications()->answer(), AgentNotificationAuthorization::denied);
    EXPECT_EQ(hooks->fakeNotifications()->authorization(), AgentNotificationAuthorization::notDetermined);
    hooks->perform("notif-revoke", "");
    EXPECT_EQ(hooks->fakeNotifications()->authorization(), AgentNotificationAuthorization::denied);

    // The old hooks must let go of the socket before new ones start on the same path.
    owned.reset();
    environment["VELQUIN_PI_FAKE_NOTIFICATIONS"] = "";
    hooks = start(environment);
    ASSERT_NE(hooks, nullptr);
    EXPECT_EQ(hooks->fakeNotifications()->answer(), AgentNotificationAuthorization::authorized);

    owned.reset();
    environment.erase("VELQUIN_PI_FAKE_NOTIFICATIONS");
    hooks = start(environment);
    ASSERT_NE(hooks, nullptr);
    EXPECT_EQ(hooks->fakeNotifications(), nullptr);
    // With no fake in place there is nothing to revoke, yet the command still ends with its dump.
    EXPECT_TRUE(dumps(*hooks, "notif-revoke"));
}

// --- the dump after each command ------------------------------------------------------------------

TEST_F(UITestHooksTest, EveryCommandButThePictureOnesEndsWithADump)
{
    UITestHooks *hooks = start(switchedOn());
    ASSERT_NE(hooks, nullptr);
    // Unknown commands and unusable arguments still end with a dump, so a driver that waits for
    // the file is not left waiting.
    EXPECT_TRUE(dumps(*hooks, "no-such-command"));
    EXPECT_TRUE(dumps(*hooks, ""));
    EXPECT_TRUE(dumps(*hooks, "Click")) << "words are case-sensitive: an unknown command";
    EXPECT_TRUE(dumps(*hooks, "choose", "x"));
    EXPECT_TRUE(dumps(*hooks, "setup"));
    EXPECT_TRUE(dumps(*hooks, "update-checks", "on"));
    // No onboarding controller: no such window, so neither a picture nor a dump.
    EXPECT_FALSE(dumps(*hooks, "window-snapshot", place("w.png").string()));
    // The same command first without and then with a title, so it fails once for its argument and
    // once for want of the window.
    EXPECT_FALSE(dumps(*hooks, "window-snapshot", "Set up Velquin " + place("w.png").string()));
    EXPECT_FALSE(std::filesystem::exists(place("w.png")));
    // No vadoz panel is shown in this process.
    EXPECT_FALSE(dumps(*hooks, "snapshot", "panel.png"));
}

// --- picture paths ----------------------------------------------------------------------------------

TEST_F(UITestHooksTest, PicturesGoOnlyInsideTheDumpFolder)
{
    const std::filesystem::path folder = hooksFolder.path();
    std::filesystem::create_directory(folder / "sub");
    // A folder link that leads out of the dump folder, and below it a link in the place of the
    // picture itself. Writing through either would put the file somewhere else.
    std::filesystem::create_directory_symlink("/tmp", folder / "away");
    std::filesystem::create_symlink("/tmp/elsewhere.png", folder / "linked.png");

    // Accepted paths come back absolute and tidied: "./sub//shot.png" becomes sub/shot.png inside
    // the folder. An absolute path is fine as long as it lies inside. Any ".." is refused even
    // where it would end up inside again, as in "sub/../shot.png", and so is a path that names a
    // folder instead of a file.
    const std::map<std::string, std::optional<std::filesystem::path>> cases{
        {"shot.png", folder / "shot.png"},
        {"sub/shot.png", folder / "sub/shot.png"},
        {"./sub//shot.png", folder / "sub/shot.png"},
        {(folder / "shot.png").string(), folder / "shot.png"},
        {"", std::nullopt},
        {".", std::nullopt},
        {folder.string(), std::nullopt},
        {"../shot.png", std::nullopt},
        {"sub/../shot.png", std::nullopt},
        {(folder / "sub/../shot.png").string(), std::nullopt},
        {"/tmp/shot.png", std::nullopt},
        {"away/shot.png", std::nullopt},
        {"linked.png", std::nullopt},
        {"sub/", std::nullopt},
    };
    for (const auto &[argument, expected] : cases)
        EXPECT_EQ(UITestHooks::picturePath(argument, folder), expected) << argument;
}

TEST_F(UITestHooksTest, APictureRefusedItsPathWritesNothing)
{
    UITestHooks *hooks = start(switchedOn());
    ASSERT_NE(hooks, nullptr);
    const test::TemporaryFolder outside{"vq-outside"};
    // A relative path that climbs out of the dump folder and names the outside one, to go with the
    // absolute path tried after it.
    const std::string escape = "../" + outside.path().filename().string() + "/board.png";
    // No dump either: for this command a refused path ends everything, unlike the shortcuts
    // picture below.
    EXPECT_FALSE(dumps(*hooks, "snapshot-board", escape));
    EXPECT_FALSE(dumps(*hooks, "snapshot-board", (outside.path() / "board.png").string()));
    // The keyboard list's row is followed by the dump whatever became of the picture.
    EXPECT_TRUE(dumps(*hooks, "snapshot-shortcuts", (outside.path() / "keys.png").string()));
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));

    // The same command with a good path gives both picture and dump, which shows that the refusals
    // above came from the path alone.
    EXPECT_TRUE(dumps(*hooks, "snapshot-board", "board.png"));
    EXPECT_TRUE(std::filesystem::is_regular_file(place("board.png")));
}

// A picture that did not come out is an error for the driver, never an ok over a missing file.
TEST_F(UITestHooksTest, APictureThatCouldNotBeWrittenIsAnsweredAsAnError)
{
    UITestHooks *hooks = start(switchedOn());
    ASSERT_NE(hooks, nullptr);
    ASSERT_NE(model->settings(), nullptr);
    for (const std::string action : {"snapshot-board", "snapshot-shortcuts"}) {
        SCOPED_TRACE(action);
        std::filesystem::remove(hooks->dumpFile());
        // The path lies inside the dump folder and so passes the path check; the write is what
        // fails, as the folder in between does not exist. perform() returns the sentence for the
        // driver on failure and no value on success.
        const std::optional<std::string> refused = hooks->perform(action, "no-such-folder/picture.png");
        ASSERT_TRUE(refused.has_value());
        EXPECT_NE(refused->find("could not be written"), std::string::npos) << *refused;
        EXPECT_NE(refused->find(place("no-such-folder/picture.png").string()), std::string::npos) << *refused;
        // A failed write differs from a refused path here: the board picture with a refused path
        // leaves no dump.
        EXPECT_TRUE(std::filesystem::exists(hooks->dumpFile())) << "the dump follows all the same";

        EXPECT_EQ(hooks->perform(action, "picture.png"), std::nullopt);
        EXPECT_TRUE(std::filesystem::is_regular_file(place("picture.png")));
        // Removed so that the second action cannot pass on the picture the first one made.
        std::filesystem::remove(place("picture.png"));
    }
}

// --- commands on the settings -----------------------------------------------------------------------

struct AssignCase {
    const char *name;
    // The words after the command, in the same form the argument reader takes: id, key code,
    // modifier bits, label.
    std::string argument;
    // The stored override of sendRecommended afterwards; none when the command did nothing.
    std::optional<ShortcutOverrideRecord> stored;
};

class UITestHooksAssignTest : public UITestHooksTest, public ::testing::WithParamInterface<AssignCase> {};

// Follows an argument through perform() into the settings, so it covers what the reader's own
// tests do not: that a chord which was read is also stored, and that a refused one leaves no
// trace.
TEST_P(UITestHooksAssignTest, AssignsTheChordOfItsFourWords)
{
    UITestHooks *hooks = start(switchedOn());
    ASSERT_NE(hooks, nullptr);
    hooks->perform("shortcut-assign", GetParam().argument);
    const auto found = settings.shortcutOverrides().find("sendRecommended");
    // A refused argument must leave no entry at all, not an entry without a chord.
    if (!GetParam().stored) {
        EXPECT_EQ(found, settings.shortcutOverrides().end());
        return;
    }
    // The settings' feedback is printed on failure, as it may tell why the chord was not taken.
    ASSERT_NE(found, settings.shortcutOverrides().end()) << settings.shortcutFeedback().value_or("");
    EXPECT_EQ(found->second, *GetParam().stored);
}

// Shared by two rows: with the extra bits dropped, 852225 must be stored as exactly the same
// record as 786432.
const ShortcutOverrideRecord controlOptionReturn{
    false,
    GlobalKeyboardShortcut{36, GlobalKeyboardShortcut::controlBit | GlobalKeyboardShortcut::optionBit, "\u21A9"}};

INSTANTIATE_TEST_SUITE_P(
    Arguments, UITestHooksAssignTest,
    ::testing::Values(AssignCase{"ControlOptionReturn", "sendRecommended 36 786432 \u21A9", controlOptionReturn},
                      // Caps Lock (0x10000) and a device bit come along and are dropped.
                      AssignCase{"ExtraBitsDropped", "sendRecommended 36 852225 \u21A9", controlOptionReturn},
                      AssignCase{"KeyCodeAbove16Bits", "sendRecommended 65536 786432 \u21A9", std::nullopt},
                      AssignCase{"FifthWord", "sendRecommended 36 786432 \u21A9 x", std::nullopt},
                      AssignCase{"ThreeWords", "sendRecommended 36 786432", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UITestHooksTest, ShortcutCaptureIsOnOnlyForExactlyOn)
{
    UITestHooks *hooks = start(switchedOn());
    ASSERT_NE(hooks, nullptr);
    for (const char *argument : {"ON", "true", ""}) {
        // Switched on anew in every round, so that each argument has something to switch off.
        // Without this the later rounds would pass whatever the argument did.
        hooks->perform("shortcut-capture", "on");
        ASSERT_TRUE(settings.isCapturingShortcut());
        hooks->perform("shortcut-capture", argument);
        EXPECT_FALSE(settings.isCapturingShortcut()) << argument;
    }
}

TEST_F(UITestHooksTest, ShortcutsResetClearsFeedbackOverridesAndTheScreenSaverChord)
{
    UITestHooks *hooks = start(switchedOn());
    ASSERT_NE(hooks, nullptr);
    // Three commands prepare the three things the reset has to clear: an override, the screen
    // saver's chord, which is kept apart from the overrides, and the feedback.
    hooks->perform("shortcut-disable", "pick3");
    hooks->perform("shortcut-assign", "screenSaver 1 1310720 S");
    hooks->perform("shortcut-assign", "sendRecommended 36 0 \u21A9");
    // Checked before the reset, since clearing what was never there would prove nothing.
    ASSERT_TRUE(settings.shortcutFeedback().has_value());
    ASSERT_TRUE(settings.screenSaverShortcut().has_value());
    ASSERT_EQ(settings.shortcutOverrides().count("pick3"), 1u);

    hooks->perform("shortcuts-reset", "");
    EXPECT_EQ(settings.shortcutFeedback(), std::nullopt);
    EXPECT_TRUE(settings.shortcutOverrides().empty());
    EXPECT_EQ(settings.screenSaverShortcut(), std::nullopt);
}

// --- the agent hot keys --------------------------------------------------------------------------

// Holds every chord it is given, as an X server with no competing grab would.
class AcceptingBackend final : public AgentHotKeyRegistering {
public:
    std::map<AgentHotKey::Action, std::int32_t> registerChords(const std::vector<AgentHotKeyChord> &) override
    {
        // The empty map reports no trouble with any chord, and the hot keys then count as active
        // after refresh().
        return {};
    }
    void unregisterAll() override {}
};

TEST_F(UITestHooksTest, AChordIdReachesTheHotKeysLikeARealPress)
{
    // Declared before the hot keys, whose callback writes into it by reference, so that it
    // outlives them.
    std::vector<AgentHotKey::Action> performed;
    AgentHotKeys hotKeys(
        &settings, [] { return true; }, [&](AgentHotKey::Action action) { performed.push_back(action); },
        std::make_unique<AcceptingBackend>());
    UITestHooks *hooks = start(switchedOn());
    ASSERT_NE(hooks, nullptr);
    // The command takes the chord's number as decimal text, so it comes from the catalogue instead
    // of being written out here.
    const std::string sendRecommended = std::to_string(AppShortcutCatalog::chordID(AppShortcutID::sendRecommended));

    // Before start-up hands the hot keys over, and before anything is registered, nothing happens.
    hooks->perform("shortcut-carbon", sendRecommended);
    // The hooks keep this pointer and do not own the hot keys. The press that follows still does
    // nothing, because refresh() has not registered a chord yet.
    hooks->setAgentHotKeys(&hotKeys);
    hooks->perform("shortcut-carbon", sendRecommended);
    EXPECT_TRUE(performed.empty());

    // From here on a press can be delivered, so the arguments below are refused for what they are
    // and not for a missing registration.
    hotKeys.refresh();
    ASSERT_EQ(hotKeys.state(), AgentHotKeyState::active());
    // A real number from the catalogue, but of a shortcut that is not among the agent hot keys.
    const std::string notAnAgentKey = std::to_string(AppShortcutCatalog::chordID(AppShortcutID::nextAgent));
    // 4294967296 is 2^32 and would become 0 if cut to 32 bits. The last one is the good number
    // behind a space: the argument is read whole or not at all, so even that is refused.
    for (const std::string &argument : {std::string("0"), std::string("4294967296"), std::string("x"), notAnAgentKey,
                                        std::string(" ") + sendRecommended})
        hooks->perform("shortcut-carbon", argument);
    EXPECT_TRUE(performed.empty());

    hooks->perform("shortcut-carbon", sendRecommended);
    // The shortcut's name counts from one and the action from zero: pick2 arrives as pick(1).
    hooks->perform("shortcut-carbon", std::to_string(AppShortcutCatalog::chordID(AppShortcutID::pick2)));
    EXPECT_EQ(performed,
              (std::vector<AgentHotKey::Action>{AgentHotKey::Action::of(AgentHotKey::Action::Kind::sendRecommended),
                                                AgentHotKey::Action::pick(1)}));

    // A shortcut being recorded swallows presses, real or not.
    settings.setIsCapturingShortcut(true);
    hooks->perform("shortcut-carbon", sendRecommended);
    // Still the two presses from before, though the same number worked a moment ago.
    EXPECT_EQ(performed.size(), 2u);
}

} // namespace
} // namespace velquin
