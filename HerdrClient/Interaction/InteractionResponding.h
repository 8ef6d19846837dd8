#pragma once

#include "HerdrClient/Interaction/InteractionResponderError.h"
#include "HerdrClient/Interaction/InteractionResponsePhase.h"
#include "HerdrClient/Interaction/InteractionResponseRequest.h"
#include "HerdrClient/Interaction/InteractionResponseResult.h"
#include "HerdrClient/Support/Async/Task.h"

#include <functional>
#include <utility>

namespace velquin {

// Answers a pane's prompt while reporting its phases.
class InteractionResponding {
public:
    // Called on the main thread, synchronously, before the responder goes on; may be empty.
    using PhaseHandler = std::function<void(InteractionResponsePhase)>;

    virtual ~InteractionResponding() = default;

    // Resolves with the answered and the settled prompt, or fails with InteractionResponderError,
    // InteractionPlanningError, ActionError or the read's / transport's own error. Implementations
    // copy what they need before their first suspension, so the object may be released while an
    // answer is in flight.
    [[nodiscard]] virtual Task<InteractionResponseResult> respond(InteractionResponseRequest request,
                                                                  PhaseHandler onPhase) = 0;

    // The same with no phase reports. Implementations add `using InteractionResponding::respond;`.
    [[nodiscard]] Task<InteractionResponseResult> respond(InteractionResponseRequest request)
    {
        return respond(std::move(request), PhaseHandler{});
    }
};

} // namespace velquin
