#pragma once

#include "HerdrClient/Capture/InteractionDryRunRequest.h"
#include "HerdrClient/Capture/InteractionDryRunResult.h"
#include "HerdrClient/Interaction/InteractionProviding.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/Support/Async/Task.h"

#include <memory>

namespace velquin {

// Rehearses one answer to a pane's prompt: reads the prompt again, checks it is still the one the
// caller saw, and asks the planner what would be sent. It only reads; nothing reaches the pane.
class InteractionDryRunner {
public:
    // Throws std::invalid_argument when `provider` is null.
    explicit InteractionDryRunner(std::shared_ptr<InteractionProviding> provider,
                                  InteractionResponsePlanner planner = {});

    const std::shared_ptr<InteractionProviding> &provider() const { return m_provider; }
    const InteractionResponsePlanner &planner() const { return m_planner; }

    // Fails only with the provider's read error; a changed prompt and a refusal are results.
    // The runner may be released while the read is in flight.
    [[nodiscard]] Task<InteractionDryRunResult> run(InteractionDryRunRequest request) const;

private:
    [[nodiscard]] static Task<InteractionDryRunResult> rehearse(std::shared_ptr<InteractionProviding> provider,
                                                                InteractionResponsePlanner planner,
                                                                InteractionDryRunRequest request);

    std::shared_ptr<InteractionProviding> m_provider;
    InteractionResponsePlanner m_planner;
};

} // namespace velquin
