#pragma once

#include "HerdrClient/PaneActivity/PaneActivityState.h"

#include <optional>
#include <string>

namespace velquin {

// What the shelf that gives an idle agent a new task reads of the model.
struct IdlePromptShelfInput {
    std::optional<PaneActivityState> activity;
    bool canSend = false;
    std::optional<std::string> sendShortcutLabel;
};

struct IdlePromptShelfState {
    bool fieldEnabled = true;
    bool sendEnabled = false;
    std::string sendHelp;
    bool showsSending = false;
    std::optional<std::string> error;

    friend bool operator==(const IdlePromptShelfState &, const IdlePromptShelfState &) = default;
};

IdlePromptShelfState idlePromptShelfState(const IdlePromptShelfInput &input);

} // namespace velquin
