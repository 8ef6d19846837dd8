#pragma once

#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// One agent row of the vadoz's overview and attention board, ready to draw: who the agent is,
// how it is named, a short state, a one-line summary and its ages. Names and summary come from
// herdr and agents, so they are bounded and show controls as markers; the ids stay as read.
struct InteractionAttentionDisplayModel {
    // What the caller hands in; build it with designated initializers in declaration order.
    struct Input {
        std::string paneID;
        std::string sessionID;
        std::optional<std::string> sessionLabel;
        bool isRemote = false;
        std::string taskTitle;
        std::string agentName;
        std::optional<std::string> modelName;
        std::string workspaceLabel; // the project title
        std::string tabTitle;
        RollupStatus status = RollupStatus::unknown;
        std::optional<PaneInteractionState> state; // the pane's prompt state, if any
        std::optional<std::string> completionSummary;
        std::optional<TimePoint> activeSince;
        TimePoint now;
        bool isSelected = false;
    };

    explicit InteractionAttentionDisplayModel(const Input &input);

    // The summary of a blocked agent whose prompt is not read yet.
    static constexpr std::string_view readingSummary = "Reading the live prompt\u2026";

    AgentRef ref;
    std::optional<std::string> sessionLabel;
    bool isRemote;
    std::string taskTitle;
    std::string agentName;
    std::optional<std::string> modelName;
    std::string workspaceLabel;
    // The project title as read, for matching (the hard-floor target); never drawn.
    std::string projectName;
    std::string tabTitle;
    RollupStatus status;
    std::string stateText; // "needs input", "working", "error", ...
    std::string summary;   // one line
    std::optional<TimePoint> activeSince;
    std::optional<std::string> elapsedText;   // "5m elapsed"
    std::optional<std::string> freshnessText; // "read 5m ago", "fresh <1m"
    bool isSelected;

    const std::string &paneID() const { return ref.paneID; }
    const std::string &sessionID() const { return ref.sessionID; }
    // "<session id>/<pane id>", the row's identity.
    std::string id() const { return ref.id(); }
    const std::string &title() const { return workspaceLabel; }
    // The row's spoken label: names, state, summary and ages joined with ", ".
    std::string accessibilityLabel() const;

    friend bool operator==(const InteractionAttentionDisplayModel &,
                           const InteractionAttentionDisplayModel &) = default;
};

} // namespace velquin
