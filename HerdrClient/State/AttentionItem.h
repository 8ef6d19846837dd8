#pragma once

#include "HerdrClient/State/NeedsHumanSignal.h"
#include "HerdrClient/Support/Async/Clock.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velquin {

// One thing in a herdr session that needs the user: a root pane's explicit ask, a worker's
// question escalated to its orchestrator, or a root pane left blocked. Identified by `id`, which
// stays the same as long as the underlying condition lasts.
class AttentionItem {
public:
    // "nh:<pane id>:<signal id>": a root pane published an explicit ask.
    struct ExplicitAsk {
        NeedsHumanSignal signal;
        friend bool operator==(const ExplicitAsk &, const ExplicitAsk &) = default;
    };
    // "escalation:<question id>": a worker's question reached its orchestrator through the harness.
    struct Escalation {
        std::string questionID;
        std::string worker; // the worker's pane id
        friend bool operator==(const Escalation &, const Escalation &) = default;
    };
    // "blocked:<pane id>:<blocked sequence number>": a root pane blocked without an explicit ask.
    struct RootBlocked {
        friend bool operator==(const RootBlocked &, const RootBlocked &) = default;
    };
    using Reason = std::variant<ExplicitAsk, Escalation, RootBlocked>;

    // `grace`: still waiting out its grace period; `alerted`: the user is to be told now.
    enum class Phase { grace, alerted };

    // `firstSeen`: for an item with no time of its own, when its session first saw it.
    AttentionItem(std::string id, std::string paneID, std::string rootPaneID, Reason reason, TimePoint since,
                  Phase phase, std::optional<TimePoint> firstSeen = std::nullopt);

    const std::string &id() const { return m_id; }
    // The asking pane, the blocked root pane, or the owner pane of an escalation.
    const std::string &paneID() const { return m_paneID; }
    // The root of paneID() in the agent tree at evaluation time.
    const std::string &rootPaneID() const { return m_rootPaneID; }
    const Reason &reason() const { return m_reason; }
    // When the need began. An ask read without its details carries no time and dates from 1970,
    // which puts it first among the asks; it is ordered by this, never shown as an age.
    TimePoint since() const { return m_since; }
    Phase phase() const { return m_phase; }
    // When the session first saw an item that has no time of its own; absent for the others.
    const std::optional<TimePoint> &firstSeen() const { return m_firstSeen; }
    // The time an age shown to the user counts from: since(), or firstSeen() when there is one.
    TimePoint shownSince() const { return m_firstSeen.value_or(m_since); }

    // Exact, case-sensitive; any other text gives nothing.
    static std::optional<Phase> phaseFromRawValue(std::string_view text);

    friend bool operator==(const AttentionItem &, const AttentionItem &) = default;

private:
    std::string m_id;
    std::string m_paneID;
    std::string m_rootPaneID;
    Reason m_reason;
    TimePoint m_since;
    Phase m_phase;
    std::optional<TimePoint> m_firstSeen;
};

// "grace" or "alerted".
std::string_view rawValue(AttentionItem::Phase phase);

} // namespace velquin
