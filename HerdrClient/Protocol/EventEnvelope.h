#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/PaneInfo.h"

#include <optional>
#include <string>

namespace velquin {

// One event line from herdr: {"event": <name>, "data": <anything>}.
struct EventEnvelope {
    std::string event;
    JSONValue data; // null when the line has none

    EventEnvelope(std::string event, JSONValue data) : event(std::move(event)), data(std::move(data)) {}

    // Absent unless `value` is an object whose "event" member is a string.
    static std::optional<EventEnvelope> from(const JSONValue &value);

    // data.pane_id when it is a string, else data.pane.pane_id when that is a string.
    std::optional<std::string> paneID() const;
    // data.agent_status read leniently when it is a string.
    std::optional<AgentStatus> agentStatus() const;
    // data.pane decoded as a pane; absent when missing, null or not decodable.
    std::optional<PaneInfo> pane() const;

    friend bool operator==(const EventEnvelope &, const EventEnvelope &) = default;
};

// The data of a pane's agent-status change.
struct PaneAgentStatusChangedEvent {
    std::string paneID;
    std::optional<std::string> workspaceID;
    AgentStatus agentStatus = AgentStatus::unknown;
    std::optional<std::string> agent;
    std::optional<std::string> displayAgent;
    std::optional<std::string> customStatus;

    friend bool operator==(const PaneAgentStatusChangedEvent &, const PaneAgentStatusChangedEvent &) = default;

    // "pane_id" and "agent_status" required (the status read leniently); throws JSONError.
    static PaneAgentStatusChangedEvent decode(const JSONValue &value);
    // Absent optionals are left out.
    JSONValue encode() const;
};

} // namespace velquin
