#pragma once

#include "HerdrClient/Support/Async/Task.h"

#include <string>

namespace velquin {

// Sends a new task to an idle agent.
class IdlePromptSending {
public:
    virtual ~IdlePromptSending() = default;
    [[nodiscard]] virtual Task<> sendPrompt(std::string paneID, std::string text) = 0;
};

} // namespace velquin
