#pragma once

#include "HerdrClient/Prompts/InteractionDraft.h"
#include "HerdrClient/Prompts/PendingInteraction.h"

#include <optional>
#include <string>

namespace velquin {

// The user's unsent answer text for one pane. `attached` while it belongs to the prompt shown;
// `stale` once a prompt of another fingerprint replaced it, or once it was archived because its
// pane stopped being blocked.
struct PaneInteractionDraft {
    std::string text;
    // The prompt the text was typed for.
    std::optional<InteractionFingerprint> fingerprint = std::nullopt;
    InteractionDraftState state = InteractionDraftState::attached;

    // Text "", no fingerprint, attached.
    static PaneInteractionDraft empty() { return PaneInteractionDraft{.text = {}}; }

    friend bool operator==(const PaneInteractionDraft &, const PaneInteractionDraft &) = default;
};

} // namespace velquin
