#include "VelquinApp/Expanded/SessionHeaderLayout.h"

#include "HerdrClient/Support/Text/DisplayText.h"

namespace velquin::SessionHeaderLayout {

std::string subtitle(const std::optional<EscalationCardModel> &escalation, const std::string &cardSubtitle)
{
    if (escalation)
        return "owner " + text::displayField(escalation->orchestratorPaneID) + " · " + escalation->status;
    return cardSubtitle;
}

std::optional<std::string> lastWork(const std::optional<PaneInteractionState> &state, bool hasRecommendedOrder)
{
    if (!state || !state->interaction || !state->interaction->userPromptContext || !hasRecommendedOrder)
        return std::nullopt;
    return state->interaction->userPromptContext;
}

std::string modeLabel(const std::optional<AgentMode> &mode)
{
    return mode ? "Mode: " + std::string(displayName(*mode)) : std::string("Mode");
}

std::string modeAccessibilityValue(const std::optional<AgentMode> &mode)
{
    return mode ? std::string(displayName(*mode)) : std::string("Unknown");
}

} // namespace velquin::SessionHeaderLayout
