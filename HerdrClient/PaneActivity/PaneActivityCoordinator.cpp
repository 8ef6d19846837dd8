/*
 * Keeps one record per pane in step with the latest pane list and selection, and runs the two
 * asynchronous jobs that fill those records: reading output and sending a prompt. Each job draws a
 * number, files it under its pane, awaits, and writes its outcome only if that number is still
 * filed, so erasing or replacing the number is how a job is overtaken. Records are edited as
 * copies and handed to write(), which drops rewrites that alter nothing. reconcile() has to come
 * first, since reads, sends and draft edits act only on panes it has registered.
 */
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"

#include "HerdrClient/PaneActivity/IdlePromptSending.h"
#include "HerdrClient/PaneActivity/RecentOutputProviding.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/VelquinError.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace velquin {

namespace {

std::string messageFor(std::exception_ptr error)
{
    // An exception_ptr can be inspected only by rethrowing it. It must not be null here, which
    // holds because both callers pass a failure they have just captured.
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &caught) {
        return userMessage(caught);
    } catch (...) {
        return "An unknown error occurred.";
    }
}

} // namespace

// The interval is a divisor in reconcile(), so zero must never be stored. At the minimum of 1,
// every counting pass is due for a read.
PaneActivityCoordinator::PaneActivityCoordinator(std::shared_ptr<RecentOutputProviding> outputProvider,
                                                 std::shared_ptr<IdlePromptSending> promptSender,
                                                 std::int64_t fallbackPollInterval, std::shared_ptr<const Clock> clock,
                                                 QObject *parent)
    : QObject(parent), m_outputProvider(std::move(outputProvider)), m_promptSender(std::move(promptSender)),
      m_fallbackPollInterval(fallbackPollInterval < 1 ? 1 : fallbackPollInterval),
      m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

PaneActivityCoordinator::~PaneActivityCoordinator() = default;

std::optional<PaneActivityState> PaneActivityCoordinator::state(std::string_view paneID) const
{
    const auto found = m_states.find(paneID);
    if (found == m_states.end())
        return std::nullopt;
    return found->second;
}

std::optional<PaneActivityState> PaneActivityCoordinator::selectedState() const
{
    if (!m_selectedPaneID)
        return std::nullopt;
    return state(*m_selectedPaneID);
}

// The pointer aims into m_knownPanes, which reconcile() clears and refills, so it must not be used
// across a co_await; look the pane up again afterwards.
const PaneActivitySnapshot *PaneActivityCoordinator::known(std::string_view paneID) const
{
    const auto found = m_knownPanes.find(paneID);
    return found == m_knownPanes.end() ? nullptr : &found->second;
}

void PaneActivityCoordinator::write(PaneActivityState state)
{
    const auto found = m_states.find(state.paneID);
    if (found != m_states.end() && found->second == state)
        return;
    // The key needs its own copy because the record, moved in the same call, has to keep its
    // paneID.
    std::string paneID = state.paneID;
    m_states.insert_or_assign(std::move(paneID), std::move(state));
    Q_EMIT statesChanged();
}

void PaneActivityCoordinator::removeState(const std::string &paneID)
{
    // Without their numbers, a read or send still in flight fails holds() when it resumes, so it
    // cannot write into a later record made under the same id.
    m_outputGenerations.erase(paneID);
    m_promptGenerations.erase(paneID);
    if (m_states.erase(paneID) > 0)
        Q_EMIT statesChanged();
}

// Call this before m_states.at(), which throws for a missing key.
void PaneActivityCoordinator::ensureState(const std::string &paneID)
{
    if (m_states.contains(paneID))
        return;
    PaneActivityState fresh;
    fresh.paneID = paneID;
    write(std::move(fresh));
}

void PaneActivityCoordinator::abandonRead(const std::string &paneID)
{
    // The provider's call still runs to its end, but its result no longer matches a number. The
    // phase is reset here because the overtaken read returns without writing, and a record left at
    // reading would block further reads of the pane.
    m_outputGenerations.erase(paneID);
    const auto found = m_states.find(paneID);
    if (found != m_states.end() && found->second.outputPhase == PaneOutputPhase::reading) {
        PaneActivityState updated = found->second;
        updated.outputPhase = PaneOutputPhase::idle;
        write(std::move(updated));
    }
}

// One counter serves reads and sends of all panes, so a number is not drawn again after its entry
// is erased unless the counter wraps.
std::uint64_t PaneActivityCoordinator::drawGeneration()
{
    ++m_nextGeneration; // unsigned: wraps from the largest value to 0
    return m_nextGeneration;
}

bool PaneActivityCoordinator::holds(const std::map<std::string, std::uint64_t, std::less<>> &generations,
                                    const std::string &paneID, std::uint64_t generation)
{
    // A missing entry fails just as a newer number does: if one read of a pane drew 7 and a later
    // one 9, only 9 passes.
    const auto found = generations.find(paneID);
    return found != generations.end() && found->second == generation;
}

