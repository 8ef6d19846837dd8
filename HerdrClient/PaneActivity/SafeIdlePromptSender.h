#pragma once

#include "HerdrClient/Actions/Actions.h"
#include "HerdrClient/PaneActivity/IdlePromptSending.h"

#include <memory>

namespace velquin {

class RequestSending;

// Types a new task into a pane and presses Enter, after confirming with herdr that an agent is
// still running there and is idle.
class SafeIdlePromptSender final : public IdlePromptSending {
public:
    explicit SafeIdlePromptSender(std::shared_ptr<RequestSending> client);

    // pane.get first. Throws IdlePromptSenderError when the pane is unreadable, no longer idle or
    // has no agent, ActionError for text with control characters (nothing sent in these cases),
    // and the errors of Actions.reply and of herdr unchanged. The text is sent as given.
    [[nodiscard]] Task<> sendPrompt(std::string paneID, std::string text) override;

    const Actions &actions() const { return m_actions; }

private:
    std::shared_ptr<RequestSending> m_client;
    Actions m_actions;
};

} // namespace velquin
