#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin::test {

inline InteractionChoice choice(std::string label, std::optional<std::string> draft = std::nullopt,
                                InteractionChoiceKind kind = InteractionChoiceKind::option)
{
    return InteractionChoice{.kind = kind,
                             .label = std::move(label),
                             .description = std::nullopt,
                             .shortcutKeys = {},
                             .draft = std::move(draft)};
}

// A parsed prompt with just what the view model's decisions read.
inline PendingInteraction prompt(InteractionKind kind, std::string title, std::vector<InteractionChoice> choices,
                                 std::string providerID = "claude-screen",
                                 InteractionMechanism mechanism = InteractionMechanism::numberedShortcut)
{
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
        .presentation = InteractionPresentation(std::nullopt, {}, std::nullopt, mechanism, std::nullopt),
        .capabilities = {},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::screen,
                                        .providerID = std::move(providerID),
                                        .agentID = std::nullopt,
                                        .paneRevision = std::nullopt,
                                        .confidence = InteractionConfidence::exact,
                                        .capturedText = std::nullopt},
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

} // namespace velquin::test
