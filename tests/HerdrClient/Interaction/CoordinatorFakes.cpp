#include "CoordinatorFakes.h"

#include "HerdrClient/Protocol/HerdrError.h"

#include <algorithm>

namespace velquin::test {

// The flag is set before anyone is woken, so a call arriving from then on passes straight through.
// The waiting list is swapped out first, so code that runs during a wakeup cannot change the list
// being walked.
void CallGate::open()
{
    m_open = true;
    for (const Wakeup &waiting : std::exchange(m_waiting, {}))
        waiting.fire();
}

// Counts the arrival before looking at the flag, so a held call is already visible to the test.
// The stored copy and the local wakeup refer to the same event: firing one resumes the await on
// the other.
Task<> CallGate::pass()
{
    ++m_reached;
    if (m_open)
        co_return;
    Wakeup wakeup;
    m_waiting.push_back(wakeup);
    co_await wakeup;
}

Task<PendingInteraction> FakeInteractionReader::interaction(std::string paneID, std::optional<std::string> agentID,
                                                            std::optional<std::uint64_t> paneRevision)
{
    // Recorded before any waiting, so reads that are still held or end in an error are counted
    // too.
    m_calls.push_back(Call{paneID, agentID, paneRevision});
    // Holding its own pointer keeps the gate alive while the read is suspended, after the queue
    // has dropped its entry.
    std::shared_ptr<CallGate> gate;
    if (auto gates = m_gates.find(paneID); gates != m_gates.end() && !gates->second.empty()) {
        gate = gates->second.front();
        gates->second.pop_front();
    }
    if (gate) {
        Task<> passing = gate->pass();
        co_await passing;
    }
    // Chosen now and not on entry: if show() replaces the screen while the gate is closed, the
    // held read returns the new prompt.
    Outcome outcome = next(paneID);
    if (auto *error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<PendingInteraction>(std::move(outcome));
}

// Replaces whatever was scripted for the pane. A single outcome is never used up, so later reads
// keep getting this prompt.
void FakeInteractionReader::show(const std::string &paneID, PendingInteraction interaction)
{
    m_screens[paneID] = {Outcome(std::move(interaction))};
}

// Like show(), this lasts: reads of the pane keep failing until something else is scripted.
void FakeInteractionReader::fail(const std::string &paneID, std::exception_ptr error)
{
    m_screens[paneID] = {Outcome(std::move(error))};
}

// Outcomes are handed out in order and the final one repeats. An empty list leaves the pane
// unscripted, so reading it throws.
void FakeInteractionReader::showSequence(const std::string &paneID, std::vector<Outcome> outcomes)
{
    m_screens[paneID] = std::deque<Outcome>(outcomes.begin(), outcomes.end());
}

// Gates queue per pane, one for each coming read: after two calls, the first read waits on the
// first gate and the second read on the second. The caller keeps the returned pointer to open it.
std::shared_ptr<CallGate> FakeInteractionReader::holdNext(const std::string &paneID)
{
    auto gate = std::make_shared<CallGate>();
    m_gates[paneID].push_back(gate);
    return gate;
}

std::size_t FakeInteractionReader::readCount(const std::string &paneID) const
{
    return static_cast<std::size_t>(
        std::count_if(m_calls.begin(), m_calls.end(), [&paneID](const Call &call) { return call.paneID == paneID; }));
}

std::vector<std::string> FakeInteractionReader::readPaneIDs() const
{
    std::vector<std::string> ids;
    for (const Call &call : m_calls)
        ids.push_back(call.paneID);
    return ids;
}

// Removes the outcome it returns unless it is the last one left. A script of A, B gives A, B, B
// and so on.
FakeInteractionReader::Outcome FakeInteractionReader::next(const std::string &paneID)
{
    auto screen = m_screens.find(paneID);
    // An unscripted pane yields an error as its outcome, so the read throws with the pane's name
    // and does not invent a prompt.
    if (screen == m_screens.end() || screen->second.empty())
        return std::make_exception_ptr(HerdrError::api("unscripted", "no screen scripted for " + paneID));
    Outcome outcome = screen->second.front();
    if (screen->second.size() > 1)
        screen->second.pop_front();
    return outcome;
}

// Takes its gate from one queue shared by all panes, in call order. The scripted outcome is copied
// and not consumed, so repeated calls end the same way.
Task<InteractionResponseResult> FakeResponder::respond(InteractionResponseRequest request, PhaseHandler onPhase)
{
    m_requests.push_back(request);
    std::shared_ptr<CallGate> gate;
    if (!m_gates.empty()) {
        gate = m_gates.front();
        m_gates.pop_front();
    }
    // The caller's handler runs before the test's hook, so the hook sees the state the handler
    // left behind.
    const auto report = [this, &onPhase](InteractionResponsePhase phase) {
        if (onPhase)
            onPhase(phase);
        if (afterEachReport)
            afterEachReport(phase);
    };
    // Reported before the gate, so a held answer is already in this phase. The phases in
    // `phasesAfterGate` follow once it is released.
    report(InteractionResponsePhase::revalidating);
    if (gate) {
        Task<> passing = gate->pass();
        co_await passing;
    }
    for (InteractionResponsePhase phase : phasesAfterGate)
        report(phase);
    if (!m_outcome)
        throw HerdrError::api("unscripted", "no answer scripted");
    if (auto *error = std::get_if<std::exception_ptr>(&*m_outcome))
        std::rethrow_exception(*error);
    co_return std::get<InteractionResponseResult>(*m_outcome);
}

std::shared_ptr<CallGate> FakeResponder::holdNext()
{
    auto gate = std::make_shared<CallGate>();
    m_gates.push_back(gate);
    return gate;
}

// Only the pane, title and agent vary; the rest is constant. The shortcut keys "1" and "2" go with
// the numbered-shortcut mechanism, so a planner can answer by digit.
PendingInteraction approvalPrompt(const std::string &paneID, const std::string &title,
                                  std::optional<std::string> agentID)
{
    return PendingInteraction{
        .paneID = paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::approval,
        .title = title,
        .header = std::nullopt,
        .body = std::nullopt,
        .progress = std::nullopt,
        .choices = {InteractionChoice{.kind = InteractionChoiceKind::option,
                                      .label = "Yes",
                                      .description = std::nullopt,
                                      .shortcutKeys = {"1"},
                                      .draft = std::nullopt},
                    InteractionChoice{.kind = InteractionChoiceKind::option,
                                      .label = "No",
                                      .description = std::nullopt,
                                      .shortcutKeys = {"2"},
                                      .draft = std::nullopt}},
        .steps = {},
        .presentation =
            InteractionPresentation(0, {}, std::nullopt, InteractionMechanism::numberedShortcut, std::nullopt),
        .capabilities = {InteractionCapability::approve, InteractionCapability::deny, InteractionCapability::selectOne},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::screen,
                                        .providerID = "claude-screen",
                                        .agentID = std::move(agentID),
                                        .paneRevision = std::nullopt,
                                        .confidence = InteractionConfidence::exact,
                                        .capturedText = std::nullopt},
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

InteractionPaneSnapshot blockedPane(const std::string &paneID, std::optional<std::uint64_t> revision,
                                    std::optional<std::string> agentID)
{
    return InteractionPaneSnapshot{
        .paneID = paneID, .agentID = std::move(agentID), .revision = revision, .isBlocked = true, .isWorking = false};
}

// Neither blocked nor working, for a pane whose prompt has gone. The agent is always "claude"
// here, while blockedPane lets the caller choose it.
InteractionPaneSnapshot idlePane(const std::string &paneID, std::optional<std::uint64_t> revision)
{
    return InteractionPaneSnapshot{
        .paneID = paneID, .agentID = "claude", .revision = revision, .isBlocked = false, .isWorking = false};
}

InteractionPaneSnapshot workingPane(const std::string &paneID, std::optional<std::uint64_t> revision)
{
    return InteractionPaneSnapshot{
        .paneID = paneID, .agentID = "claude", .revision = revision, .isBlocked = false, .isWorking = true};
}

} // namespace velquin::test
