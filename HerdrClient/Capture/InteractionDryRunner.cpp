/*
 * Reads a prompt afresh and plans an answer to it only if it still matches what the caller
 * expects. run passes its provider and planner on to the static coroutine rehearse, which awaits a
 * single read and does the rest without suspending again. A stale, planned or refused result
 * always carries the fresh interaction back.
 */
#include "HerdrClient/Capture/InteractionDryRunner.h"

#include "HerdrClient/Capture/InteractionDiagnosticBuilder.h"

#include <stdexcept>
#include <utility>

namespace velquin {

InteractionDryRunner::InteractionDryRunner(std::shared_ptr<InteractionProviding> provider,
                                           InteractionResponsePlanner planner)
    : m_provider(std::move(provider)), m_planner(planner)
{
    if (!m_provider)
        throw std::invalid_argument("InteractionDryRunner needs an interaction provider");
}

Task<InteractionDryRunResult> InteractionDryRunner::run(InteractionDryRunRequest request) const
{
    // rehearse is static and takes everything by value, so its coroutine frame owns what it uses
    // after the read. Reaching through this instead would dangle once the runner is released.
    return rehearse(m_provider, m_planner, std::move(request));
}

Task<InteractionDryRunResult> InteractionDryRunner::rehearse(std::shared_ptr<InteractionProviding> provider,
                                                             InteractionResponsePlanner planner,
                                                             InteractionDryRunRequest request)
{
    Task<PendingInteraction> reading = provider->interaction(request.paneID, request.agentID, request.paneRevision);
    PendingInteraction fresh = co_await reading;

    // The status starts as stale, so the early return below only has to add its refusal text. The
    // expected fingerprint is moved out of the request here, while request.intent stays intact for
    // the planner.
    InteractionDryRunResult result{.status = InteractionDryRunStatus::stale,
                                   .expectedFingerprint = std::move(request.expectedFingerprint),
                                   .freshInteraction = std::move(fresh),
                                   .plan = {},
                                   .refusal = {}};
    if (!result.identityMatched()) {
        result.refusal = "stale_interaction";
        co_return result;
    }
    // The read lies outside this try, so its error reaches the caller as an exception. If plan
    // throws, the assignment never happens and result.plan stays empty.
    try {
        result.plan = planner.plan(request.intent, result.freshInteraction);
        result.status = InteractionDryRunStatus::planned;
    } catch (...) {
        result.status = InteractionDryRunStatus::refused;
        result.refusal = InteractionDiagnosticBuilder::errorCode(std::current_exception());
    }
    co_return result;
}

} // namespace velquin
