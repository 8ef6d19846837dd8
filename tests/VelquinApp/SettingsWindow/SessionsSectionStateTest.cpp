// The sessions section's decisions: a session's status line, a configured host's state, the pin
// picker's options and the socket override as applied.
#include "VelquinApp/SettingsWindow/SessionsSectionState.h"
#include "HerdrClient/Protocol/SocketPath.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace velquin;

namespace {

using Connection = SessionRuntime::Connection;
using State = SSHTunnel::State;
using Symbol = RemoteHostStatus::Symbol;

struct StatusCase {
    const char *name;
    // Without a value no tunnel state is stored for the session, and the status line then rests on
    // the connection alone.
    std::optional<State> tunnel;
    Connection connection;
    std::int64_t agents;
    std::string text;
    SectionTone tone;
};

// Makes GoogleTest print the case's name when a parameter is shown in a failure.
void PrintTo(const StatusCase &c, std::ostream *out) { *out << c.name; }

class SessionStatusTable : public testing::TestWithParam<StatusCase> {};

TEST_P(SessionStatusTable, TunnelFirstThenConnection)
{
    const StatusCase &c = GetParam();
    SessionsSectionSnapshot snapshot;
    snapshot.hasRegistry = true;
    // The id is also the key under which the tunnel's state is stored below; that equality is the
    // only link between a session and its tunnel.
    const SessionsSectionSnapshot::Session session{"ssh:box/main", "box · main", true, c.connection, c.agents};
    snapshot.sessions.push_back(session);
    if (c.tunnel)
        snapshot.tunnelStates.emplace(session.id, *c.tunnel);
    // A tunnel of another session never counts.
    snapshot.tunnelStates.emplace("ssh:box/other", State::failed("elsewhere"));
    const SessionStatusLine line = SessionsSectionState::sessionStatus(snapshot, session);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.tone, c.tone);
}

// A tunnel that is idle or connecting gives "connecting…" whatever the connection says, but the
// connection still picks the tone: connected gives secondary, unavailable gives orange. A failed
// tunnel wins even over a connected session with 2 agents. Once the tunnel is up, or there is
// none, the connection decides: 1 gives "1 agent", 0 and 12 take the plural, and an unreachable
// session hides its count of 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionStatusTable,
    testing::Values(
        StatusCase{"IdleTunnel", State::idle(), Connection::connected, 3, "connecting…", SectionTone::secondary},
        StatusCase{"ConnectingTunnelUnreachable", State::connecting(), Connection::unavailable, 0, "connecting…",
                   SectionTone::orange},
        StatusCase{"FailedTunnel", State::failed("refused"), Connection::connected, 2, "tunnel down",
                   SectionTone::orange},
        StatusCase{"UpTunnelConnectedNoAgents", State::up(), Connection::connected, 0, "0 agents",
                   SectionTone::secondary},
        StatusCase{"UpTunnelConnecting", State::up(), Connection::connecting, 0, "connecting…", SectionTone::secondary},
        StatusCase{"NoTunnelOneAgent", std::nullopt, Connection::connected, 1, "1 agent", SectionTone::secondary},
        StatusCase{"NoTunnelManyAgents", std::nullopt, Connection::connected, 12, "12 agents", SectionTone::secondary},
        StatusCase{"NoTunnelUnreachable", std::nullopt, Connection::unavailable, 4, "unreachable",
                   SectionTone::orange}),
    [](const testing::TestParamInfo<StatusCase> &info) { return info.param.name; });

struct HostCase {
    const char *name;
    bool hasRegistry;
    // Keyed by session id, "ssh:", the target, a slash and the session's name, so one host can own
    // several entries.
    std::map<std::string, State> tunnels;
    RemoteHostConfiguration host;
    RemoteHostStatus expected;
};

// As above, failures show the name and not the bytes of the struct.
void PrintTo(const HostCase &c, std::ostream *out) { *out << c.name; }

class RemoteHostStatusTable : public testing::TestWithParam<HostCase> {};

TEST_P(RemoteHostStatusTable, FromEveryTunnelOfTheTarget)
{
    // No sessions are put in the snapshot: a host's state has to come from the tunnel states and
    // the registry flag alone.
    SessionsSectionSnapshot snapshot;
    snapshot.hasRegistry = GetParam().hasRegistry;
    snapshot.tunnelStates = GetParam().tunnels;
    EXPECT_EQ(SessionsSectionState::remoteHostStatus(snapshot, GetParam().host), GetParam().expected);
}

// The last field is the detail, which is present only for a failure; these three states leave it
// out.
const RemoteHostStatus notConnected{"Not connected", Symbol::circle, SectionTone::secondary, std::nullopt};
const RemoteHostStatus connected{"Connected", Symbol::checkmark, SectionTone::green, std::nullopt};
const RemoteHostStatus connecting{"Connecting", Symbol::clock, SectionTone::secondary, std::nullopt};

