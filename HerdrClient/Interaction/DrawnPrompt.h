#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Protocol/AgentRef.h"

#include <optional>
#include <string>

namespace velquin {

// What a card drew of an agent's ask when the person acted on it. Every command that answers or
// acts on a prompt carries it, and nothing is sent unless the agent still shows that very ask.
struct DrawnPrompt {
    AgentRef agent;
    // The prompt drawn; none when the card drew no parsed prompt.
    std::optional<InteractionFingerprint> fingerprint = std::nullopt;
    // The escalated question drawn; none when the card drew none.
    std::optional<std::string> escalationQuestionID = std::nullopt;

    friend bool operator==(const DrawnPrompt &, const DrawnPrompt &) = default;
};

} // namespace velquin
