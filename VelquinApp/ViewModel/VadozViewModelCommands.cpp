/*
 * Sends commands to agents' panes and answers whether they may be sent now. A command first
 * resolves the selected agent to its runtime, checks its conditions on the spot, and then detaches
 * a coroutine that does the slow part. Those coroutines hold runtimes and the model through
 * QPointer, because either can be destroyed while they are suspended. Raw keys and typed text
 * share the path through runManualAction(), which checks the drawn prompt and any refusal before
 * sending. Interrupts also keep a per-agent flag in the model, set before the send and cleared
 * after it.
 */
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"
#include "HerdrClient/State/StateStore.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/VelquinError.h"
#include "VelquinApp/ViewModel/ManualAction.h"

#include <QPointer>

#include <exception>

namespace velquin {

namespace {

bool isCapturingShortcut(const VadozViewModel &model)
{
    return model.settings() != nullptr && model.settings()->isCapturingShortcut();
}

// The operation is taken by value so that it lives in the coroutine's frame, along with the pane
// ID and text it captured, until the task it returned has finished.
Task<> runManualOperation(QPointer<SessionRuntime> runtime, ManualOperation operation)
{
    // QPointer turns null when the runtime is destroyed, so a command whose runtime is already
    // gone ends here without sending.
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
    // Adapts a Task<bool> to the Task<> that detach() is given here. An exception still passes
    // through; just the bool is dropped.
    const bool result = co_await task;
    (void)result;
}

std::string statusWord(RollupStatus status) { return std::string(rawValue(status)); }

// Rethrowing is how an exception_ptr gives up its type. Anything not derived from std::exception
// ends as "unknown error". The pointer must not be null, as rethrowing a null one is undefined.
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

// Holds the model weakly; the runtime's actions are copied, so the send survives its runtime. The
// outcome is kept only while the registry still has that very runtime for the session.
Task<> runInterrupt(QPointer<VadozViewModel> model, QPointer<SessionRuntime> runtime, Actions actions, AgentRef agent)
{
    // Kept outside the try block so that success and failure both reach the clean-up below.
    std::exception_ptr failure;
    try {
        Task<ActionResult> interrupting = actions.interrupt(agent.paneID);
        const ActionResult result = co_await interrupting;
        (void)result;
    } catch (...) {
        failure = std::current_exception();
    }
    // The model may have been destroyed during the await, so it is tested before its first use.
    if (!model)
        co_return;
    // A session can have a new runtime under the same ID by now. Comparing pointers keeps the old
    // runtime's outcome from being shown against the new one.
    const bool sameRuntime = runtime && model->runtime(agent.sessionID) == runtime.data();
    if (sameRuntime) {
        if (failure)
            model->setInterruptError(agent, failureText(failure));
        else
            model->setInterruptError(agent, std::nullopt);
    }
    // Runs whether or not the runtime is still the same. Left set, the flag would make
    // canInterrupt() false and interrupt() return early for this agent from then on.
    model->setInterrupting(agent, false);
}

// Cycles the mode, waits modeCycleSettle, then reads the mode back. The pane ID is copied into the
// first call because the last one still needs it.
Task<> runModeCycle(QPointer<SessionRuntime> runtime, std::shared_ptr<Sleeper> sleeper, std::string paneID)
{
    if (!runtime)
        co_return;
    Task<> cycling = runtime->cycleAgentMode(paneID);
    co_await cycling;
    // An interrupted pause is ignored; the mode is read anyway.
    Task<bool> pausing = sleeper->sleep(VadozViewModel::modeCycleSettle, std::stop_token());
    const bool slept = co_await pausing;
    (void)slept;
    // Tested again because the runtime can go away during either await above.
    if (!runtime)
        co_return;
    Task<> reading = runtime->refreshAgentMode(std::move(paneID));
    co_await reading;
}

} // namespace

// The order matters. The card is marked engaged even if the send is then stopped; a prompt that no
// longer matches the drawn one stops it silently; a refusal stops it with a notice. Only a send
// that passes both clears the old notice, before the operation is detached.
void runManualAction(VadozViewModel &model, DrawnPrompt drawn, ManualOperation operation)
{
    const std::optional<AgentRef> agent = model.selected();
    SessionRuntime *owner = agent ? model.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    model.markCardEngaged();
    if (!model.stillShows(drawn))
        return;
    // Each manual operation is judged as a plain submit, whatever keys or text it carries, and an
    // empty result means there is no objection.
    if (std::optional<std::string> refusal = model.answerRefusal(InteractionResponseIntent::submit())) {
        model.setRefusalNotice(*agent, std::move(refusal));
        return;
    }
    model.setRefusalNotice(*agent, std::nullopt);
    detach(runManualOperation(QPointer<SessionRuntime>(owner), std::move(operation)), "a command on the selected pane");
}

void VadozViewModel::sendRawKeysSelected(std::vector<std::string> keys, DrawnPrompt drawn)
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return;
    // The ID is copied into the lambda because the operation runs from a detached task, after this
    // function's locals may be gone.
    std::string paneID = agent->paneID;
    runManualAction(*this, std::move(drawn),
                    [paneID, keys](SessionRuntime &runtime) { return sendKeys(runtime, paneID, keys); });
}

