#pragma once

#include "HerdrClient/Interaction/InteractionProviding.h"
#include "HerdrClient/State/NeedsHumanSignal.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// Reads a pane's prompt through the screen and holds it against the question the pane's pi agent
// published, if any. Options of a scrolling window that are off pi's screen are taken from the
// published list where the rows on the screen stand exactly at their places in it, so each can be
// picked by moving pi's cursor to it, as are the options of a dialog taller than pi's pane; and a
// screen on which no dialog is read while pi waits on a published question says why it cannot be
// answered from here. Both the card's reads and the fresh read before an
// answer go through here, so the answer is held against the prompt the card showed.
class PublishedAskInteractionProvider final : public InteractionProviding {
public:
    // The pane's published ask as last read; none when it has none. Called before the read begins.
    using AskLookup = std::function<std::optional<NeedsHumanSignal>(const std::string &paneID)>;

    // `screen` must not be null.
    PublishedAskInteractionProvider(std::shared_ptr<InteractionProviding> screen, AskLookup lookup);

    [[nodiscard]] Task<PendingInteraction> interaction(std::string paneID, std::optional<std::string> agentID,
                                                       std::optional<std::uint64_t> paneRevision) override;

    // The rows pi draws for the ask's options: Velquin's extension marks the recommended one.
    static std::vector<std::string> drawnLabels(const NeedsHumanSignal &ask);
    // The prompt as read, held against the published ask.
    static PendingInteraction withPublishedAsk(PendingInteraction prompt, const std::optional<NeedsHumanSignal> &ask);

private:
    // A pi dialog taller than its pane, offered whole from the published list where its rows begin it.
    static PendingInteraction withTallDialogListed(PendingInteraction prompt, const NeedsHumanSignal &ask);
    [[nodiscard]] static Task<PendingInteraction> read(std::shared_ptr<InteractionProviding> screen,
                                                       std::optional<NeedsHumanSignal> ask, std::string paneID,
                                                       std::optional<std::string> agentID,
                                                       std::optional<std::uint64_t> paneRevision);

    std::shared_ptr<InteractionProviding> m_screen;
    AskLookup m_lookup;
};

} // namespace velquin
