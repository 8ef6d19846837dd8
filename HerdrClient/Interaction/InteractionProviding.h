#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Support/Async/Task.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// Reads the live prompt of one pane. Implementations copy what they need into the call before
// their first suspension, so an implementation object may be released while a read is in flight.
class InteractionProviding {
public:
    virtual ~InteractionProviding() = default;

    // Resolves with the parsed prompt, or fails (InteractionProviderError, or the transport's
    // HerdrError / SocketError unchanged).
    [[nodiscard]] virtual Task<PendingInteraction> interaction(std::string paneID, std::optional<std::string> agentID,
                                                               std::optional<std::uint64_t> paneRevision) = 0;
};

} // namespace velquin
