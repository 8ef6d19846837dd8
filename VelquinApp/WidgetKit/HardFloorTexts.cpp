#include "VelquinApp/WidgetKit/HardFloorTexts.h"

#include <algorithm>
#include <cctype>

namespace velquin::HardFloorTexts {

std::string heading(HardFloorVerdict::Category category)
{
    std::string upper(title(category));
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper + " · DELIBERATE CONFIRM";
}

std::string contextLine(const HardFloorVerdict &floor, const std::optional<std::string> &cwd)
{
    std::string classified = "classified " + std::string(rawValue(floor.category)) + ": " + floor.rule;
    if (cwd)
        return "cwd " + *cwd + " · " + classified;
    return classified;
}

std::string instructionTail(bool isApproval) { return isApproval ? " to arm Approve." : " to arm the options."; }

std::string placeholder(const HardFloorVerdict &floor) { return "Type " + floor.target; }

std::string armedLine(bool armed)
{
    return armed ? "Armed: pick an option above." : "Options stay locked until the target is typed.";
}

bool actionsEnabled(PaneInteractionPhase phase) { return phase == PaneInteractionPhase::idle; }

bool approveEnabled(bool armed, PaneInteractionPhase phase) { return armed && actionsEnabled(phase); }

InteractionResponseIntent denyIntent(bool isApproval)
{
    return isApproval ? InteractionResponseIntent::deny() : InteractionResponseIntent::cancel();
}

} // namespace velquin::HardFloorTexts
