#pragma once

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/State/HardFloorVerdict.h"

#include <optional>
#include <string>

namespace velquin {

// The texts and rules of the hard-floor panel and its control row.
namespace HardFloorTexts {

// "PRODUCTION · DELIBERATE CONFIRM".
std::string heading(HardFloorVerdict::Category category);
// "cwd <dir> · classified <category>: <rule>", the directory part only when one is given.
std::string contextLine(const HardFloorVerdict &floor, const std::optional<std::string> &cwd);

inline constexpr const char *instructionLead = "No one-tap and no Enter shortcut. Type ";
std::string instructionTail(bool isApproval);
std::string placeholder(const HardFloorVerdict &floor);
std::string armedLine(bool armed);

// The action line is usable only while nothing is in flight on the pane.
bool actionsEnabled(PaneInteractionPhase phase);
bool approveEnabled(bool armed, PaneInteractionPhase phase);
// Deny answers an approval with deny and any other prompt with cancel.
InteractionResponseIntent denyIntent(bool isApproval);

} // namespace HardFloorTexts
} // namespace velquin
