#pragma once

#include "HerdrClient/Prompts/InteractionDraft.h"
#include "HerdrClient/Prompts/PendingInteraction.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace velquin {

// Answer drafts keyed by pane and prompt fingerprint. A draft whose prompt leaves its pane
// turns stale and refuses new text until the user confirms reusing it while that prompt is
// shown again, so text written for one prompt never silently answers another. A pane has at
// most one attached draft, stored under the pane's visible fingerprint. Drafts are never
// deleted. A plain value with one owner.
class InteractionDraftStore {
public:
    InteractionDraftStore() = default;

    const std::unordered_map<InteractionDraftKey, InteractionDraft> &drafts() const { return drafts_; }
    // The prompt each pane shows; a pane without an entry shows no known prompt.
    const std::unordered_map<std::string, InteractionFingerprint> &visibleFingerprintByPane() const
    {
        return visibleFingerprintByPane_;
    }

    // The pane now shows this prompt; the draft of the prompt it showed before turns stale.
    void observe(const PendingInteraction &interaction);
    // The pane shows no prompt any more; the draft of the one it showed turns stale.
    void interactionDisappeared(const std::string &paneID);
    // Observes the prompt, then stores the text as its attached draft; false (text unchanged)
    // when the prompt's draft is stale.
    bool setText(std::string text, const PendingInteraction &interaction);
    // The draft stored for the prompt, whatever its state; observes nothing.
    std::optional<InteractionDraft> draft(const PendingInteraction &interaction) const;
    // Re-attaches the prompt's stale draft while the prompt is its pane's visible one.
    bool confirmReuse(const PendingInteraction &interaction);

private:
    void observe(const std::string &paneID, const InteractionFingerprint &fingerprint);
    void markStale(const std::string &paneID, const InteractionFingerprint &fingerprint);

    std::unordered_map<InteractionDraftKey, InteractionDraft> drafts_;
    std::unordered_map<std::string, InteractionFingerprint> visibleFingerprintByPane_;
};

} // namespace velquin
