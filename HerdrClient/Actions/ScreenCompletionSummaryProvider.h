#pragma once

#include "HerdrClient/Actions/CompletionSummaryProviding.h"

#include <cstdint>
#include <memory>

namespace velquin {

class RequestSending;

// Reads a pane's recent unwrapped text and extracts the agent's last answer (at most 280 characters).
class ScreenCompletionSummaryProvider final : public CompletionSummaryProviding {
public:
    static constexpr int characterLimit = 280;

    // A line limit below 1 is stored as 1.
    ScreenCompletionSummaryProvider(std::shared_ptr<RequestSending> client, std::int64_t lineLimit);

    // Throws InteractionProviderError.unreadablePane for an unusable answer; request failures pass
    // unchanged.
    [[nodiscard]] Task<std::optional<std::string>> completionSummary(std::string paneID) override;

    std::int64_t lineLimit() const { return m_lineLimit; }

private:
    std::shared_ptr<RequestSending> m_client;
    std::int64_t m_lineLimit;
};

} // namespace velquin
