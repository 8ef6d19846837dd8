/*
 * Converts pane phases to and from their texts through one shared table, and tells idle from busy.
 */
#include "HerdrClient/Interaction/PaneInteractionPhase.h"

#include "HerdrClient/Support/Text/EnumText.h"

namespace velquin {

namespace {

// Must keep the enumerators' order, because rawValue indexes it by the enum's number: responding
// is 2 and picks the third text.
constexpr std::array<std::string_view, 4> phaseTexts{"idle", "reading", "responding", "settling"};

} // namespace

bool isBusy(PaneInteractionPhase phase) { return phase != PaneInteractionPhase::idle; }

std::string_view rawValue(PaneInteractionPhase phase) { return phaseTexts[static_cast<std::size_t>(phase)]; }

std::optional<PaneInteractionPhase> paneInteractionPhaseFromRawValue(std::string_view text)
{
    return text::enumFromText<PaneInteractionPhase>(phaseTexts, text);
}

} // namespace velquin
