#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/State/HardFloorVerdict.h"
#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin::test {

inline InteractionChoice option(std::string label, std::optional<std::string> description = std::nullopt,
                                InteractionChoiceKind kind = InteractionChoiceKind::option)
{
    return InteractionChoice{.kind = kind,
                             .label = std::move(label),
                             .description = std::move(description),
                             .shortcutKeys = {},
                             .draft = std::nullopt};
}

// A screen-read prompt answered by number keys, with nothing else set.
inline PendingInteraction detailPrompt(InteractionKind kind, std::optional<std::string> title,
                                       std::vector<InteractionChoice> choices)
{
    for (std::size_t index = 0; index < choices.size(); ++index)
        choices[index].shortcutKeys = {std::to_string(index + 1)};
    return PendingInteraction{
        .paneID = "p1",
        .interactionID = std::nullopt,
        .kind = kind,
        .title = std::move(title),
        .header = std::nullopt,
        .body = std::nullopt,
        .progress = std::nullopt,
        .choices = std::move(choices),
        .steps = {},
        .presentation = InteractionPresentation(std::nullopt, {}, std::nullopt, InteractionMechanism::numberedShortcut,
                                                std::nullopt),
        .capabilities = {InteractionCapability::selectOne},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::screen,
                                        .providerID = "claude-screen",
                                        .agentID = std::nullopt,
                                        .paneRevision = std::nullopt,
                                        .confidence = InteractionConfidence::exact,
                                        .capturedText = std::nullopt},
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

// An order as the view model would give it, set by hand.
inline RecommendedChoiceOrder orderOf(std::vector<std::int64_t> order, std::optional<std::int64_t> recommended)
{
    RecommendedChoiceOrder result({}, std::nullopt);
    result.order = std::move(order);
    result.recommended = recommended;
    return result;
}

inline HardFloorVerdict productionFloor()
{
    return HardFloorVerdict{HardFloorVerdict::Category::production, "deploy", "deploy prod", "kubectl apply"};
}

} // namespace velquin::test
