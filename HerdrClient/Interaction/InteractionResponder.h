#pragma once

#include "HerdrClient/Actions/Actions.h"
#include "HerdrClient/Interaction/InteractionProviding.h"
#include "HerdrClient/Interaction/InteractionResponding.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"

#include <chrono>
#include <memory>

namespace velquin {

class Sleeper;

// Answers a pane's prompt from its screen: reads the pane again, refuses when the prompt changed
// or does not take the intent, plans, sends through Actions, then reads until the screen settles.
// Toggling a multi-select box, submitting a multi-select question and picking an option off the
// agent's screen take guarded paths that wait to see the cursor, or the confirmation screen, steady
// before the final key. Keeps no state
// between calls; each call copies this value, so the responder may be released mid-answer.
class InteractionResponder final : public InteractionResponding {
public:
    // `provider` must not be null; a null `sleeper` means real time (TimerSleeper). A negative
    // `settleAttempts` counts as 0.
    InteractionResponder(std::shared_ptr<InteractionProviding> provider, Actions actions,
                         InteractionResponsePlanner planner, int settleAttempts, std::chrono::nanoseconds settleDelay,
                         std::shared_ptr<Sleeper> sleeper = nullptr);

    using InteractionResponding::respond;
    [[nodiscard]] Task<InteractionResponseResult> respond(InteractionResponseRequest request,
                                                          PhaseHandler onPhase) override;

    const std::shared_ptr<InteractionProviding> &provider() const { return m_provider; }
    const Actions &actions() const { return m_actions; }
    int settleAttempts() const { return m_settleAttempts; }
    std::chrono::nanoseconds settleDelay() const { return m_settleDelay; }

private:
    [[nodiscard]] static Task<InteractionResponseResult>
    respondWith(InteractionResponder self, InteractionResponseRequest request, PhaseHandler onPhase);
    [[nodiscard]] static Task<> sendOperations(InteractionResponder self, InteractionResponsePlan plan,
                                               std::string paneID);
    [[nodiscard]] static Task<> sendCheckboxToggle(InteractionResponder self, InteractionResponsePlan plan,
                                                   std::int64_t targetIndex, InteractionResponseRequest request);
    // A pick of an option off the agent's screen, from the list it published: the cursor is moved,
    // and Enter pressed only when the row under it reads as that option.
    [[nodiscard]] static Task<> sendPublishedChoice(InteractionResponder self, InteractionResponsePlan plan,
                                                    PendingInteraction fresh, InteractionResponseRequest request);
    [[nodiscard]] static Task<> sendMultiSelectSubmit(InteractionResponder self, InteractionResponsePlan plan,
                                                      InteractionResponseRequest request);
    // Never fails: a failed read gives nothing.
    [[nodiscard]] static Task<std::optional<PendingInteraction>>
    settle(InteractionResponder self, PendingInteraction before, InteractionResponseRequest request);
    // One read of the pane after the settle delay, the pace of every waiting loop; nothing when the
    // read fails.
    [[nodiscard]] static Task<std::optional<PendingInteraction>> readAfterPause(InteractionResponder self,
                                                                                InteractionResponseRequest request);

    std::shared_ptr<InteractionProviding> m_provider;
    Actions m_actions;
    InteractionResponsePlanner m_planner;
    int m_settleAttempts;
    std::chrono::nanoseconds m_settleDelay;
    std::shared_ptr<Sleeper> m_sleeper;
};

} // namespace velquin