Task<std::vector<std::string>> PaneActivityCoordinator::reconcile(std::vector<PaneActivitySnapshot> panes,
                                                                  std::optional<std::string> selectedPaneID,
                                                                  bool countsTowardFallbackCadence)
{
    const QPointer<PaneActivityCoordinator> self(this);
    if (countsTowardFallbackCadence)
        ++m_pollIndex;

    // The old list is set aside so that the loop over working panes can tell a pane that has just
    // started from one that was already working.
    std::map<std::string, PaneActivitySnapshot, std::less<>> previousPanes = std::move(m_knownPanes);
    const std::optional<std::string> previousSelection = m_selectedPaneID;
    m_knownPanes.clear();
    for (const PaneActivitySnapshot &pane : panes)
        m_knownPanes.insert_or_assign(pane.paneID, pane);
    m_selectedPaneID = selectedPaneID;

    if (previousSelection && previousSelection != selectedPaneID)
        abandonRead(*previousSelection);

    // Ids are collected first because removeState() erases from m_states, which would invalidate
    // the iterator of a loop still walking it.
    std::vector<std::string> gone;
    for (const auto &[paneID, state] : m_states)
        if (!m_knownPanes.contains(paneID))
            gone.push_back(paneID);
    for (const std::string &paneID : gone)
        removeState(paneID);

    for (const PaneActivitySnapshot &pane : panes) {
        if (pane.agentStatus != AgentStatus::working)
            continue;
        const auto previous = previousPanes.find(pane.paneID);
        if (previous != previousPanes.end() && previous->second.agentStatus == AgentStatus::working)
            continue;
        const auto found = m_states.find(pane.paneID);
        if (found == m_states.end())
            continue;
        // The agent has just started working: the preview of its previous turn is stale.
        PaneActivityState updated = found->second;
        updated.recentOutput.reset();
        updated.outputRevision.reset();
        // With the attempted revision gone, a selected pane is due for a read below even when its
        // revision has not moved.
        updated.outputAttemptRevision.reset();
        updated.outputReadAt.reset();
        updated.outputError.reset();
        write(std::move(updated));
    }

    if (!selectedPaneID || !known(*selectedPaneID))
        co_return std::vector<std::string>{};
    const std::string selected = *selectedPaneID;
    ensureState(selected);

    const PaneActivitySnapshot snapshot = *known(selected);
    if (snapshot.agentStatus != AgentStatus::working) {
        // A pane that stopped working loses its running read but keeps the preview already stored.
        abandonRead(selected);
        co_return std::vector<std::string>{};
    }

    const PaneActivityState &current = m_states.at(selected);
    // With an interval of 5, counting passes 5, 10 and 15 read again even at an unchanged
    // revision. A failed read also records its attempt, so it is not repeated on every pass.
    const bool due = !current.outputAttemptRevision || *current.outputAttemptRevision != snapshot.revision ||
                     (countsTowardFallbackCadence && m_pollIndex % m_fallbackPollInterval == 0);
    if (!due || current.outputPhase != PaneOutputPhase::idle)
        co_return std::vector<std::string>{};

    Task<bool> reading = refreshOutput(selected);
    const bool stored = co_await reading;
    if (!self || !stored)
        co_return std::vector<std::string>{};
    co_return std::vector<std::string>{selected};
}

Task<bool> PaneActivityCoordinator::refreshSelectedOutput()
{
    if (!m_selectedPaneID)
        co_return false;
    const std::string selected = *m_selectedPaneID;
    const PaneActivitySnapshot *snapshot = known(selected);
    if (!snapshot || snapshot->agentStatus != AgentStatus::working)
        co_return false;
    ensureState(selected);
    // A second call during a running read returns false instead of overtaking it.
    if (m_states.at(selected).outputPhase != PaneOutputPhase::idle)
        co_return false;
    Task<bool> reading = refreshOutput(selected);
    const bool stored = co_await reading;
    // Only a local is used after the await, so this needs no test that the coordinator still
    // exists.
    co_return stored;
}

