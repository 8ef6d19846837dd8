/*
 * Checks what Settings derives from stored preferences: which session is pinned and where its
 * socket is, and which terminals a jump may use. Each test puts raw keys and values into an
 * in-memory store, builds a Settings on it through settingsWith, and compares the result with a
 * table row. For sessions, a non-empty path override decides the endpoint and the name is only a
 * label; without an override the name must yield a path, and an unusable one throws
 * PinnedSessionError.
 */
#include "VelquinApp/Settings/PinnedSessionError.h"
#include "VelquinApp/Settings/Settings.h"

#include "HerdrClient/Protocol/SocketPath.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace velquin {
namespace {

// The store is filled before Settings is built on it, so the values are there from the start. An
// empty map stands for a user who has set nothing.
std::unique_ptr<Settings> settingsWith(InMemoryUserDefaultsStore::Values values)
{
    return std::make_unique<Settings>(std::make_shared<InMemoryUserDefaultsStore>(std::move(values)));
}

struct PinCase {
    const char *name;
    // nullopt leaves the key out of the store, while "" stores an empty string. The rows expect
    // both to mean that nothing was chosen.
    std::optional<std::string> socketPathOverride;
    std::optional<std::string> sessionName;
    // Nothing: nothing is pinned.
    std::optional<std::string> expectedName;
    // Not looked at when expectedName is nullopt, because the test returns before using it.
    std::string expectedPath;
};

class PinnedSession : public testing::TestWithParam<PinCase> {};

TEST_P(PinnedSession, NamesTheSessionAndWhereItsSocketIs)
{
    InMemoryUserDefaultsStore::Values values;
    if (GetParam().socketPathOverride)
        values.emplace("socketPathOverride", *GetParam().socketPathOverride);
    if (GetParam().sessionName)
        values.emplace("sessionName", *GetParam().sessionName);
    const auto settings = settingsWith(std::move(values));

    const std::optional<ResolvedSession> resolved = settings->resolvedSession();
    if (!GetParam().expectedName) {
        EXPECT_EQ(resolved, std::nullopt);
        return;
    }
    // Stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(resolved);
    const std::string &name = *GetParam().expectedName;
    // isDefault follows the name, not the path: with /run/h.sock and the name "default" it is true
    // although the socket is elsewhere. The outer parentheses keep the commas inside the braces
    // from splitting the macro's arguments.
    EXPECT_EQ(resolved->descriptor, (SessionDescriptor{.kind = SessionDescriptor::Kind::local(name),
                                                       .serverSocketPath = GetParam().expectedPath,
                                                       .isDefault = name == "default",
                                                       .isRunning = true}));
    EXPECT_EQ(resolved->endpoint, HerdrEndpoint::unixSocket(GetParam().expectedPath));
}

// Asked of SocketPath rather than written out, so the rows match whatever paths it gives where the
// tests run.
const std::string defaultPath = SocketPath::defaultPath();
const std::string workPath = *SocketPath::forSession("work");

// An override equal to the default path wins over the stored name: "work" is dropped and the
// session is "default". With any other path the stored name stays, or "custom" stands in when it
// is empty or missing. So /run/h.sock with "work" is called work but keeps /run/h.sock and does
// not move to workPath.
INSTANTIATE_TEST_SUITE_P(
    Table, PinnedSession,
    testing::Values(PinCase{"NothingStored", std::nullopt, std::nullopt, std::nullopt, ""},
                    PinCase{"BothEmpty", "", "", std::nullopt, ""},
                    PinCase{"ByName", std::nullopt, "work", "work", workPath},
                    PinCase{"EmptyOverrideCountsAsNone", "", "work", "work", workPath},
                    PinCase{"DefaultByName", std::nullopt, "default", "default", defaultPath},
                    PinCase{"DefaultPathNamesTheDefaultSession", defaultPath, "work", "default", defaultPath},
                    PinCase{"OtherPathWithoutName", "/run/h.sock", std::nullopt, "custom", "/run/h.sock"},
                    PinCase{"OtherPathWithEmptyName", "/run/h.sock", "", "custom", "/run/h.sock"},
                    PinCase{"OtherPathWithName", "/run/h.sock", "work", "work", "/run/h.sock"},
                    PinCase{"OtherPathNamedDefault", "/run/h.sock", "default", "default", "/run/h.sock"},
                    PinCase{"TildeIsUsedAsWritten", "~/.config/herdr/herdr.sock", std::nullopt, "custom",
                            "~/.config/herdr/herdr.sock"},
                    // The path decides where to connect; the name only names the session.
                    PinCase{"OverrideWithAnUnsafeNameStillConnectsToThePath", "/run/h.sock", "../x", "../x",
                            "/run/h.sock"}),
    [](const testing::TestParamInfo<PinCase> &info) { return info.param.name; });

// The parameter is the stored name, with no path override beside it. The same "../x" is accepted
// in the table above, where an override supplies the path.
class UnsafePinnedName : public testing::TestWithParam<std::string> {};

TEST_P(UnsafePinnedName, IsReportedInsteadOfConnectingAnywhere)
{
    const auto settings = settingsWith({{"sessionName", GetParam()}});
    try {
        (void)settings->resolvedSession();
        // Reached only if nothing was thrown. FAIL records the failure and returns, so the handler
        // below does not see it.
        FAIL() << "resolved a session for " << GetParam();
    } catch (const PinnedSessionError &error) {
        EXPECT_EQ(error.kind, PinnedSessionError::Kind::invalidSessionName);
        EXPECT_EQ(error.sessionName, GetParam());
        // std::string searches by length, so the name with a NUL inside must appear whole in the
        // message.
        EXPECT_NE(error.userMessage().find(GetParam()), std::string::npos);
    }
}

// The last value gives its length because a plain literal would end at the NUL and leave "a", a
// different name. There is no name generator: these strings hold characters that test names may
// not contain, so the cases are numbered.
INSTANTIATE_TEST_SUITE_P(Table, UnsafePinnedName,
                         testing::Values("../x", "a/b", "..", ".", "/etc", std::string("a\0b", 3)));

// Keeps the order of the profiles, so a comparison checks both which ones are listed and their
// sequence.
std::vector<std::string> ids(const std::vector<TerminalProfile> &profiles)
{
    std::vector<std::string> result;
    for (const TerminalProfile &profile : profiles)
        result.push_back(profile.id);
    return result;
}

struct TerminalCase {
    const char *name;
    PreferredTerminal preferred;
    // Needs at least one entry for every choice but automatic, since the test takes the front one
    // as the preferred profile.
    std::vector<TerminalProfile> profiles;
};

class JumpTerminal : public testing::TestWithParam<TerminalCase> {};

TEST_P(JumpTerminal, FollowsThePreferredTerminal)
{
    const auto settings = settingsWith({{"preferredTerminal", std::string(rawValue(GetParam().preferred))}});
    EXPECT_EQ(settings->terminalProfiles(), GetParam().profiles);
    const TerminalActivator::Selection selection = settings->terminalSelection();
    // Automatic offers the whole supported list to choose from; a named terminal narrows the
    // selection to its single profile.
    if (GetParam().preferred == PreferredTerminal::automatic)
        EXPECT_EQ(selection, TerminalActivator::Selection::automatic(TerminalProfile::supported()));
    else
        EXPECT_EQ(selection, TerminalActivator::Selection::preferred(GetParam().profiles.front()));
}

// The Custom row stores neither a name nor a window class, so it expects the fallback label
// "Custom terminal" with an empty app name and no classes.
INSTANTIATE_TEST_SUITE_P(
    Table, JumpTerminal,
    testing::Values(TerminalCase{"Automatic", PreferredTerminal::automatic, TerminalProfile::supported()},
                    TerminalCase{"Ghostty", PreferredTerminal::ghostty, {TerminalProfile::ghostty()}},
                    TerminalCase{"Terminal", PreferredTerminal::terminal, {TerminalProfile::terminal()}},
                    TerminalCase{"ITerm2", PreferredTerminal::iTerm2, {TerminalProfile::iTerm2()}},
                    TerminalCase{"Kitty", PreferredTerminal::kitty, {TerminalProfile::kitty()}},
                    TerminalCase{"WezTerm", PreferredTerminal::wezTerm, {TerminalProfile::wezTerm()}},
                    TerminalCase{"Alacritty", PreferredTerminal::alacritty, {TerminalProfile::alacritty()}},
                    TerminalCase{"Warp", PreferredTerminal::warp, {TerminalProfile::warp()}},
                    TerminalCase{
                        "Custom", PreferredTerminal::custom, {TerminalProfile("custom", "Custom terminal", "", {})}}),
    [](const testing::TestParamInfo<TerminalCase> &info) { return info.param.name; });

TEST(JumpTerminal, AutomaticListsTheSevenBuiltInProfilesInOrder)
{
    // Nothing is stored, so this also shows that automatic is the default. The ids are spelled out
    // because the Automatic row compares with supported() itself and would follow a changed order
    // without failing.
    EXPECT_EQ(ids(settingsWith({})->terminalProfiles()),
              (std::vector<std::string>{"ghostty", "terminal", "iterm2", "kitty", "wezterm", "alacritty", "warp"}));
}

struct CustomCase {
    const char *name;
    std::string appName;
    // Stored under customTerminalBundleID, and expected back as the single entry of the profile's
    // last argument.
    std::string windowClass;
    TerminalProfile expected;
};

class CustomTerminal : public testing::TestWithParam<CustomCase> {};

TEST_P(CustomTerminal, IsBuiltFromTheTwoPreferencesUntrimmed)
{
    const auto settings = settingsWith({{"preferredTerminal", std::string("custom")},
                                        {"customTerminalAppName", GetParam().appName},
                                        {"customTerminalBundleID", GetParam().windowClass}});
    EXPECT_EQ(settings->terminalSelection(), TerminalActivator::Selection::preferred(GetParam().expected));
}

// A name fills both the label and the app name: "Foot" with "foot" gives "Foot", "Foot" and
// {"foot"}. An empty name changes only the label, to "Custom terminal", and an empty class gives
// an empty list, not a list holding "". Two spaces are not empty, so they are kept as the name.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomTerminal,
    testing::Values(CustomCase{"BothEmpty", "", "", TerminalProfile("custom", "Custom terminal", "", {})},
                    CustomCase{"OnlyTheWindowClass", "", "foot",
                               TerminalProfile("custom", "Custom terminal", "", {"foot"})},
                    CustomCase{"OnlyTheName", "Foot", "", TerminalProfile("custom", "Foot", "Foot", {})},
                    CustomCase{"Both", "Foot", "foot", TerminalProfile("custom", "Foot", "Foot", {"foot"})},
                    CustomCase{"SpacesAreAName", "  ", "", TerminalProfile("custom", "  ", "  ", {})}),
    [](const testing::TestParamInfo<CustomCase> &info) { return info.param.name; });

} // namespace
} // namespace velquin
