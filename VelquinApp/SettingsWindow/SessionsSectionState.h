#pragma once

#include "HerdrClient/Sessions/SSHTunnel.h"
#include "VelquinApp/Runtime/RemoteHostConfiguration.h"
#include "VelquinApp/Runtime/SessionRuntime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class SessionRegistry;

// How a line of a settings section is coloured: dimmed, a problem, or fine.
enum class SectionTone { secondary, orange, green };

// What the sessions section reads of the registry, copied into plain values.
struct SessionsSectionSnapshot {
    struct Session {
        std::string id;
        std::string label;
        bool isRemote = false;
        SessionRuntime::Connection connection = SessionRuntime::Connection::connecting;
        std::int64_t agentCount = 0;
    };

    bool hasRegistry = false;
    std::vector<Session> sessions; // in the registry's order
    std::map<std::string, SSHTunnel::State> tunnelStates;
    std::optional<std::string> discoveryError;

    // Null reads as no registry.
    static SessionsSectionSnapshot read(const SessionRegistry *registry);
};

struct SessionStatusLine {
    std::string text;
    SectionTone tone = SectionTone::secondary;
};

// The display state of one configured remote host.
struct RemoteHostStatus {
    enum class Symbol { circle, checkmark, warning, clock };

    std::string title;
    Symbol symbol = Symbol::circle;
    SectionTone tone = SectionTone::secondary;
    std::optional<std::string> detail; // a failure's reason, shown under the row

    friend bool operator==(const RemoteHostStatus &, const RemoteHostStatus &) = default;
};

// One option of the pin picker: the value stored (empty: track all) and what it shows.
struct PinChoice {
    std::string value;
    std::string title;
    friend bool operator==(const PinChoice &, const PinChoice &) = default;
};

struct PinChoices {
    std::vector<PinChoice> choices;
    std::size_t selected = 0;
};

namespace SessionsSectionState {

// The status line of one connected session: its tunnel decides first, then its connection.
SessionStatusLine sessionStatus(const SessionsSectionSnapshot &snapshot,
                                const SessionsSectionSnapshot::Session &session);

// The state of a configured host, from every tunnel of its target whatever the host's session.
RemoteHostStatus remoteHostStatus(const SessionsSectionSnapshot &snapshot, const RemoteHostConfiguration &host);

// True when a socket path or a session name is pinned (present and not empty).
bool isPinned(const std::optional<std::string> &socketPathOverride, const std::optional<std::string> &sessionName);

// "Track all sessions", then each name offered. A pinned name that is not offered (its session is
// not running) is kept as "name (not running)" so the picker never shows another choice than the
// stored one. While a socket override pins the app, the first option says so instead of tracking
// all sessions: the picker and the caption tell one story.
PinChoices pinChoices(const std::vector<std::string> &availableSessions, const std::optional<std::string> &sessionName,
                      const std::optional<std::string> &socketPathOverride = std::nullopt);

inline constexpr const char *trackAllTitle = "Track all sessions";
inline constexpr const char *socketPinnedTitle = "Pinned to the socket below";

// The socket override as applied: trimmed of white space, a leading "~" expanded; none when empty.
std::optional<std::string> socketOverride(std::string_view typed);

} // namespace SessionsSectionState

} // namespace velquin
