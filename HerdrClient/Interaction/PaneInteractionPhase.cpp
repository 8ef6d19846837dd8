#include "HerdrClient/Interaction/PaneInteractionPhase.h"

namespace velquin {

namespace {

constexpr std::array<std::string_view, 4> phaseTexts{"idle", "reading", "responding", "settling"};

} // namespace

bool isBusy(PaneInteractionPhase phase)
{
    return phase != PaneInteractionPhase::idle;
}

std::string_view rawValue(PaneInteractionPhase phase)
{
    return phaseTexts[static_cast<std::size_t>(phase)];
}

std::optional<PaneInteractionPhase> paneInteractionPhaseFromRawValue(std::string_view text)
{
    for (std::size_t index = 0; index < phaseTexts.size(); ++index) {
        if (phaseTexts[index] == text)
            return allCases<PaneInteractionPhase>[index];
    }
    return std::nullopt;
}

} // namespace velquin
