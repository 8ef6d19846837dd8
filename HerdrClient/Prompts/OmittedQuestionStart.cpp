#include "HerdrClient/Prompts/OmittedQuestionStart.h"

#include "HerdrClient/Prompts/ClaudeScreenAdapter.h"
#include "HerdrClient/Support/Text/DisplayText.h"

namespace velquin {

std::optional<InteractionOmission> omittedQuestionStart(const PendingInteraction &interaction)
{
    if (interaction.kind != InteractionKind::question || !interaction.title ||
        !interaction.title->starts_with(text::displayEllipsis) || !interaction.evidence.capturedText)
        return std::nullopt;
    // Only Claude scrolls a question of its own; its reader knows where it says so.
    static const ClaudeScreenAdapter claude;
    if (interaction.evidence.providerID != claude.adapterID())
        return std::nullopt;
    return ClaudeScreenAdapter::scrolledQuestionStart(*interaction.evidence.capturedText);
}

} // namespace velquin
