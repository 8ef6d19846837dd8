#pragma once

#include "HerdrClient/Interaction/InteractionRefreshReason.h"
#include "HerdrClient/Interaction/PaneInteractionDraft.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Support/Async/Clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// The prompt record of one pane, as the interaction coordinator keeps it and the vadoz shows it.
// Only the coordinator writes these; everyone else reads copies.
struct PaneInteractionState {
    // herdr's pane id, fixed at creation; the key the coordinator keeps the state under.
    std::string paneID;
    // From the pane snapshot or, failing that, the installed prompt's evidence.
    std::optional<std::string> agentID = std::nullopt;
    // The prompt last installed; once set it is only replaced by a newer one, never cleared.
    std::optional<PendingInteraction> interaction = std::nullopt;
    PaneInteractionDraft draft = PaneInteractionDraft::empty();
    // herdr's revision when the read, answer or settling that produced `interaction` began.
    std::optional<std::uint64_t> lastRevision = std::nullopt;
    // When an installed read last changed this state.
    std::optional<TimePoint> lastReadAt = std::nullopt;
    // The reason of the read that produced `interaction`.
    std::optional<InteractionRefreshReason> lastRefreshReason = std::nullopt;
    // The last error shown for the pane.
    std::optional<std::string> error = std::nullopt;
    PaneInteractionPhase phase = PaneInteractionPhase::idle;
    // The state's generation, fixed for its life: the coordinator's next number for a state made
    // because the pane blocked, 0 for one made on demand. A result that comes back to a state of
    // another number belongs to an earlier blocked period and is dropped.
    std::uint64_t blockedSequence = 0;

    // The fingerprint of the held prompt; none when no prompt is held.
    std::optional<InteractionFingerprint> fingerprint() const;

    friend bool operator==(const PaneInteractionState &, const PaneInteractionState &) = default;
};

} // namespace velquin
