/*
 * Sends a prompt in two steps: it asks herdr for the pane's present state, then replies through
 * Actions only if an idle agent is there. Each refusal is an exception thrown before the reply, so
 * the order of the checks matters.
 */
#include "HerdrClient/PaneActivity/SafeIdlePromptSender.h"

#include "HerdrClient/Actions/UserTextScreening.h"
#include "HerdrClient/PaneActivity/IdlePromptSenderError.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Protocol/RequestSending.h"

#include <optional>
#include <utility>

namespace velquin {

namespace {

// A free coroutine that takes everything by value, so its frame does not depend on the sender
// object staying alive.
Task<> sendWhenIdle(std::shared_ptr<RequestSending> client, Actions actions, std::string paneID, std::string text)
{
    if (holdsKeyPressControls(text))
        throw ActionError::textHasControlCharacters(paneID);

    const FocusParams params{.paneID = paneID};
    JSONValue wire = asJSONValue(params);
    Task<JSONValue> pending = client->request("pane.get", std::move(wire));
    const JSONValue result = co_await pending;
    // A result that is no object, lacks "pane" or fails to decode ends in the same unreadable-pane
    // error.
    const JSONValue *member = result.objectValue() ? result.member("pane") : nullptr;
    std::optional<PaneInfo> pane;
    if (member) {
        try {
            pane = PaneInfo::decode(*member);
        } catch (const std::exception &) {
            pane.reset();
        }
    }
    if (!pane)
        throw IdlePromptSenderError::unreadablePane(paneID);
    if (pane->agentStatus != AgentStatus::idle)
        throw IdlePromptSenderError::paneNoLongerIdle(paneID, pane->agentStatus);
    // Without an agent the pane is a plain shell, where the task would run as a command.
    if (!pane->agent || pane->agent->empty())
        throw IdlePromptSenderError::paneHasNoAgent(paneID);

    Task<ActionResult> replying = actions.reply(std::move(paneID), std::move(text), true);
    co_await replying;
}

} // namespace

// Members are initialised in declaration order, so m_client is copied before the parameter is
// moved into m_actions; swapping the two declarations would leave m_client null.
SafeIdlePromptSender::SafeIdlePromptSender(std::shared_ptr<RequestSending> client)
    // The terminal is never used: this sender only types into panes.
    : m_client(client), m_actions(std::move(client), nullptr)
{
}

Task<> SafeIdlePromptSender::sendPrompt(std::string paneID, std::string text)
{
    return sendWhenIdle(m_client, m_actions, std::move(paneID), std::move(text));
}

} // namespace velquin
