#pragma once

#include <optional>
#include <string>

namespace velquin {

// What the shelf of a working agent reads of the model, by the agent's ref.
struct WorkingAgentShelfInput {
    std::string agentName;
    std::string workspaceLabel;
    bool isInterrupting = false;
    bool canInterrupt = false;
    std::optional<std::string> interruptError;
};

struct WorkingAgentShelfState {
    bool showsProgress = false;
    bool interruptEnabled = false;
    std::optional<std::string> error;
    std::string confirmTitle;
    std::string confirmMessage;

    friend bool operator==(const WorkingAgentShelfState &, const WorkingAgentShelfState &) = default;
};

WorkingAgentShelfState workingAgentShelfState(const WorkingAgentShelfInput &input);

} // namespace velquin
