#include "HerdrClient/Prompts/InteractionDraftStore.h"

namespace velquin {

void InteractionDraftStore::markStale(const std::string &paneID, const InteractionFingerprint &fingerprint)
{
    const auto found = drafts_.find(InteractionDraftKey{paneID, fingerprint});
    if (found != drafts_.end())
        found->second.state = InteractionDraftState::stale;
}

void InteractionDraftStore::observe(const std::string &paneID, const InteractionFingerprint &fingerprint)
{
    const auto visible = visibleFingerprintByPane_.find(paneID);
    if (visible == visibleFingerprintByPane_.end()) {
        visibleFingerprintByPane_.emplace(paneID, fingerprint);
        return;
    }
    if (visible->second != fingerprint) {
        markStale(paneID, visible->second);
        visible->second = fingerprint;
    }
}

void InteractionDraftStore::observe(const PendingInteraction &interaction)
{
    observe(interaction.paneID, interaction.fingerprint());
}

void InteractionDraftStore::interactionDisappeared(const std::string &paneID)
{
    const auto visible = visibleFingerprintByPane_.find(paneID);
    if (visible == visibleFingerprintByPane_.end())
        return;
    const InteractionFingerprint fingerprint = visible->second;
    visibleFingerprintByPane_.erase(visible);
    markStale(paneID, fingerprint);
}

bool InteractionDraftStore::setText(std::string text, const PendingInteraction &interaction)
{
    InteractionDraftKey key{interaction.paneID, interaction.fingerprint()};
    observe(key.paneID, key.fingerprint);
    const auto found = drafts_.find(key);
    if (found != drafts_.end()) {
        if (found->second.state == InteractionDraftState::stale)
            return false;
        found->second.text = std::move(text);
        return true;
    }
    InteractionDraft draft{key, std::move(text), InteractionDraftState::attached};
    drafts_.emplace(std::move(key), std::move(draft));
    return true;
}

std::optional<InteractionDraft> InteractionDraftStore::draft(const PendingInteraction &interaction) const
{
    const auto found = drafts_.find(InteractionDraftKey{interaction.paneID, interaction.fingerprint()});
    if (found == drafts_.end())
        return std::nullopt;
    return found->second;
}

bool InteractionDraftStore::confirmReuse(const PendingInteraction &interaction)
{
    InteractionDraftKey key{interaction.paneID, interaction.fingerprint()};
    const auto visible = visibleFingerprintByPane_.find(key.paneID);
    if (visible == visibleFingerprintByPane_.end() || visible->second != key.fingerprint)
        return false;
    const auto found = drafts_.find(key);
    if (found == drafts_.end() || found->second.state == InteractionDraftState::attached)
        return false;
    found->second.state = InteractionDraftState::attached;
    return true;
}

} // namespace velquin
