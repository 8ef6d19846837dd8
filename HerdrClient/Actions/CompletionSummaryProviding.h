#pragma once

#include "HerdrClient/Support/Async/Task.h"

#include <optional>
#include <string>

namespace velquin {

// The one line of an agent's last answer, for the board row of a finished agent.
class CompletionSummaryProviding {
public:
    virtual ~CompletionSummaryProviding() = default;
    // Nothing when the screen shows no answer; throws when the pane cannot be read.
    [[nodiscard]] virtual Task<std::optional<std::string>> completionSummary(std::string paneID) = 0;
};

} // namespace velquin
