#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "VelquinApp/ViewModel/SessionView.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One row of the overview's attention board.
struct AttentionBoardRow {
    // The row's colour family.
    enum class Tone { hot, amber, green, quiet };

    InteractionAttentionDisplayModel item;
    std::string summary;
    std::optional<std::string> meta;
    std::string stateText;
    Tone tone = Tone::quiet;
    bool isChild = false;
    bool isAnswerable = true;
    std::int64_t workerCount = 0;

    // "<session id>/<pane id>" of the row's agent.
    std::string id() const { return item.id(); }

    friend bool operator==(const AttentionBoardRow &, const AttentionBoardRow &) = default;
};

// An escalated worker question that can no longer be delivered as an attention item.
struct StaleEscalationRow {
    std::string id; // "<session id>:<question id>"
    std::string title;
    std::string summary;

    friend bool operator==(const StaleEscalationRow &, const StaleEscalationRow &) = default;
};

// The overview's board: who needs the user now, who is inside the grace period, everybody else
// (with the workers of unfolded orchestrators), and the stale escalations.
struct AttentionBoard {
    std::vector<AttentionBoardRow> needsYou;
    std::vector<AttentionBoardRow> grace;
    std::vector<AttentionBoardRow> rest;
    std::int64_t hiddenWorkers = 0;
    std::vector<StaleEscalationRow> stale;
    std::int64_t rootCount = 0;

    // Builds the board from the attention list (`items`, in its order) and the sessions in runtime
    // order. `isExpanded` tells which orchestrators show their worker rows.
    static AttentionBoard build(const std::vector<InteractionAttentionDisplayModel> &items,
                                const std::vector<SessionView> &sessions,
                                const std::function<bool(const AgentRef &)> &isExpanded, TimePoint now);

    friend bool operator==(const AttentionBoard &, const AttentionBoard &) = default;
};

} // namespace velquin
