// Direct commands on the selected pane, the idle prompt, interrupts and mode cycling.
#include "VelquinApp/ViewModel/AnswerDesk.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"
#include "HerdrClient/State/StateStore.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/VelquinError.h"

#include <exception>

namespace velquin {

namespace {

Task<> runManualOperation(QPointer<SessionRuntime> runtime, ManualOperation operation)
{
    if (!runtime)
        co_return;
    Task<> running = operation(*runtime);
    co_await running;
}

Task<> sendKeys(SessionRuntime &runtime, std::string paneID, std::vector<std::string> keys)
{
    return runtime.sendRawKeys(std::move(paneID), std::move(keys));
}

Task<> typeText(SessionRuntime &runtime, std::string paneID, std::string text, bool submit)
{
    return runtime.reply(std::move(paneID), std::move(text), submit);
}

// The activity coordinator keeps its own outcome in the pane's state.
Task<> ignoringResult(Task<bool> task)
{
    const bool result = co_await task;
    (void)result;
}

constexpr std::string_view busyRefusal =
    "Another answer is still being sent to this agent; try again when it is done. Nothing was sent.";

std::string statusWord(RollupStatus status) { return std::string(rawValue(status)); }

std::string failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return userMessage(error);
    } catch (...) {
    }
    return "unknown error";
}

Task<> runModeCycle(QPointer<SessionRuntime> runtime, std::shared_ptr<Sleeper> sleeper,
                    std::chrono::milliseconds settle, std::string paneID)
{
    if (!runtime)
        co_return;
    Task<> cycling = runtime->cycleAgentMode(paneID);
    co_await cycling;
    // An interrupted pause is ignored; the mode is read anyway.
    Task<bool> pausing = sleeper->sleep(settle, std::stop_token());
    const bool slept = co_await pausing;
    (void)slept;
    if (!runtime)
        co_return;
    Task<> reading = runtime->refreshAgentMode(std::move(paneID));
    co_await reading;
}

} // namespace

void AnswerDesk::runManualAction(DrawnPrompt drawn, ManualOperation operation)
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent) {
        sayPressSentNothing(drawn, cardChangedPressNotice);
        return;
    }
    SessionRuntime *owner = m_context.runtime(agent->sessionID);
    if (owner == nullptr) {
        sayPressSentNothing(drawn, sessionGonePressNotice);
        return;
    }
    m_context.markCardEngaged();
    if (!stillShows(drawn))
        return;
    setPressNotice(*agent, std::nullopt);
    if (std::optional<std::string> refusal = answerRefusal(InteractionResponseIntent::submit())) {
        setRefusalNotice(*agent, std::move(refusal));
        return;
    }
    // The pane takes one send at a time; the coordinator would drop this one without a word.
    if (const std::optional<PaneInteractionState> state = owner->interactions().state(agent->paneID);
        state && isBusy(state->phase)) {
        setRefusalNotice(*agent, std::string(busyRefusal));
        return;
    }
    setRefusalNotice(*agent, std::nullopt);
    detach(runManualOperation(QPointer<SessionRuntime>(owner), std::move(operation)), "a command on the selected pane");
}

void AnswerDesk::sendRawKeysSelected(std::vector<std::string> keys, DrawnPrompt drawn)
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent) {
        sayPressSentNothing(drawn, cardChangedPressNotice);
        return;
    }
    std::string paneID = agent->paneID;
    runManualAction(std::move(drawn),
                    [paneID, keys](SessionRuntime &runtime) { return sendKeys(runtime, paneID, keys); });
}

void AnswerDesk::sendManualTextSelected(DrawnPrompt drawn) { typeReplySelected(std::move(drawn), true); }

void AnswerDesk::typeTextWithoutSubmitSelected(DrawnPrompt drawn) { typeReplySelected(std::move(drawn), false); }

void AnswerDesk::typeReplySelected(DrawnPrompt drawn, bool submit)
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent) {
        sayPressSentNothing(drawn, cardChangedPressNotice);
        return;
    }
    std::string text = replyText();
    if (text.empty())
        return;
    std::string paneID = agent->paneID;
    runManualAction(std::move(drawn), [paneID, text, submit](SessionRuntime &runtime) {
        return typeText(runtime, paneID, text, submit);
    });
}

void AnswerDesk::retrySelectedWorkingOutput()
{
    const std::optional<AgentRef> agent = m_context.selected();
    SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr || owner->store().derivedStatus(agent->paneID) != RollupStatus::working)
        return;
    if (SessionRuntime *selectedOwner = m_context.selectedRuntime()) {
        detach(ignoringResult(selectedOwner->activity().refreshSelectedOutput()),
               "reading the selected pane's output again");
    }
}

