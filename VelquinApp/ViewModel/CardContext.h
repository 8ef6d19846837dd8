#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "VelquinApp/ViewModel/SessionView.h"

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// The small identity line of an agent's card and the texts around it.
namespace CardContext {

// "<agent>[ orchestrator] · [tab <title> · ]<pane id | started by hand>".
std::string subtitle(std::string_view agent, const std::optional<std::string> &tabTitle, std::string_view paneID,
                     bool isOrchestrator);

// The subtitle of an attention row, from its session (none when the session has no runtime: the
// row's agent name as it is).
std::string cardSubtitle(const InteractionAttentionDisplayModel &row, const SessionView *session);

// The pane's working folder (its foreground process's first) with the home folder shown as "~";
// none when the pane names neither.
std::optional<std::string> displayCwd(const PaneInfo &pane, std::string_view homeDirectory);

} // namespace CardContext

} // namespace velquin
