#pragma once

#include "HerdrClient/PaneActivity/RecentOutputProviding.h"

#include <cstdint>
#include <memory>

namespace velquin {

class RequestSending;

// Reads a pane's recent unwrapped scrollback and cuts it with RecentOutputExtractor.
class ScreenRecentOutputProvider final : public RecentOutputProviding {
public:
    // Each limit below 1 is stored as 1. The session runtime uses 40, 16 and 4096.
    ScreenRecentOutputProvider(std::shared_ptr<RequestSending> client, std::int64_t requestLineLimit,
                               std::int64_t displayLineLimit, std::int64_t characterLimit);

    // Throws InteractionProviderError.unreadablePane for an unusable answer; request failures
    // pass unchanged.
    [[nodiscard]] Task<std::string> recentOutput(std::string paneID) override;

    std::int64_t requestLineLimit() const { return m_requestLineLimit; }
    std::int64_t displayLineLimit() const { return m_displayLineLimit; }
    std::int64_t characterLimit() const { return m_characterLimit; }

private:
    std::shared_ptr<RequestSending> m_client;
    std::int64_t m_requestLineLimit;
    std::int64_t m_displayLineLimit;
    std::int64_t m_characterLimit;
};

} // namespace velquin