void VadozViewModel::sendManualTextSelected(DrawnPrompt drawn)
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return;
    // The reply text is fixed at the moment of the press, so later edits to the box don't change
    // what is typed. Empty text sends nothing.
    std::string text = replyText();
    if (text.empty())
        return;
    std::string paneID = agent->paneID;
    runManualAction(*this, std::move(drawn),
                    [paneID, text](SessionRuntime &runtime) { return typeText(runtime, paneID, text, true); });
}

void VadozViewModel::typeTextWithoutSubmitSelected(DrawnPrompt drawn)
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return;
    std::string text = replyText();
    if (text.empty())
        return;
    std::string paneID = agent->paneID;
    // Same path as sendManualTextSelected(), but the false leaves the text in the pane
    // unsubmitted.
    runManualAction(*this, std::move(drawn),
                    [paneID, text](SessionRuntime &runtime) { return typeText(runtime, paneID, text, false); });
}

void VadozViewModel::retrySelectedWorkingOutput()
{
    const std::optional<AgentRef> agent = selected();
    SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    // Only a working pane has its output read again; for other statuses the request is dropped.
    if (owner == nullptr || owner->store().derivedStatus(agent->paneID) != RollupStatus::working)
        return;
    if (SessionRuntime *selectedOwner = selectedRuntime()) {
        detach(ignoringResult(selectedOwner->activity().refreshSelectedOutput()),
               "reading the selected pane's output again");
    }
}

void VadozViewModel::sendIdlePromptSelected()
{
    // While settings are recording a shortcut, a key press belongs to the recorder and must not
    // send a prompt.
    if (isCapturingShortcut(*this) || !canSendIdlePrompt())
        return;
    const std::optional<AgentRef> agent = selected();
    SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    markCardEngaged();
    detach(ignoringResult(owner->activity().sendPrompt(agent->paneID)), "sending the idle prompt");
}

// This is the idle prompt's draft, kept per pane by the activity coordinator and separate from
// replyText(). With no selection or no runtime it reads as empty.
std::string VadozViewModel::promptText() const
{
    const std::optional<AgentRef> agent = selected();
    const SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    return owner ? owner->activity().promptDraft(agent->paneID) : std::string();
}

void VadozViewModel::setPromptText(std::string text)
{
    const std::optional<AgentRef> agent = selected();
    SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    owner->activity().setPromptDraft(std::move(text), agent->paneID);
    markCardEngaged();
}

// Needs an idle pane, a connected session, no prompt already being sent, and a draft with more
// than whitespace: "  " is refused, " go " is accepted.
bool VadozViewModel::canSendIdlePrompt() const
{
    const std::optional<AgentRef> agent = selected();
    const SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr || owner->store().derivedStatus(agent->paneID) != RollupStatus::idle)
        return false;
    const SessionRuntime *selectedOwner = selectedRuntime();
    if (selectedOwner == nullptr || selectedOwner->connection() != SessionRuntime::Connection::connected)
        return false;
    if (const std::optional<PaneActivityState> state = selectedActivityState();
        state && state->promptPhase == PanePromptPhase::sending)
        return false;
    return !text::trimmedFully(promptText()).empty();
}

bool VadozViewModel::canInterrupt(const AgentRef &agent) const
{
    const SessionRuntime *owner = runtime(agent.sessionID);
    return owner != nullptr && owner->connection() == SessionRuntime::Connection::connected &&
           owner->store().derivedStatus(agent.paneID) == RollupStatus::working && !interruptingAgents().contains(agent);
}

// Repeats the conditions of canInterrupt() one by one, since the state can change between drawing
// the button and pressing it. Each failed condition leaves its own message, so an idle pane gives
// "This agent is now idle. Nothing was sent." if that is its raw value.
void VadozViewModel::interrupt(AgentRef agent)
{
    SessionRuntime *owner = runtime(agent.sessionID);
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
    // A second press while the first is under way is dropped without a message.
    if (interruptingAgents().contains(agent))
        return;
    markCardEngaged();
    setInterruptError(agent, std::nullopt);
    // Set before the task is detached: a task that finished at once would clear the flag first,
    // and setting it afterwards would leave it stuck.
    setInterrupting(agent, true);
    detach(runInterrupt(QPointer<VadozViewModel>(this), QPointer<SessionRuntime>(owner), owner->actions(),
                        std::move(agent)),
           "interrupting an agent");
}

void VadozViewModel::cycleSelectedAgentMode()
{
    if (!canCycleSelectedAgentMode())
        return;
    const std::optional<AgentRef> agent = selected();
    SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    markCardEngaged();
    detach(runModeCycle(QPointer<SessionRuntime>(owner), m_sleeper, agent->paneID), "cycling the agent's mode");
}

bool VadozViewModel::canCycleSelectedAgentMode() const
{
    const std::optional<AgentRef> agent = selected();
    const SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr || !owner->supportsModeCycling(agent->paneID))
        return false;
    if (connection() != SessionRuntime::Connection::connected)
        return false;
    const SessionRuntime *selectedOwner = selectedRuntime();
    // Another action in progress on the selected runtime blocks cycling, while having no selected
    // runtime doesn't.
    return selectedOwner == nullptr || !selectedOwner->isActing();
}

std::optional<AgentMode> VadozViewModel::selectedAgentMode() const
{
    const std::optional<AgentRef> agent = selected();
    const SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return std::nullopt;
    // No entry means the mode hasn't been recorded for this pane, which the caller sees as an
    // empty optional.
    const auto found = owner->agentModesByPane().find(agent->paneID);
    if (found == owner->agentModesByPane().end())
        return std::nullopt;
    return found->second;
}

} // namespace velquin
