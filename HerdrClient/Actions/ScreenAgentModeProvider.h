#pragma once

#include "HerdrClient/Actions/AgentMode.h"
#include "HerdrClient/Support/Async/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

class RequestSending;

// Reads an agent's permission mode from the status line near the bottom of its screen.
class ScreenAgentModeProvider {
public:
    explicit ScreenAgentModeProvider(std::shared_ptr<RequestSending> client) : m_client(std::move(client)) {}

    // Reads the visible screen (16 lines) and detects the mode. The read happens even for an
    // unsupported agent. Throws InteractionProviderError.unreadablePane for an unusable answer;
    // request failures pass unchanged.
    [[nodiscard]] Task<std::optional<AgentMode>> mode(std::string paneID, std::optional<std::string> agentID) const;

    // The mode phrase nearest the bottom of the text; nothing for an unsupported agent or a screen
    // without a phrase.
    static std::optional<AgentMode> detectMode(std::optional<std::string_view> agentID, std::string_view terminalText);

    const std::shared_ptr<RequestSending> &client() const { return m_client; }

private:
    std::shared_ptr<RequestSending> m_client;
};

} // namespace velquin
