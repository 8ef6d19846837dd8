#pragma once

#include "HerdrClient/Interaction/InteractionProviding.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Protocol/InteractionProviderError.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QThreadPool;

namespace velquin {

class RequestSending;

// Reads a pane's prompt from its screen: the visible text with its colour codes, then the detection
// text, handed to the screen adapter chosen by the pane's agent id. The detection read comes last
// so that a screen changed between the two reads changes the prompt's fingerprint. A long read is
// bounded and parsed on the provider's own pool, so the main thread never waits on its text work.
class ScreenInteractionProvider final : public InteractionProviding {
public:
    // `client` must not be null.
    ScreenInteractionProvider(std::shared_ptr<RequestSending> client, PromptClassifier classifier);

    // Fails with the detection request's own error, or InteractionProviderError.unreadablePane
    // when its reply holds no readable "read". A failed or unusable visible read only leaves the
    // visible text and tab label out.
    [[nodiscard]] Task<PendingInteraction> interaction(std::string paneID, std::optional<std::string> agentID,
                                                       std::optional<std::uint64_t> paneRevision) override;

    // The label of the highlighted step tab on the lowest tab-bar line that has one.
    static std::optional<std::string> currentTabLabel(std::string_view visibleText);

    const std::shared_ptr<RequestSending> &client() const { return m_client; }
    const PromptClassifier &classifier() const { return m_classifier; }

private:
    std::shared_ptr<RequestSending> m_client;
    PromptClassifier m_classifier;
    std::shared_ptr<QThreadPool> m_pool;
};

} // namespace velquin
