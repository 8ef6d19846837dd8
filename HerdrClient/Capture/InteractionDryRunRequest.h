#pragma once

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Prompts/PendingInteraction.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// One answer to rehearse against the prompt the caller last saw on a pane.
struct InteractionDryRunRequest {
    std::string paneID;
    std::optional<std::string> agentID;         // handed to the provider's read
    std::optional<std::uint64_t> paneRevision;  // the revision the caller last saw, handed to the read
    InteractionFingerprint expectedFingerprint; // of the prompt the caller saw
    InteractionResponseIntent intent;

    friend bool operator==(const InteractionDryRunRequest &, const InteractionDryRunRequest &) = default;
};

} // namespace velquin
