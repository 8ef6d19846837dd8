/*
 * Turns each pane operation into one or more herdr requests that run strictly in order. The public
 * methods only pass copies of the shared client, presenter and sleeper to free coroutines, which
 * do the work. Typed text, keys and focus requests go through sendThrough, where a refusal of keys
 * is translated; pane.get goes to the client directly, because its reply is needed. Operations
 * that depend on the agent's state call readPane first and throw an ActionError before any input
 * is sent, while a jump runs the focus pass on both sides of the presenter.
 */
#include "HerdrClient/Actions/Actions.h"

#include "HerdrClient/Actions/UserTextScreening.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/Searching.h"

#include <utility>

// Every coroutine here takes its collaborators by value, never `this`: an Actions value may be
// dropped while one of its operations is still waiting on herdr.
namespace velquin {

namespace {

// herdr words its refusal of keys in the code ("invalid_key", "unknown_prefix", ...) or the message.
bool refusesKeys(const HerdrError &error)
{
    // The code is matched as it stands, the message only after lowercasing, so "Unknown Key" in a
    // message counts as well. One match in either is enough: "unknown_prefix" passes through
    // "prefix".
    return text::containsAny(error.code, {"key", "invalid", "prefix"}) ||
           text::contains(text::lowercased(error.message), "key");
}

bool reportsDetached(const HerdrError &error)
{
    return text::contains(error.code, "detached") || text::contains(text::lowercased(error.message), "detached");
}

// Waits for the reply and drops its content; success means only that no error was thrown.
Task<> sendThrough(std::shared_ptr<RequestSending> client, std::string method, JSONValue params)
{
    // The prefix covers both pane.send_text and pane.send_keys. Focus requests also come through
    // here, and for them an error that mentions a key must stay a HerdrError.
    const bool sendsInput = method.starts_with("pane.send");
    Task<JSONValue> pending = client->request(method, std::move(params));
    try {
        co_await pending;
    } catch (const HerdrError &error) {
        if (error.kind == HerdrError::Kind::api && sendsInput && refusesKeys(error))
            throw ActionError::keysRejected(error.message);
        // Rethrows the original HerdrError with its kind, code and message intact; jumpWith needs
        // them to recognize a detached terminal.
        throw;
    }
}

Task<> sendText(std::shared_ptr<RequestSending> client, std::string pane, std::string text)
{
    const PaneSendTextParams params{.paneID = std::move(pane), .text = std::move(text)};
    Task<> pending = sendThrough(std::move(client), "pane.send_text", asJSONValue(params));
    co_await pending;
}

Task<> sendKeys(std::shared_ptr<RequestSending> client, std::string pane, std::vector<std::string> keys)
{
    const PaneSendKeysParams params{.paneID = std::move(pane), .keys = std::move(keys)};
    Task<> pending = sendThrough(std::move(client), "pane.send_keys", asJSONValue(params));
    co_await pending;
}

// The pane as herdr reports it now; nothing when the reply holds no decodable "pane". A failed
// request is thrown as it is.
Task<std::optional<PaneInfo>> readPane(std::shared_ptr<RequestSending> client, std::string pane)
{
    // pane.get takes the same parameters as pane.focus here: just the pane's id.
    const FocusParams params{.paneID = std::move(pane)};
    Task<JSONValue> pending = client->request("pane.get", asJSONValue(params));
    const JSONValue result = co_await pending;
    // Checks that the reply is an object before looking up the member, so a reply of another shape
    // ends as "nothing" like a missing pane.
    const JSONValue *member = result.objectValue() ? result.member("pane") : nullptr;
    if (!member)
        co_return std::nullopt;
    try {
        co_return PaneInfo::decode(*member);
    } catch (const JSONError &) {
        // A pane that cannot be decoded is reported like an absent one. The callers turn both into
        // their own "unreadable" error, which names the pane and says that nothing was sent.
        co_return std::nullopt;
    }
}

Task<ActionResult> replyWith(std::shared_ptr<RequestSending> client, std::string pane, std::string text, bool submit)
{
    // Screened before the first request, so a refusal leaves the pane untouched.
    if (holdsKeyPressControls(text))
        throw ActionError::textHasControlCharacters(pane);
    // The pane id is copied here because the Enter below still needs it; the text has its last use
    // and is moved.
    Task<> typing = sendText(client, pane, std::move(text));
    co_await typing;
    // Enter is a separate request, sent only after herdr accepted the text. If typing fails, the
    // exception skips it; if Enter itself fails, the operation throws although the text has
    // already been accepted.
    if (submit) {
        Task<> pressing = sendKeys(client, std::move(pane), {"enter"});
        co_await pressing;
    }
    co_return ActionResult::sent();
}

// Sends without reading the pane first, whatever its agent is doing; sendRawKeysWhileBlockedWith
// is the variant that checks.
Task<ActionResult> sendRawKeysWith(std::shared_ptr<RequestSending> client, std::string pane,
                                   std::vector<std::string> keys)
{
    Task<> pressing = sendKeys(std::move(client), std::move(pane), std::move(keys));
    co_await pressing;
    co_return ActionResult::sent();
}

Task<ActionResult> sendRawKeysWhileBlockedWith(std::shared_ptr<RequestSending> client, std::string pane,
                                               std::vector<std::string> keys)
{
    Task<std::optional<PaneInfo>> reading = readPane(client, pane);
    const std::optional<PaneInfo> info = co_await reading;
    if (!info)
        throw ActionError::messagePaneUnreadable(pane);
    // Only blocked lets the keys through. The status just read goes into the error, so its
    // sentence can tell the user what the agent is doing now.
    if (info->agentStatus != AgentStatus::blocked)
        throw ActionError::keysPaneNotBlocked(pane, info->agentStatus);
    Task<> pressing = sendKeys(std::move(client), std::move(pane), std::move(keys));
    co_await pressing;
    co_return ActionResult::sent();
}

Task<ActionResult> sendMessageWith(std::shared_ptr<RequestSending> client, std::string pane, std::string text)
{
    if (holdsKeyPressControls(text))
        throw ActionError::textHasControlCharacters(pane);
    Task<std::optional<PaneInfo>> reading = readPane(client, pane);
    const std::optional<PaneInfo> info = co_await reading;
    if (!info)
        throw ActionError::messagePaneUnreadable(pane);
    // Tested before the agent check, so a blocked pane gets the advice to answer its prompt even
    // if no agent name was reported. Statuses other than blocked pass, including working.
    if (info->agentStatus == AgentStatus::blocked)
        throw ActionError::messagePaneBlocked(pane);
    // Without an agent the pane is a plain shell, where the message would run as a command.
    if (!info->agent || info->agent->empty())
        throw ActionError::messagePaneHasNoAgent(pane);
    Task<> typing = sendText(client, pane, std::move(text));
    co_await typing;
    Task<> pressing = sendKeys(client, std::move(pane), {"enter"});
    co_await pressing;
    co_return ActionResult::sent();
}

Task<ActionResult> interruptWith(std::shared_ptr<RequestSending> client, std::string pane)
{
    Task<std::optional<PaneInfo>> reading = readPane(client, pane);
    const std::optional<PaneInfo> info = co_await reading;
    if (!info)
        throw ActionError::interruptPaneUnreadable(pane);
    // The reverse of the message check: every status but working is refused, so a late interrupt
    // does not send Escape to an agent that has already finished or is waiting on a prompt.
    if (info->agentStatus != AgentStatus::working)
        throw ActionError::interruptPaneNoLongerWorking(pane, info->agentStatus);
    Task<> pressing = sendKeys(client, std::move(pane), {"esc"});
    co_await pressing;
    co_return ActionResult::sent();
}

// Calls sendText directly, so the control character screening of replyWith does not apply. The
// pane is not read first, and the result says only that herdr accepted the sequence, not which
// mode the agent is in now.
Task<ActionResult> cycleAgentModeWith(std::shared_ptr<RequestSending> client, std::string pane)
{
    // The system's own sequence, not user text: it is meant to act as a key press.
    Task<> typing = sendText(std::move(client), std::move(pane), std::string(Actions::backTabSequence));
    co_await typing;
    co_return ActionResult::sent();
}

// workspace.focus, tab.focus (each when its id is known), then pane.focus; the first failure ends it.
Task<> focusPass(std::shared_ptr<RequestSending> client, std::string pane, std::optional<std::string> workspaceID,
                 std::optional<std::string> tabID)
{
    // Goes from the outer container to the inner one, ending with the pane, so the pane has the
    // last word on focus. An unknown id just skips its step; pane.focus is always the final
    // request of a complete pass.
    if (workspaceID) {
        JSONValue params = JSONValue::Object{{"workspace_id", JSONValue(*workspaceID)}};
        Task<> focusing = sendThrough(client, "workspace.focus", std::move(params));
        co_await focusing;
    }
    if (tabID) {
        JSONValue params = JSONValue::Object{{"tab_id", JSONValue(*tabID)}};
        Task<> focusing = sendThrough(client, "tab.focus", std::move(params));
        co_await focusing;
    }
    const FocusParams params{.paneID = std::move(pane)};
    Task<> focusing = sendThrough(std::move(client), "pane.focus", asJSONValue(params));
    co_await focusing;
}

Task<ActionResult> jumpWith(std::shared_ptr<RequestSending> client, std::shared_ptr<Sleeper> sleeper,
                            std::shared_ptr<TerminalPresenting> presenter, std::string pane,
                            std::optional<std::string> workspaceID, std::optional<std::string> tabID)
{
    // Both ids given means no lookup. If one is missing, pane.get is asked, but only the missing
    // one is filled in: a workspace id from the caller is kept even when herdr reports another.
    if (!workspaceID || !tabID) {
        // Only a hint for the focus pass: without it herdr still focuses the pane itself.
        std::optional<JSONValue> result;
        try {
            const FocusParams params{.paneID = pane};
            Task<JSONValue> pending = client->request("pane.get", asJSONValue(params));
            JSONValue answered = co_await pending;
            result = std::move(answered);
        } catch (...) {
            result.reset();
        }
        const JSONValue *info = result ? result->member("pane") : nullptr;
        if (info && info->objectValue()) {
            const JSONValue *workspace = info->member("workspace_id");
            // An id that is absent or not a string leaves the optional empty, and focusPass then
            // skips that step.
            if (!workspaceID && workspace && workspace->stringValue())
                workspaceID = *workspace->stringValue();
            const JSONValue *tab = info->member("tab_id");
            if (!tabID && tab && tab->stringValue())
                tabID = *tab->stringValue();
        }
    }

    bool detached = false;
    try {
        Task<> firstPass = focusPass(client, pane, workspaceID, tabID);
        co_await firstPass;
    } catch (const HerdrError &error) {
        // Only an API error that mentions "detached" becomes a result. Other failures leave the
        // jump here, before the terminal is brought forward.
        if (error.kind != HerdrError::Kind::api || !reportsDetached(error))
            throw;
        detached = true;
    }
    if (detached)
        co_return ActionResult::needsAttach();

    // Runs only after a complete first pass. The presenter is used without a null check, so one
    // must have come from the caller or the constructor. If it throws, the jump fails, although
    // herdr has already moved its focus.
    Task<TerminalPresentation> presenting = presenter->present();
    TerminalPresentation presentation = co_await presenting;

    // Cancellation is ignored: the second pass still runs.
    Task<bool> pausing = sleeper->sleep(Actions::jumpRefocusDelay, std::stop_token{});
    co_await pausing;

    // Re-asserts the focus after the terminal came forward; its outcome never changes the result.
    try {
        // Uses the same ids as the first pass, including those filled in from pane.get; this is
        // their last use, so they are moved.
        Task<> secondPass = focusPass(std::move(client), std::move(pane), std::move(workspaceID), std::move(tabID));
        co_await secondPass;
    } catch (...) {
    }
    co_return ActionResult::jumped(std::move(presentation));
}

} // namespace

// The null sleeper is replaced here, so jumpWith can use it unchecked. A null client or terminal
// is stored as it is.
Actions::Actions(std::shared_ptr<RequestSending> client, std::shared_ptr<TerminalPresenting> terminal,
                 std::shared_ptr<Sleeper> sleeper)
    : m_client(std::move(client)), m_terminal(std::move(terminal)),
      m_sleeper(sleeper ? std::move(sleeper) : std::make_shared<TimerSleeper>())
{
}

// This and the methods below are plain functions that return a coroutine's task, not coroutines
// themselves. Making one a coroutine would put `this` into its frame and tie the operation to the
// lifetime of the Actions value.
Task<ActionResult> Actions::reply(std::string pane, std::string text, bool submit) const
{
    return replyWith(m_client, std::move(pane), std::move(text), submit);
}

Task<ActionResult> Actions::sendRawKeys(std::string pane, std::vector<std::string> keys) const
{
    return sendRawKeysWith(m_client, std::move(pane), std::move(keys));
}

Task<ActionResult> Actions::sendRawKeysWhileBlocked(std::string pane, std::vector<std::string> keys) const
{
    return sendRawKeysWhileBlockedWith(m_client, std::move(pane), std::move(keys));
}

Task<ActionResult> Actions::sendMessage(std::string pane, std::string text) const
{
    return sendMessageWith(m_client, std::move(pane), std::move(text));
}

Task<ActionResult> Actions::interrupt(std::string pane) const { return interruptWith(m_client, std::move(pane)); }

Task<ActionResult> Actions::cycleAgentMode(std::string pane) const
{
    return cycleAgentModeWith(m_client, std::move(pane));
}

Task<ActionResult> Actions::jump(std::string pane, std::optional<std::string> workspaceID,
                                 std::optional<std::string> tabID, std::shared_ptr<TerminalPresenting> presenter) const
{
    // A presenter passed to the call wins; the one from construction is only the fallback.
    return jumpWith(m_client, m_sleeper, presenter ? std::move(presenter) : m_terminal, std::move(pane),
                    std::move(workspaceID), std::move(tabID));
}

Task<> Actions::send(std::string method, JSONValue params) const
{
    return sendThrough(m_client, std::move(method), std::move(params));
}

} // namespace velquin
