#pragma once

#include "HerdrClient/Capture/InteractionResponseProposal.h"
#include "HerdrClient/Interaction/InteractionResponsePlan.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <exception>
#include <string>
#include <vector>

namespace velquin {

// Explains a parsed prompt to a developer: what was recognised and, for every answer the system
// could give, whether the planner would plan it, needs typed text first, or refuses it. Only
// plans; never sends anything.
class InteractionDiagnosticBuilder {
public:
    explicit InteractionDiagnosticBuilder(InteractionResponsePlanner planner = {}) : m_planner(planner) {}

    const InteractionResponsePlanner &planner() const { return m_planner; }

    // Per choice, then text entry, step navigation, submit, approve/deny or cancel.
    std::vector<InteractionResponseProposal> proposals(const PendingInteraction &interaction) const;

    // The machine-readable report ("schema_version" 1).
    JSONValue jsonValue(const PendingInteraction &interaction) const;

    // The plain-text report: lines joined by LF, no LF after the last.
    std::string text(const PendingInteraction &interaction) const;

    // "no operations", or each operation ("keys [a, b]", "text \"...\"") joined with " then ".
    static std::string describe(const InteractionResponsePlan &plan);

    // {"operations": [{"operation": "send_keys", "keys": [...]}, {"operation": "send_text", "text": ...}]}
    static JSONValue planJSON(const InteractionResponsePlan &plan);

    // A planning error's fixed code ("invalid_choice", ...); any other error's description.
    static std::string errorCode(const std::exception &error);
    // The same for a caught exception of any type; one that is no std::exception reads
    // "unknown error".
    static std::string errorCode(const std::exception_ptr &error);

private:
    InteractionResponseProposal planned(std::string intent, const InteractionResponseIntent &responseIntent,
                                        const PendingInteraction &interaction) const;

    InteractionResponsePlanner m_planner;
};

} // namespace velquin