void AnswerDesk::sendIdlePromptSelected()
{
    if (isCapturingShortcut() || !canSendIdlePrompt())
        return;
    const std::optional<AgentRef> agent = m_context.selected();
    SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    m_context.markCardEngaged();
    detach(ignoringResult(owner->activity().sendPrompt(agent->paneID)), "sending the idle prompt");
}

std::string AnswerDesk::promptText() const
{
    const std::optional<AgentRef> agent = m_context.selected();
    const SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    return owner ? owner->activity().promptDraft(agent->paneID) : std::string();
}

void AnswerDesk::setPromptText(std::string text)
{
    const std::optional<AgentRef> agent = m_context.selected();
    SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    owner->activity().setPromptDraft(std::move(text), agent->paneID);
    m_context.markCardEngaged();
}

bool AnswerDesk::canSendIdlePrompt() const
{
    const std::optional<AgentRef> agent = m_context.selected();
    const SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr || owner->store().derivedStatus(agent->paneID) != RollupStatus::idle)
        return false;
    const SessionRuntime *selectedOwner = m_context.selectedRuntime();
    if (selectedOwner == nullptr || selectedOwner->connection() != SessionRuntime::Connection::connected)
        return false;
    if (const std::optional<PaneActivityState> state = m_context.selectedActivityState();
        state && state->promptPhase == PanePromptPhase::sending)
        return false;
    return !text::trimmedFully(promptText()).empty();
}

bool AnswerDesk::canInterrupt(const AgentRef &agent) const
{
    const SessionRuntime *owner = m_context.runtime(agent.sessionID);
    return owner != nullptr && owner->connection() == SessionRuntime::Connection::connected &&
           owner->store().derivedStatus(agent.paneID) == RollupStatus::working && !m_interruptingAgents.contains(agent);
}

void AnswerDesk::interrupt(AgentRef agent)
{
    SessionRuntime *owner = m_context.runtime(agent.sessionID);
    if (owner == nullptr) {
        setInterruptError(agent, std::string("This agent is no longer available. Nothing was sent."));
        return;
    }
    if (owner->connection() != SessionRuntime::Connection::connected) {
        setInterruptError(agent, std::string("This session isn't connected. Nothing was sent."));
        return;
    }
    if (const RollupStatus status = owner->store().derivedStatus(agent.paneID); status != RollupStatus::working) {
        setInterruptError(agent, "This agent is now " + statusWord(status) + ". Nothing was sent.");
        return;
    }
    if (m_interruptingAgents.contains(agent))
        return;
    m_context.markCardEngaged();
    setInterruptError(agent, std::nullopt);
    setInterrupting(agent, true);
    detach(runInterrupt(QPointer<SessionRuntime>(owner), owner->actions(), std::move(agent)), "interrupting an agent");
}

Task<> AnswerDesk::runInterrupt(QPointer<SessionRuntime> runtime, Actions actions, AgentRef agent)
{
    const QPointer<AnswerDesk> self(this);
    std::exception_ptr failure;
    try {
        Task<ActionResult> interrupting = actions.interrupt(agent.paneID);
        const ActionResult result = co_await interrupting;
        (void)result;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const bool sameRuntime = runtime && m_context.runtime(agent.sessionID) == runtime.data();
    if (sameRuntime) {
        if (failure)
            setInterruptError(agent, failureText(failure));
        else
            setInterruptError(agent, std::nullopt);
    }
    setInterrupting(agent, false);
}

void AnswerDesk::cycleSelectedAgentMode()
{
    if (!canCycleSelectedAgentMode())
        return;
    const std::optional<AgentRef> agent = m_context.selected();
    SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    m_context.markCardEngaged();
    detach(runModeCycle(QPointer<SessionRuntime>(owner), m_sleeper, m_modeCycleSettle, agent->paneID),
           "cycling the agent's mode");
}

bool AnswerDesk::canCycleSelectedAgentMode() const
{
    const std::optional<AgentRef> agent = m_context.selected();
    const SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr || !owner->supportsModeCycling(agent->paneID))
        return false;
    if (m_context.connection() != SessionRuntime::Connection::connected)
        return false;
    const SessionRuntime *selectedOwner = m_context.selectedRuntime();
    return selectedOwner == nullptr || !selectedOwner->isActing();
}

std::optional<AgentMode> AnswerDesk::selectedAgentMode() const
{
    const std::optional<AgentRef> agent = m_context.selected();
    const SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return std::nullopt;
    const auto found = owner->agentModesByPane().find(agent->paneID);
    if (found == owner->agentModesByPane().end())
        return std::nullopt;
    return found->second;
}

} // namespace velquin
