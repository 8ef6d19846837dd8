#pragma once

#include "HerdrClient/State/RollupStatus.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What a focused card confirms after an answer went out.
struct SentReceipt {
    // What was sent, in one line; fixed at creation.
    std::string headline;
    // The state of the agent's ask; re-worded as the agent's status changes.
    std::string detail;
    // How it was sent; fixed at creation.
    std::string footnote;
    // The agent's title used in `detail`; escalation receipts have none and are never re-worded.
    std::optional<std::string> paneTitle;

    // A copy whose detail says what the agent does now; unchanged without a pane title.
    SentReceipt describing(std::optional<RollupStatus> status) const;
    // The key names as a person reads them: arrows, "Enter", "Esc", runs as "<key>×<n>", joined
    // with " · "; "none" for no keys.
    static std::string keysDescription(const std::vector<std::string> &keys);

    friend bool operator==(const SentReceipt &, const SentReceipt &) = default;
};

} // namespace velquin