// Precedence across a host's tunnels: one that is up makes the host connected even if another
// failed, a failure beats one that is still connecting, and connecting or idle come last. Without
// a registry the tunnels are ignored, even one that is up. The target must match in full up to the
// slash: "ssh:box2/main" begins with "ssh:box" but does not belong to box. The configured session
// name is not compared, so a tunnel to box/other makes the host box/main connected.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteHostStatusTable,
    testing::Values(
        HostCase{"NoRegistry", false, {{"ssh:box/main", State::up()}}, {"box", std::nullopt}, notConnected},
        HostCase{"NoTunnel", true, {}, {"box", std::nullopt}, notConnected},
        HostCase{"SessionNamePlaysNoPart", true, {{"ssh:box/other", State::up()}}, {"box", "main"}, connected},
        HostCase{
            "PrefixTargetTakesNothing", true, {{"ssh:box2/main", State::up()}}, {"box", std::nullopt}, notConnected},
        HostCase{"OneUpOneFailed",
                 true,
                 {{"ssh:box/a", State::failed("a: refused")}, {"ssh:box/b", State::up()}},
                 {"box", std::nullopt},
                 connected},
        HostCase{"FailedCarriesItsReason",
                 true,
                 {{"ssh:box/a", State::connecting()}, {"ssh:box/b", State::failed("Host key changed.")}},
                 {"box", std::nullopt},
                 {"Connection failed", Symbol::warning, SectionTone::orange, std::string("Host key changed.")}},
        HostCase{"AllConnecting",
                 true,
                 {{"ssh:box/a", State::connecting()}, {"ssh:box/b", State::idle()}},
                 {"box", std::nullopt},
                 connecting}),
    [](const testing::TestParamInfo<HostCase> &info) { return info.param.name; });

// An empty string counts as no value, for the socket as well as for the session name; either one
// alone is enough to pin.
TEST(SessionsSectionStateTest, PinnedByEitherNonEmptyValue)
{
    EXPECT_FALSE(SessionsSectionState::isPinned(std::nullopt, std::nullopt));
    EXPECT_FALSE(SessionsSectionState::isPinned(std::string(), std::string()));
    EXPECT_TRUE(SessionsSectionState::isPinned(std::string("/s.sock"), std::nullopt));
    EXPECT_TRUE(SessionsSectionState::isPinned(std::nullopt, std::string("work")));
}

TEST(SessionsSectionStateTest, PinPickerKeepsAStoredSessionThatIsNotRunning)
{
    const std::vector<std::string> running{"alpha", "work"};
    const PinChoices none = SessionsSectionState::pinChoices(running, std::nullopt);
    // The first option always has an empty name and stands for no pin, so the running sessions
    // start at index 1.
    EXPECT_EQ(none.choices, (std::vector<PinChoice>{{"", "Track all sessions"}, {"alpha", "alpha"}, {"work", "work"}}));
    EXPECT_EQ(none.selected, 0u);

    const PinChoices pinned = SessionsSectionState::pinChoices(running, std::string("work"));
    EXPECT_EQ(pinned.choices, none.choices);
    // Index 0 is the option for no pin and alpha is 1, which puts work at 2.
    EXPECT_EQ(pinned.selected, 2u);

    // A stored name that is not running is added at the end, so the picker can show the preference
    // as it is instead of appearing to have dropped it. The label gets the suffix while the stored
    // value stays plain "old".
    const PinChoices gone = SessionsSectionState::pinChoices(running, std::string("old"));
    ASSERT_EQ(gone.choices.size(), 4u);
    EXPECT_EQ(gone.choices.back(), (PinChoice{"old", "old (not running)"}));
    EXPECT_EQ(gone.selected, 3u);

    // A stored empty name selects the same option as no name at all.
    EXPECT_EQ(SessionsSectionState::pinChoices(running, std::string()).selected, 0u);
}

// A pinned socket is what the app follows: the picker no longer offers to track all sessions.
TEST(SessionsSectionStateTest, APinnedSocketIsWhatThePickerShows)
{
    const std::vector<std::string> running{"alpha"};
    const PinChoices socket = SessionsSectionState::pinChoices(running, std::nullopt, std::string("/tmp/h.sock"));
    // Only the title of the first option changes; its name stays empty and its index stays 0.
    EXPECT_EQ(socket.choices, (std::vector<PinChoice>{{"", "Pinned to the socket below"}, {"alpha", "alpha"}}));
    EXPECT_EQ(socket.selected, 0u);
    EXPECT_EQ(SessionsSectionState::pinChoices(running, std::string("alpha"), std::string("/tmp/h.sock")).selected, 1u)
        << "a stored name still names the pinned socket's session";
    // An empty socket path is no pin, so the usual title comes back.
    EXPECT_EQ(SessionsSectionState::pinChoices(running, std::nullopt, std::string()).choices.front().title,
              "Track all sessions");
}

TEST(SessionsSectionStateTest, SocketOverrideIsTrimmedAndExpanded)
{
    // The home folder is asked for and not written out, so the test holds for any user. It must
    // not be empty, or the expected path below would start at the root.
    const std::string home = SocketPath::homeFolder();
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(SessionsSectionState::socketOverride(""), std::nullopt);
    EXPECT_EQ(SessionsSectionState::socketOverride(" \t "), std::nullopt);
    EXPECT_EQ(SessionsSectionState::socketOverride("  /run/h.sock "), "/run/h.sock");
    // Only a leading "~/" is expanded. "~other/h.sock" and a relative path come back unchanged, so
    // neither another user's home nor the current folder is looked up.
    EXPECT_EQ(SessionsSectionState::socketOverride("~/.config/herdr/herdr.sock"), home + "/.config/herdr/herdr.sock");
    EXPECT_EQ(SessionsSectionState::socketOverride("~other/h.sock"), "~other/h.sock");
    EXPECT_EQ(SessionsSectionState::socketOverride("relative/h.sock"), "relative/h.sock");
}

} // namespace
