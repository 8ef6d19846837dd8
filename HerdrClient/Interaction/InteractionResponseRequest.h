#pragma once

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Prompts/PendingInteraction.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// One answer to send: the intent and the fingerprint of the prompt the user saw.
struct InteractionResponseRequest {
    std::string paneID;
    std::optional<std::string> agentID;        // passed on to every read
    std::optional<std::uint64_t> paneRevision; // passed on to every read
    InteractionFingerprint expectedFingerprint;
    InteractionResponseIntent intent;

    friend bool operator==(const InteractionResponseRequest &, const InteractionResponseRequest &) = default;
};

} // namespace velquin
