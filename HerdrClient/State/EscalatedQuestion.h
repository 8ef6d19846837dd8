#pragma once

#include "HerdrClient/Support/Async/Clock.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// One open question that a worker escalated to its orchestrator through the pi harness
// journal. Its identity is `id`.
struct EscalatedQuestion {
    std::string id;
    std::string ownerPaneID;
    // A herdr pane id, or a pi sub-agent id when childKind is "pi-subagent".
    std::string childPaneID;
    std::string childKind = "herdr-pane";
    std::string question;
    TimePoint since{};
    std::optional<std::string> header;
    std::vector<std::string> options;
    // One entry per option, same order.
    std::vector<std::optional<std::string>> optionDescriptions;
    // The pane an answer must be typed into.
    std::optional<std::string> originPaneID;
    bool notificationConfirmed = false;
    bool resolutionStarted = false;

    // An origin is recorded, delivery was confirmed and nobody started resolving it.
    bool canAnswer() const;
    // "Answer delivery unconfirmed", "Escalation delivery unconfirmed", "Escalated question" or
    // "Escalation missing recorded origin", the first that applies.
    std::string_view status() const;

    friend bool operator==(const EscalatedQuestion &, const EscalatedQuestion &) = default;
};

} // namespace velquin
