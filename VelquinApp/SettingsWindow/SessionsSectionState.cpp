/*
 * Turns the session registry's state and the stored pin settings into the texts, tones and picker
 * options that the sessions section shows. The registry is copied once into a snapshot, and both
 * status functions work from that copy alone, so the same snapshot gives the same answer. Tunnel
 * states are keyed by session id: one status function looks up the exact id, the other gathers
 * every id under a target's prefix. The pin functions work on the stored or typed strings only,
 * and an empty string counts as no pin.
 */
#include "VelquinApp/SettingsWindow/SessionsSectionState.h"

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "VelquinApp/Runtime/SessionRegistry.h"

#include <algorithm>

namespace velquin {

SessionsSectionSnapshot SessionsSectionSnapshot::read(const SessionRegistry *registry)
{
    SessionsSectionSnapshot snapshot;
    // The empty snapshot keeps hasRegistry false, which remoteHostStatus answers with "Not
    // connected" before it looks at any tunnel.
    if (registry == nullptr)
        return snapshot;
    snapshot.hasRegistry = true;
    for (const SessionRuntime *runtime : registry->runtimes()) {
        const SessionDescriptor &descriptor = runtime->descriptor();
        snapshot.sessions.push_back(Session{descriptor.id(), descriptor.label(), descriptor.isRemote(),
                                            runtime->connection(), runtime->agentCount()});
    }
    snapshot.tunnelStates = registry->tunnelStates();
    snapshot.discoveryError = registry->discoveryError();
    return snapshot;
}

namespace SessionsSectionState {

SessionStatusLine sessionStatus(const SessionsSectionSnapshot &snapshot,
                                const SessionsSectionSnapshot::Session &session)
{
    using Connection = SessionRuntime::Connection;
    using TunnelKind = SSHTunnel::State::Kind;
    // A session without an entry here is judged by its connection alone. A tunnel that is up
    // decides nothing either: with an unavailable connection behind it the line still reads
    // "unreachable".
    if (const auto tunnel = snapshot.tunnelStates.find(session.id); tunnel != snapshot.tunnelStates.end()) {
        switch (tunnel->second.kind()) {
        case TunnelKind::idle:
        case TunnelKind::connecting:
            // The words stay the same while the tunnel is on its way, but the tone turns orange
            // once the connection is already unavailable.
            return {"connecting…",
                    session.connection == Connection::unavailable ? SectionTone::orange : SectionTone::secondary};
        case TunnelKind::failed: return {"tunnel down", SectionTone::orange};
        case TunnelKind::up: break;
        }
    }
    switch (session.connection) {
    case Connection::connecting: return {"connecting…", SectionTone::secondary};
    case Connection::connected:
        // Only a count of exactly one takes the singular, so zero reads "0 agents".
        return {session.agentCount == 1 ? std::string("1 agent") : std::to_string(session.agentCount) + " agents",
                SectionTone::secondary};
    case Connection::unavailable: break;
    }
    return {"unreachable", SectionTone::orange};
}

RemoteHostStatus remoteHostStatus(const SessionsSectionSnapshot &snapshot, const RemoteHostConfiguration &host)
{
    using Symbol = RemoteHostStatus::Symbol;
    const RemoteHostStatus notConnected{"Not connected", Symbol::circle, SectionTone::secondary, std::nullopt};
    if (!snapshot.hasRegistry)
        return notConnected;
    // The "/" ends the target, so box never takes the tunnels of box2.
    const std::string prefix = "ssh:" + host.target + "/";
    bool any = false;
    bool up = false;
    std::optional<std::string> firstFailure;
    // The map iterates in id order, so the failure kept is the one with the lowest id and does not
    // jump about between refreshes. If "ssh:box/a" and "ssh:box/b" have both failed, the reason
    // shown is that of a.
    for (const auto &[id, state] : snapshot.tunnelStates) {
        // An id shorter than the prefix is safe to compare: it simply comes out unequal and is
        // skipped.
        if (id.compare(0, prefix.size(), prefix) != 0)
            continue;
        any = true;
        up = up || state.isUp();
        if (state.kind() == SSHTunnel::State::Kind::failed && !firstFailure)
            firstFailure = state.reason();
    }
    if (!any)
        return notConnected;
    // One working tunnel outranks any failed one, and a failure outranks tunnels still connecting.
    // Changing the order of these checks would report a reachable host as failed.
    if (up)
        return {"Connected", Symbol::checkmark, SectionTone::green, std::nullopt};
    if (firstFailure)
        return {"Connection failed", Symbol::warning, SectionTone::orange, firstFailure};
    return {"Connecting", Symbol::clock, SectionTone::secondary, std::nullopt};
}

bool isPinned(const std::optional<std::string> &socketPathOverride, const std::optional<std::string> &sessionName)
{
    return (socketPathOverride && !socketPathOverride->empty()) || (sessionName && !sessionName->empty());
}

PinChoices pinChoices(const std::vector<std::string> &availableSessions, const std::optional<std::string> &sessionName,
                      const std::optional<std::string> &socketPathOverride)
{
    PinChoices result;
    const bool socketPinned = socketPathOverride && !socketPathOverride->empty();
    // This option is added unconditionally, so the default selection of 0 is valid even with no
    // sessions, and the search below can start one past the beginning.
    result.choices.push_back(PinChoice{"", socketPinned ? socketPinnedTitle : trackAllTitle});
    for (const std::string &name : availableSessions)
        result.choices.push_back(PinChoice{name, name});
    const std::string stored = sessionName.value_or("");
    if (stored.empty())
        return result;
    // With sessions a and b on offer, a stored b selects index 2, while a stored c is appended and
    // selects index 3.
    const auto found = std::find_if(result.choices.begin() + 1, result.choices.end(),
                                    [&stored](const PinChoice &choice) { return choice.value == stored; });
    if (found == result.choices.end()) {
        result.choices.push_back(PinChoice{stored, stored + " (not running)"});
        result.selected = result.choices.size() - 1;
    } else {
        result.selected = static_cast<std::size_t>(found - result.choices.begin());
    }
    return result;
}

std::optional<std::string> socketOverride(std::string_view typed)
{
    // Trimming comes before both later steps: input of white space alone counts as empty, and a
    // space typed before "~" does not keep it from being the leading character.
    const std::string trimmed = text::trimmedFully(typed);
    if (trimmed.empty())
        return std::nullopt;
    return SocketPath::expandTilde(trimmed);
}

} // namespace SessionsSectionState

} // namespace velquin
