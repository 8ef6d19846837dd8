#pragma once

#include "HerdrClient/Actions/AgentMode.h"
#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "VelquinApp/ViewModel/EscalationCardModel.h"

#include <optional>
#include <string>

namespace velquin {

// The texts of the focused card's first row and its mode button.
namespace SessionHeaderLayout {

// "owner <orchestrator pane> · <status>" for an escalation card, else the model's card subtitle.
std::string subtitle(const std::optional<EscalationCardModel> &escalation, const std::string &cardSubtitle);
// The user's own request of the prompt, shown only for a pi prompt (one with a recommended order).
std::optional<std::string> lastWork(const std::optional<PaneInteractionState> &state, bool hasRecommendedOrder);

// "Mode" without a mode read, else "Mode: <name>".
std::string modeLabel(const std::optional<AgentMode> &mode);
// The name of the mode, "Unknown" without one.
std::string modeAccessibilityValue(const std::optional<AgentMode> &mode);

} // namespace SessionHeaderLayout
} // namespace velquin
