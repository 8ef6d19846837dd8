#pragma once

#include <optional>
#include <string>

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

    friend bool operator==(const SentReceipt &, const SentReceipt &) = default;
};

} // namespace velquin
