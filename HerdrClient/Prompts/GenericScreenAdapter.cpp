#include "HerdrClient/Prompts/GenericScreenAdapter.h"

namespace velquin {

GenericScreenAdapter::GenericScreenAdapter() : adapterID_("generic-screen") {}

PendingInteraction GenericScreenAdapter::parse(const ScreenAdapterInput &input) const
{
    std::string text = normalizedText(input);
    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::unknown,
        .title = std::nullopt,
        .header = std::nullopt,
        .body = text,
        .progress = std::nullopt,
        .choices = {},
        .steps = {},
        .presentation =
            InteractionPresentation(std::nullopt, {}, std::nullopt, InteractionMechanism::manual, std::nullopt),
        .capabilities = {InteractionCapability::manualTerminal},
        .evidence = screenEvidence(input, adapterID_, InteractionConfidence::fallback, std::move(text)),
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

} // namespace velquin