// The id is taken by value so that the coroutine frame owns it across the await.
Task<bool> PaneActivityCoordinator::refreshOutput(std::string paneID)
{
    // A QPointer turns null when its QObject is destroyed, which is how the code after the await
    // learns that its members are gone.
    const QPointer<PaneActivityCoordinator> self(this);
    const PaneActivitySnapshot *snapshot = known(paneID);
    if (!snapshot || snapshot->agentStatus != AgentStatus::working || !m_states.contains(paneID))
        co_return false;

    const std::uint64_t generation = drawGeneration();
    m_outputGenerations.insert_or_assign(paneID, generation);
    // Taken before the await: if the pane moves from 12 to 13 during the read, 12 is recorded, and
    // the next reconcile() sees 13 and reads again.
    const std::uint64_t revision = snapshot->revision;
    {
        PaneActivityState reading = m_states.at(paneID);
        reading.outputPhase = PaneOutputPhase::reading;
        reading.outputError.reset();
        write(std::move(reading));
    }

    // The provider stays alive in this frame even if the coordinator goes away meanwhile.
    const std::shared_ptr<RecentOutputProviding> provider = m_outputProvider;
    std::optional<std::string> output;
    std::exception_ptr failure;
    try {
        Task<std::string> pending = provider->recentOutput(paneID);
        std::string text = co_await pending;
        output = std::move(text);
    } catch (...) {
        failure = std::current_exception();
    }
    // The order matters: self is tested first because the other two conditions read members.
    if (!self || !holds(m_outputGenerations, paneID, generation) || !m_states.contains(paneID))
        co_return false;

    PaneActivityState updated = m_states.at(paneID);
    if (output) {
        const PaneActivitySnapshot *now = known(paneID);
        if (m_selectedPaneID != paneID || !now || now->agentStatus != AgentStatus::working)
            co_return false;
        updated.recentOutput = std::move(*output);
        updated.outputRevision = revision;
        updated.outputAttemptRevision = revision;
        updated.outputReadAt = m_clock->now();
        updated.outputPhase = PaneOutputPhase::idle;
        updated.outputError.reset();
        // The number is given up before write(), since a directly connected slot runs inside it
        // and may start a new read, whose number a later erase would remove.
        m_outputGenerations.erase(paneID);
        write(std::move(updated));
        co_return true;
    }
    updated.outputPhase = PaneOutputPhase::idle;
    // The previous preview stays beside the error. A new revision, a fallback pass or
    // refreshSelectedOutput() leads to the next try.
    updated.outputAttemptRevision = revision;
    updated.outputError = messageFor(failure);
    m_outputGenerations.erase(paneID);
    write(std::move(updated));
    co_return false;
}

void PaneActivityCoordinator::clearSelection()
{
    if (!m_selectedPaneID)
        return;
    // Copied first, because reset() destroys the string that abandonRead() still needs.
    const std::string selected = *m_selectedPaneID;
    m_selectedPaneID.reset();
    abandonRead(selected);
}

std::string PaneActivityCoordinator::promptDraft(std::string_view paneID) const
{
    const auto found = m_states.find(paneID);
    return found == m_states.end() ? std::string() : found->second.promptDraft;
}

void PaneActivityCoordinator::setPromptDraft(std::string text, std::string paneID)
{
    if (!known(paneID))
        return;
    ensureState(paneID);
    PaneActivityState updated = m_states.at(paneID);
    updated.promptDraft = std::move(text);
    updated.promptError.reset();
    write(std::move(updated));
}

void PaneActivityCoordinator::setPromptError(std::string text, const std::string &paneID)
{
    // A refused send to a pane that is not listed therefore leaves no record and only returns
    // false.
    if (!known(paneID))
        return;
    ensureState(paneID);
    PaneActivityState updated = m_states.at(paneID);
    updated.promptError = std::move(text);
    write(std::move(updated));
}

Task<bool> PaneActivityCoordinator::sendPrompt(std::string paneID)
{
    const QPointer<PaneActivityCoordinator> self(this);
    const PaneActivitySnapshot *snapshot = known(paneID);
    // This goes by the last list given to reconcile(), so it can lag behind herdr's own view of
    // the pane.
    if (!snapshot || snapshot->agentStatus != AgentStatus::idle) {
        setPromptError(std::string(noLongerIdleRefusal), paneID);
        co_return false;
    }
    ensureState(paneID);
    if (m_states.at(paneID).promptPhase != PanePromptPhase::idle)
        co_return false;
    // The trimmed text is kept for the whole send, as it is compared with the draft again
    // afterwards. A draft of blanks alone ends here without an error.
    const std::string text = text::trimmedFully(m_states.at(paneID).promptDraft);
    if (text.empty())
        co_return false;

    const std::uint64_t generation = drawGeneration();
    m_promptGenerations.insert_or_assign(paneID, generation);
    {
        PaneActivityState sending = m_states.at(paneID);
        sending.promptPhase = PanePromptPhase::sending;
        sending.promptError.reset();
        write(std::move(sending));
    }

    const std::shared_ptr<IdlePromptSending> sender = m_promptSender;
    std::exception_ptr failure;
    try {
        Task<> pending = sender->sendPrompt(paneID, text);
        co_await pending;
    } catch (...) {
        failure = std::current_exception();
    }
    const bool current = self && holds(m_promptGenerations, paneID, generation) && m_states.contains(paneID);
    if (current) {
        // Read from the map again so that edits made during the send are kept. After sending "fix
        // tests", a draft of " fix tests " is cleared, while "fix tests now" stays.
        PaneActivityState updated = m_states.at(paneID);
        updated.promptPhase = PanePromptPhase::idle;
        if (failure)
            updated.promptError = messageFor(failure);
        else if (text::trimmedFully(updated.promptDraft) == text)
            updated.promptDraft.clear(); // a draft edited meanwhile stays
        m_promptGenerations.erase(paneID);
        write(std::move(updated));
    }
    // The result reports the sender's outcome alone: a prompt that went out counts as sent even if
    // its pane or the coordinator is gone by now.
    co_return !failure;
}

} // namespace velquin
