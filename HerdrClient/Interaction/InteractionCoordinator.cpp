/*
 * Keeps one prompt state per pane and drives it through reading, answering and settling. reconcile
 * takes in the pane snapshots the other steps look up, creates and removes states, then calls
 * refresh, which reads a prompt and installs it. respondWithOutcome and performManualAction claim
 * an idle state by marking it responding and return it to idle if it is still theirs. These are
 * coroutines, so after a wait they check that the coordinator exists and the state is the one they
 * began with before touching it. Changes set bits in m_changedFields, which notifyChanges turns
 * into signals.
 */
#include "HerdrClient/Interaction/InteractionCoordinator.h"

#include "HerdrClient/Interaction/InteractionResponderError.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/SocketError.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/VelquinError.h"

#include <QPointer>

#include <algorithm>
#include <set>

namespace velquin {

// A poll interval of zero or less becomes 1, which keeps the modulo in reconcile defined; the
// fallback then falls due on every counted pass. A null clock or sleeper is replaced by a default,
// but the reader and responder are called without a null check, so both must be set.
InteractionCoordinator::InteractionCoordinator(std::shared_ptr<InteractionProviding> reader,
                                               std::shared_ptr<InteractionResponding> responder,
                                               std::int64_t fallbackPollInterval, bool revisionReliable,
                                               std::int64_t settleAttempts, std::chrono::nanoseconds settleDelay,
                                               std::shared_ptr<const Clock> clock, std::shared_ptr<Sleeper> sleeper,
                                               QObject *parent)
    : QObject(parent), m_reader(std::move(reader)), m_responder(std::move(responder)),
      m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      m_sleeper(sleeper ? std::move(sleeper) : std::make_shared<TimerSleeper>()),
      m_fallbackPollInterval(std::max<std::int64_t>(1, fallbackPollInterval)), m_revisionReliable(revisionReliable),
      m_settleAttempts(settleAttempts), m_settleDelay(settleDelay)
{
}

// Signals the stop token that settleManual hands to its sleeper. A coroutine still waiting learns
// that the coordinator is gone from its own QPointer.
InteractionCoordinator::~InteractionCoordinator() { m_stop.request_stop(); }

// Look-ups

std::optional<PaneInteractionState> InteractionCoordinator::selectedState() const
{
    if (!m_selectedPaneID)
        return std::nullopt;
    return state(*m_selectedPaneID);
}

std::optional<PaneInteractionState> InteractionCoordinator::state(const std::string &paneID) const
{
    const auto found = m_states.find(paneID);
    if (found == m_states.end())
        return std::nullopt;
    return found->second;
}

// Lists blocked panes only: the selected one first, then those with the latest block. A higher
// blockedSequence means a later block, so with sequences 3, 7 and 5, and the pane of 3 selected,
// the order is 3, 7, 5.
std::vector<std::string> InteractionCoordinator::attentionOrder() const
{
    std::vector<const PaneInteractionState *> offered;
    std::optional<std::string> first;
    for (const auto &[paneID, paneState] : m_states) {
        if (!isKnownBlocked(paneID))
            continue;
        if (m_selectedPaneID == paneID)
            first = paneID;
        else
            offered.push_back(&paneState);
    }
    std::sort(offered.begin(), offered.end(), [](const PaneInteractionState *lhs, const PaneInteractionState *rhs) {
        // States made outside a block all carry sequence 0, so ties are possible, and the pane id
        // keeps the order the same from call to call.
        if (lhs->blockedSequence != rhs->blockedSequence)
            return lhs->blockedSequence > rhs->blockedSequence;
        return lhs->paneID < rhs->paneID;
    });
    std::vector<std::string> order;
    order.reserve(offered.size() + 1);
    if (first)
        order.push_back(*first);
    for (const PaneInteractionState *paneState : offered)
        order.push_back(paneState->paneID);
    return order;
}

// The plan is dropped as soon as another answer starts, so after a failed attempt this gives none
// rather than the plan of an earlier answer.
std::optional<InteractionResponsePlan> InteractionCoordinator::lastSentPlan(const std::string &paneID) const
{
    const auto found = m_sentPlans.find(paneID);
    if (found == m_sentPlans.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> InteractionCoordinator::completionSummary(const std::string &paneID) const
{
    const auto found = m_completionSummaries.find(paneID);
    if (found == m_completionSummaries.end())
        return std::nullopt;
    return found->second;
}

// Reconcile and refresh

Task<InteractionReconcileResult> InteractionCoordinator::reconcile(std::vector<InteractionPaneSnapshot> panes,
                                                                   std::vector<std::string> newlyBlockedPaneIDs,
                                                                   bool preserveSelectedResolvedBlocked,
                                                                   bool countsTowardFallbackCadence)
{
    // The panes passed in are the full set, not a list of changes: a pane left out counts as gone.
    // Everything up to notifyChanges runs without a wait, so no other coroutine on this thread
    // sees a half-done pass; only the reads at the end suspend. Passes that do not count leave the
    // fallback cadence where it was.
    if (countsTowardFallbackCadence)
        ++m_pollIndex;

    // The map is the present set; its blocked entries the blocked set.
    m_knownPanes.clear();
    for (const InteractionPaneSnapshot &pane : panes)
        m_knownPanes.insert_or_assign(pane.paneID, pane);

    // Completion summaries: gone panes first, then panes that block or work again.
    const std::size_t summaryCount = m_completionSummaries.size();
    std::erase_if(m_completionSummaries, [this](const auto &entry) { return !m_knownPanes.contains(entry.first); });
    for (const InteractionPaneSnapshot &pane : panes) {
        const InteractionPaneSnapshot &known = m_knownPanes.at(pane.paneID);
        if (known.isBlocked || known.isWorking)
            m_completionSummaries.erase(pane.paneID);
    }
    if (m_completionSummaries.size() != summaryCount)
        m_changedFields |= completionSummariesField;

    // Removal of every state whose pane is gone or no longer blocked, ascending.
    InteractionReconcileResult result;
    // Ids are collected first because archiveAndRemove erases from m_states, which must not happen
    // while this loop walks it.
    for (const auto &[paneID, paneState] : m_states) {
        if (!isKnownBlocked(paneID))
            result.removedPaneIDs.push_back(paneID);
    }
    for (const std::string &paneID : result.removedPaneIDs) {
        archiveAndRemove(paneID);
        if (m_selectedPaneID == paneID && !(m_knownPanes.contains(paneID) && preserveSelectedResolvedBlocked))
            setSelectedPaneID(std::nullopt);
    }

    // The selection survives only on a blocked pane, or a present one the caller wants kept.
    if (m_selectedPaneID) {
        const auto selected = m_knownPanes.find(*m_selectedPaneID);
        if (selected == m_knownPanes.end() || (!selected->second.isBlocked && !preserveSelectedResolvedBlocked))
            setSelectedPaneID(std::nullopt);
    }

    std::vector<std::string> newlyBlocked;
    // The caller's report is checked against the snapshots, so an id that is not blocked there is
    // ignored. States are made in the caller's order, which also sets the order of their
    // blockedSequence numbers.
    for (const std::string &paneID : newlyBlockedPaneIDs) {
        if (!isKnownBlocked(paneID))
            continue;
        newlyBlocked.push_back(paneID);
        ensureBlockedState(paneID);
    }
    // A blocked pane never reported newly blocked still gets its state and first read now.
    std::vector<std::string> blockedIDs;
    for (const auto &[paneID, pane] : m_knownPanes) {
        if (!pane.isBlocked)
            continue;
        blockedIDs.push_back(paneID);
        if (ensureBlockedState(paneID) &&
            std::find(newlyBlocked.begin(), newlyBlocked.end(), paneID) == newlyBlocked.end())
            newlyBlocked.push_back(paneID);
    }

    // Reasons are added in order of weight, since appendRefresh keeps the first one for a pane: a
    // newly blocked pane that also meets a later condition is read once, as newlyBlocked.
    RefreshList refreshes;
    for (const std::string &paneID : newlyBlocked)
        appendRefresh(paneID, InteractionRefreshReason::newlyBlocked, refreshes);
    for (const std::string &paneID : blockedIDs) {
        const auto stateEntry = m_states.find(paneID);
        if (stateEntry == m_states.end())
            continue;
        const PaneInteractionState &paneState = stateEntry->second;
        if (paneState.phase != PaneInteractionPhase::idle)
            continue;
        // An idle phase does not rule out a read in progress, because a state that shows a prompt
        // stays idle while it is reread. A marker left by an earlier state of the same pane has
        // another generation and does not hold this one back.
        const auto inFlight = m_refreshingGenerations.find(paneID);
        if (inFlight != m_refreshingGenerations.end() && inFlight->second == generationOf(paneID))
            continue;
        const std::optional<std::uint64_t> revision = m_knownPanes.at(paneID).revision;
        // Both revisions must be known for this to count as a move. From 7 to 8 the pane is read
        // on any pass, even one outside the cadence; with either missing, the later cases decide.
        if (revision && paneState.lastRevision && *revision != *paneState.lastRevision)
            appendRefresh(paneID, InteractionRefreshReason::revisionChanged, refreshes);
        else if (!countsTowardFallbackCadence)
            continue;
        else if (m_selectedPaneID == paneID) {
            // A selected pane whose last read failed is read again when its revision moves or on the
            // fallback cadence, not on every pass: the same read would only fail the same way.
            const auto failed = m_failedReadRevisions.find(paneID);
            // With an interval of 4, poll indexes 4, 8 and 12 are due. A read that failed at
            // revision 7 is tried again then, or once the revision is no longer 7; a selected pane
            // with no recorded failure is read on every counted pass. An unselected pane waits for
            // the cadence, and is skipped even then when it has a revision and revisions are
            // reliable, since a change would already show as a move.
            if (failed == m_failedReadRevisions.end() || failed->second != revision ||
                m_pollIndex % m_fallbackPollInterval == 0)
                appendRefresh(paneID, InteractionRefreshReason::selected, refreshes);
        } else if (m_pollIndex % m_fallbackPollInterval == 0 && !(revision && m_revisionReliable))
            appendRefresh(paneID, InteractionRefreshReason::fallbackCadence, refreshes);
    }
    notifyChanges();

    const QPointer<InteractionCoordinator> self(this);
    // The reads run one after another. The list was fixed before the first wait, so refresh checks
    // again that each pane is still known, blocked and idle. Failed and skipped reads stay out of
    // refreshedPaneIDs.
    for (const auto &[paneID, reason] : refreshes) {
        Task<bool> refreshing = refresh(paneID, reason);
        const bool installed = co_await refreshing;
        if (!self)
            co_return result;
        if (installed)
            result.refreshedPaneIDs.push_back(paneID);
    }
    co_return result;
}

Task<bool> InteractionCoordinator::refresh(std::string paneID, InteractionRefreshReason reason)
{
    // The result is true only when a read was installed. False covers a pane that is not blocked,
    // a state that is busy or already being read, a failed read, and a read that came back after
    // the state had moved on.
    const auto known = m_knownPanes.find(paneID);
    if (known == m_knownPanes.end() || !known->second.isBlocked)
        co_return false;
    // Kept for the whole call: the reads after the await use what the pane was when it began.
    const InteractionPaneSnapshot snapshot = known->second;
    ensureBlockedState(paneID);
    const auto stateEntry = m_states.find(paneID);
    if (stateEntry == m_states.end() || stateEntry->second.phase != PaneInteractionPhase::idle) {
        notifyChanges();
        co_return false;
    }
    const Generation generation = *generationOf(paneID);
    const auto inFlight = m_refreshingGenerations.find(paneID);
    if (inFlight != m_refreshingGenerations.end() && inFlight->second == generation) {
        notifyChanges();
        co_return false;
    }
    // The marker is set before the wait, so a second refresh of the same state returns at once
    // instead of starting a parallel read.
    m_refreshingGenerations.insert_or_assign(paneID, generation);
    // A state that already shows a prompt stays idle while it is read again.
    const bool firstRead = !stateEntry->second.interaction;
    if (firstRead)
        setPhase(PaneInteractionPhase::reading, paneID);
    // This is the phase the state must still have when the read returns. If an answer is under way
    // by then, the phase is no longer idle and the result of a reread is thrown away, so it cannot
    // overwrite the prompt being answered.
    const PaneInteractionPhase expectedPhase = firstRead ? PaneInteractionPhase::reading : PaneInteractionPhase::idle;
    notifyChanges();

    const QPointer<InteractionCoordinator> self(this);
    // The local copy keeps the reader alive through the wait even if the coordinator is destroyed;
    // the QPointer then reads null.
    const std::shared_ptr<InteractionProviding> reader = m_reader;
    std::optional<PendingInteraction> read;
    std::exception_ptr failure;
    try {
        Task<PendingInteraction> reading = reader->interaction(paneID, snapshot.agentID, snapshot.revision);
        PendingInteraction interaction = co_await reading;
        read = std::move(interaction);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    // The marker is released before the check that may discard the read; otherwise a discarded
    // read would leave its state barred from later ones.
    releaseRefreshMarker(paneID, generation);
    if (!isCurrent(paneID, generation, expectedPhase))
        co_return false;
    if (read) {
        m_failedReadRevisions.erase(paneID);
        install(*read, paneID, reason, snapshot.revision, false);
        notifyChanges();
        co_return true;
    }
    // Remembers the revision at which the read failed, which may be none; reconcile uses it to
    // hold back the same read for a selected pane.
    m_failedReadRevisions.insert_or_assign(paneID, snapshot.revision);
    // The prompt held before, if any, stays.
    if (firstRead)
        setPhase(PaneInteractionPhase::idle, paneID);
    // Right after an answer that left nothing to settle on, finding nothing is the expected end.
    if (!(firstRead && reason == InteractionRefreshReason::responseSettled))
        setError(message(failure), paneID);
    notifyChanges();
    co_return false;
}

// The selection is recorded even for a pane that is not blocked or not known, but only a blocked
// one is read. It is signalled before the read, so a slow reader does not delay it.
Task<> InteractionCoordinator::select(std::string paneID)
{
    setSelectedPaneID(paneID);
    if (!isKnownBlocked(paneID)) {
        notifyChanges();
        co_return;
    }
    ensureBlockedState(paneID);
    notifyChanges();
    const QPointer<InteractionCoordinator> self(this);
    Task<bool> refreshing = refresh(paneID, InteractionRefreshReason::explicitSelection);
    co_await refreshing;
    if (!self)
        co_return;
}

void InteractionCoordinator::clearSelection()
{
    setSelectedPaneID(std::nullopt);
    notifyChanges();
}

// Accepts a summary only for a known pane that is neither blocked nor working, the same rule by
// which reconcile drops one; a late summary would otherwise reappear on an agent that has moved
// on. Blank text leaves the stored summary as it is.
void InteractionCoordinator::cacheCompletionSummary(std::string text, const std::string &paneID)
{
    std::string summary = text::trimmedFully(text);
    if (summary.empty())
        return;
    const auto known = m_knownPanes.find(paneID);
    if (known == m_knownPanes.end() || known->second.isBlocked || known->second.isWorking)
        return;
    const auto stored = m_completionSummaries.find(paneID);
    if (stored != m_completionSummaries.end() && stored->second == summary)
        return;
    m_completionSummaries.insert_or_assign(paneID, std::move(summary));
    m_changedFields |= completionSummariesField;
    notifyChanges();
}

// Makes a state for a known pane that has none, so an error can be shown even where nothing is
// blocked; for an unknown pane the error is dropped. It also sends the signals for changes its
// caller left pending.
void InteractionCoordinator::setError(std::optional<std::string> error, const std::string &paneID)
{
    ensureStateForKnownPane(paneID);
    const auto found = m_states.find(paneID);
    if (found != m_states.end() && found->second.error != error) {
        found->second.error = std::move(error);
        m_changedFields |= statesField;
    }
    notifyChanges();
}

// An existing state keeps its sequence and generation, so work in progress on it stays current;
// only the agent id follows the snapshot. The result is true only when a state was just made,
// which reconcile takes as a need for a first read.
bool InteractionCoordinator::ensureBlockedState(const std::string &paneID)
{
    const auto known = m_knownPanes.find(paneID);
    if (known == m_knownPanes.end() || !known->second.isBlocked)
        return false;
    const auto found = m_states.find(paneID);
    if (found == m_states.end()) {
        ++m_nextBlockedSequence;
        storeNewState(paneID, known->second, m_nextBlockedSequence);
        return true;
    }
    if (found->second.agentID != known->second.agentID) {
        found->second.agentID = known->second.agentID;
        m_changedFields |= statesField;
    }
    return false;
}

// Sequence 0 marks a state that no block created. If the pane is blocked at the next pass, the
// state is kept with that 0 and sorts behind later blocks in attentionOrder.
void InteractionCoordinator::ensureStateForKnownPane(const std::string &paneID)
{
    const auto known = m_knownPanes.find(paneID);
    if (known == m_knownPanes.end() || m_states.contains(paneID))
        return;
    storeNewState(paneID, known->second, 0);
}

// An archived draft is moved into the new state and leaves the archive, so it lives in one place
// at a time. It comes back marked stale, and draftText hides it until confirmDraftReuse binds it
// to a prompt.
void InteractionCoordinator::storeNewState(const std::string &paneID, const InteractionPaneSnapshot &snapshot,
                                           std::uint64_t blockedSequence)
{
    PaneInteractionDraft draft = PaneInteractionDraft::empty();
    if (const auto archived = m_archivedDrafts.find(paneID); archived != m_archivedDrafts.end()) {
        draft = std::move(archived->second);
        m_archivedDrafts.erase(archived);
        m_changedFields |= archivedDraftsField;
    }
    m_states.insert_or_assign(paneID, PaneInteractionState{
                                          .paneID = paneID,
                                          .agentID = snapshot.agentID,
                                          .interaction = std::nullopt,
                                          .draft = std::move(draft),
                                          .lastRevision = std::nullopt,
                                          .lastReadAt = std::nullopt,
                                          .lastRefreshReason = std::nullopt,
                                          .error = std::nullopt,
                                          .phase = PaneInteractionPhase::idle,
                                          .blockedSequence = blockedSequence,
                                      });
    // Each state made gets a new number, so one that is removed and made again differs in
    // generation even when both have blockedSequence 0. Work begun on the old state then fails
    // isCurrent.
    m_incarnations.insert_or_assign(paneID, ++m_nextIncarnation);
    m_changedFields |= statesField;
}

// The state stays but holds no prompt, so the next refresh treats it as a first read. Without
// lastRevision, reconcile has nothing from the answered prompt to compare against.
void InteractionCoordinator::dropAnsweredPrompt(const std::string &paneID)
{
    const auto found = m_states.find(paneID);
    if (found == m_states.end() || !found->second.interaction)
        return;
    // The answer went through and nothing is left to settle on: the prompt is no longer waiting, so
    // it must not stay on the card to be answered again.
    found->second.interaction = std::nullopt;
    found->second.lastRevision = std::nullopt;
    found->second.error = std::nullopt;
    m_changedFields |= statesField;
}

// Removing the state also removes its generation, so work still pending on the pane is no longer
// current. The record of a failed read goes even when there is no state.
void InteractionCoordinator::archiveAndRemove(const std::string &paneID)
{
    m_failedReadRevisions.erase(paneID);
    const auto found = m_states.find(paneID);
    if (found == m_states.end())
        return;
    PaneInteractionDraft draft = std::move(found->second.draft);
    m_states.erase(found);
    m_incarnations.erase(paneID);
    m_changedFields |= statesField;
    // Any character counts, white space included; an empty draft is dropped.
    if (draft.text.empty())
        return;
    // The draft's prompt is no longer waiting, so it may come back only as stale. The mark is set
    // before the comparison below, so archiving an identical draft again causes no signal.
    draft.state = InteractionDraftState::stale;
    const auto archived = m_archivedDrafts.find(paneID);
    if (archived != m_archivedDrafts.end() && archived->second == draft)
        return;
    m_archivedDrafts.insert_or_assign(paneID, std::move(draft));
    m_changedFields |= archivedDraftsField;
}

// The new state is built aside and compared whole before it is stored. observedRevision is the one
// known when the read or answer began: if the pane went from 7 to 8 meanwhile, 7 is stored and a
// later reconcile sees the move and reads again.
void InteractionCoordinator::install(const PendingInteraction &interaction, const std::string &paneID,
                                     InteractionRefreshReason reason, std::optional<std::uint64_t> observedRevision,
                                     bool preservingPhase)
{
    const auto found = m_states.find(paneID);
    if (found == m_states.end())
        return;
    PaneInteractionState updated = found->second;
    if (updated.draft.fingerprint && !updated.draft.text.empty() &&
        *updated.draft.fingerprint != interaction.fingerprint())
        updated.draft.state = InteractionDraftState::stale;
    const auto known = m_knownPanes.find(paneID);
    if (known != m_knownPanes.end() && known->second.agentID)
        updated.agentID = known->second.agentID;
    else
        updated.agentID = interaction.evidence.agentID;
    updated.interaction = interaction;
    updated.lastRevision = observedRevision;
    updated.lastRefreshReason = reason;
    updated.error = std::nullopt;
    if (!preservingPhase)
        updated.phase = PaneInteractionPhase::idle;
    // A read that changes nothing writes nothing, so its time stays too.
    if (updated == found->second)
        return;
    updated.lastReadAt = m_clock->now();
    found->second = std::move(updated);
    m_changedFields |= statesField;
}

void InteractionCoordinator::setPhase(PaneInteractionPhase phase, const std::string &paneID)
{
    const auto found = m_states.find(paneID);
    if (found == m_states.end() || found->second.phase == phase)
        return;
    found->second.phase = phase;
    m_changedFields |= statesField;
}

void InteractionCoordinator::appendRefresh(const std::string &paneID, InteractionRefreshReason reason,
                                           RefreshList &list)
{
    const bool listed =
        std::any_of(list.begin(), list.end(), [&paneID](const auto &entry) { return entry.first == paneID; });
    if (!listed)
        list.emplace_back(paneID, reason);
}

std::string InteractionCoordinator::message(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &thrown) {
        return userMessage(thrown);
    } catch (...) {
    }
    return "unknown error";
}

// Answers

bool InteractionCoordinator::leavesSendUnconfirmed(std::exception_ptr error)
{
    // Only the kind of failure is judged here; whether sending had begun is tested by the caller.
    // Other kinds are not taken as uncertain, so the answer is reported as failed.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const SocketError &socket) {
        // The request was written (or may have been) and no reply came back.
        return socket.kind == SocketError::Kind::timedOut || socket.kind == SocketError::Kind::closed;
    } catch (const HerdrError &herdr) {
        return herdr.kind == HerdrError::Kind::noResponse;
    } catch (...) {
    }
    return false;
}

std::string InteractionCoordinator::unconfirmedMessage(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HerdrError &herdr) {
        // Its own sentence already says the keys may have arrived.
        return herdr.userMessage();
    } catch (...) {
    }
    return std::string(unconfirmedResponseMessage);
}

Task<bool> InteractionCoordinator::respond(std::string paneID, InteractionResponseIntent intent)
{
    Task<InteractionResponseOutcome> answering = respondWithOutcome(std::move(paneID), std::move(intent));
    const InteractionResponseOutcome outcome = co_await answering;
    co_return outcome == InteractionResponseOutcome::sent;
}

Task<InteractionResponseOutcome>
InteractionCoordinator::respondWithOutcome(std::string paneID, InteractionResponseIntent intent,
                                           std::optional<InteractionFingerprint> expectedFingerprint,
                                           std::function<void()> onSent)
{
    // Up to the first wait this claims the state: the pane must be blocked, idle and showing the
    // expected prompt, and is then marked responding, which turns away a second answer with
    // notReady. After the wait there are three endings: the answer was sent, the prompt had
    // changed, or the attempt failed. Each checks the generation before it touches the state.
    const auto stateEntry = m_states.find(paneID);
    if (stateEntry == m_states.end())
        co_return InteractionResponseOutcome::notReady;
    const PaneInteractionState &current = stateEntry->second;
    if (current.phase != PaneInteractionPhase::idle || !current.interaction)
        co_return InteractionResponseOutcome::notReady;
    const auto known = m_knownPanes.find(paneID);
    if (known == m_knownPanes.end() || !known->second.isBlocked)
        co_return InteractionResponseOutcome::notReady;

    // The prompt the user answered; a state that moved on since it was drawn sends nothing.
    const InteractionFingerprint expected = expectedFingerprint.value_or(current.interaction->fingerprint());
    if (current.interaction->fingerprint() != expected) {
        setError(std::string(staleResponseMessage), paneID);
        co_return InteractionResponseOutcome::changed;
    }
    PaneInteractionState started = current;
    started.phase = PaneInteractionPhase::responding;
    started.error = std::nullopt;
    storeState(std::move(started));
    m_sentPlans.erase(paneID);
    const Generation generation = *generationOf(paneID);
    InteractionResponseRequest request{
        .paneID = paneID,
        .agentID = known->second.agentID,
        .paneRevision = known->second.revision,
        .expectedFingerprint = expected,
        .intent = intent,
    };
    const QPointer<InteractionCoordinator> self(this);
    // Set once the responder starts handing keys or text to herdr.
    const auto sending = std::make_shared<bool>(false);
    // Reports that come after the coordinator is gone are dropped.
    InteractionResponding::PhaseHandler onPhase = [self, paneID, expected, generation,
                                                   sending](InteractionResponsePhase phase) {
        // The flag is shared and is set even when the coordinator is gone, because the outcome
        // returned afterwards still depends on whether sending had begun.
        if (phase == InteractionResponsePhase::sending)
            *sending = true;
        if (self)
            self->applyResponsePhase(phase, paneID, expected, generation);
    };
    notifyChanges();

    const std::shared_ptr<InteractionResponding> responder = m_responder;
    std::optional<InteractionResponseResult> result;
    std::optional<PendingInteraction> staleActual;
    // A refusal after keys moved the agent's cursor carries the screen they left.
    std::optional<PendingInteraction> movedTo;
    std::exception_ptr failure;
    try {
        Task<InteractionResponseResult> answering = responder->respond(request, std::move(onPhase));
        InteractionResponseResult answered = co_await answering;
        result = std::move(answered);
    } catch (const InteractionResponderError &error) {
        // A stale refusal counts as changed only if it brings the screen it found; without one it
        // is handled as an ordinary failure.
        if (error.kind == InteractionResponderError::Kind::staleInteraction && error.actual) {
            staleActual = error.actual;
        } else {
            movedTo = error.actual;
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A request herdr received and never answered may still be carried out.
    const bool unconfirmed = !result && !staleActual && *sending && leavesSendUnconfirmed(failure);
    if (!self) {
        if (result)
            co_return InteractionResponseOutcome::sent;
        if (staleActual)
            co_return InteractionResponseOutcome::changed;
        co_return unconfirmed ? InteractionResponseOutcome::unconfirmed : InteractionResponseOutcome::failed;
    }

    if (result) {
        if (result->sentPlan)
            m_sentPlans.insert_or_assign(paneID, *result->sentPlan);
        else
            m_sentPlans.erase(paneID);
        // Told before anything of the settled screen is shown: a screen past the prompt is then the
        // agent taking the answer, never a prompt of its own.
        if (onSent)
            onSent();
        if (!self)
            co_return InteractionResponseOutcome::sent;
        // The pane moved on (answer accepted, blocked again): report only the answer's outcome. What
        // was typed for the answered prompt is sent, so it must not come back as a saved draft.
        if (!isCurrent(paneID, generation)) {
            // The state may have been archived or made anew by now, so the draft is found by its
            // fingerprint, which leaves a draft typed for another prompt alone. A previewChoice
            // keeps its draft.
            if (intent.kind() != InteractionResponseIntent::Kind::previewChoice)
                dropDraftOf(paneID, expected);
            notifyChanges();
            co_return InteractionResponseOutcome::sent;
        }
        if (intent.kind() != InteractionResponseIntent::Kind::previewChoice)
            clearDraft(paneID);
        // The revision stored is the one from before the answer, so a pane that has moved since
        // then is seen as changed by reconcile.
        if (result->settledInteraction)
            install(*result->settledInteraction, paneID, InteractionRefreshReason::responseSettled,
                    request.paneRevision, false);
        else
            dropAnsweredPrompt(paneID);
        // refresh turns away a state that is not idle, so the phase has to return to idle before
        // the reread. install has already done that, but dropAnsweredPrompt leaves the phase as it
        // was.
        setPhase(PaneInteractionPhase::idle, paneID);
        notifyChanges();
        Task<bool> rereading = refresh(paneID, InteractionRefreshReason::responseSettled);
        co_await rereading;
        co_return InteractionResponseOutcome::sent;
    }

    if (staleActual) {
        if (!isCurrent(paneID, generation))
            co_return InteractionResponseOutcome::changed;
        // The draft stays; the install marks it stale when it was typed for the old prompt.
        install(*staleActual, paneID, InteractionRefreshReason::responseSettled, request.paneRevision, false);
        setPhase(PaneInteractionPhase::idle, paneID);
        notifyChanges();
        Task<bool> rereading = refresh(paneID, InteractionRefreshReason::responseSettled);
        co_await rereading;
        // After the read, whose install clears the error; never onto a state made meanwhile.
        if (!self || !isCurrent(paneID, generation))
            co_return InteractionResponseOutcome::changed;
        setError(std::string(staleResponseMessage), paneID);
        co_return InteractionResponseOutcome::changed;
    }

    if (isCurrent(paneID, generation)) {
        // The card shows the screen the refusal speaks of, so the refusal is said over it.
        if (movedTo)
            install(*movedTo, paneID, InteractionRefreshReason::responseSettled, request.paneRevision, false);
        // The error is set last because install clears it. An unconfirmed answer gets its own
        // message, since the keys may have arrived although the attempt ended in an exception.
        setPhase(PaneInteractionPhase::idle, paneID);
        setError(unconfirmed ? unconfirmedMessage(failure) : message(failure), paneID);
    }
    notifyChanges();
    co_return unconfirmed ? InteractionResponseOutcome::unconfirmed : InteractionResponseOutcome::failed;
}

// A late report must not touch a state that was replaced or that now shows another prompt. Every
// report other than settling shows as responding.
void InteractionCoordinator::applyResponsePhase(InteractionResponsePhase phase, const std::string &paneID,
                                                const InteractionFingerprint &expected, Generation generation)
{
    if (!isCurrent(paneID, generation))
        return;
    const PaneInteractionState &current = m_states.at(paneID);
    if (!current.interaction || current.interaction->fingerprint() != expected)
        return;
    setPhase(phase == InteractionResponsePhase::settling ? PaneInteractionPhase::settling
                                                         : PaneInteractionPhase::responding,
             paneID);
    notifyChanges();
}

// Manual actions

Task<bool> InteractionCoordinator::performManualAction(std::string paneID, ManualOperation operation)
{
    // An action needs neither a blocked pane nor a prompt, so a missing state is made first. An
    // unknown pane, a busy state or an empty operation gives false before anything runs. After
    // that the result tells only whether the operation threw, not what became of the state.
    ensureStateForKnownPane(paneID);
    const auto stateEntry = m_states.find(paneID);
    if (stateEntry == m_states.end() || stateEntry->second.phase != PaneInteractionPhase::idle || !operation) {
        notifyChanges();
        co_return false;
    }
    const std::optional<PendingInteraction> original = stateEntry->second.interaction;
    PaneInteractionState started = stateEntry->second;
    started.phase = PaneInteractionPhase::responding;
    started.error = std::nullopt;
    storeState(std::move(started));
    const Generation generation = *generationOf(paneID);
    notifyChanges();

    const QPointer<InteractionCoordinator> self(this);
    std::exception_ptr failure;
    try {
        Task<> running = operation();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return !failure;
    if (failure) {
        if (isCurrent(paneID, generation)) {
            setPhase(PaneInteractionPhase::idle, paneID);
            setError(message(failure), paneID);
        }
        notifyChanges();
        co_return false;
    }
    // The action itself succeeded, so the result is true even though the state was replaced; the
    // new state and its draft are left untouched.
    if (!isCurrent(paneID, generation))
        co_return true;

    clearDraft(paneID);
    // settleManual goes on only while the phase is settling, so it is set first. It also turns
    // away refreshes and answers in the meantime.
    setPhase(PaneInteractionPhase::settling, paneID);
    notifyChanges();
    if (isKnownBlocked(paneID)) {
        Task<> settling = settleManual(paneID, original, generation);
        co_await settling;
        if (!self || !isCurrent(paneID, generation))
            co_return true;
    }
    setPhase(PaneInteractionPhase::idle, paneID);
    // An action on a pane that is not blocked leaves no state behind (its draft is empty).
    if (!isKnownBlocked(paneID))
        archiveAndRemove(paneID);
    notifyChanges();
    co_return true;
}

// Rereads the pane until its screen holds still, at most m_settleAttempts times with a pause
// before each read. It ends early when two reads in a row agree and differ from the original;
// without an original, agreement is enough.
Task<> InteractionCoordinator::settleManual(std::string paneID, std::optional<PendingInteraction> original,
                                            Generation generation)
{
    if (m_settleAttempts < 1)
        co_return;
    const auto known = m_knownPanes.find(paneID);
    if (known == m_knownPanes.end())
        co_return;
    const InteractionPaneSnapshot snapshot = known->second;

    const QPointer<InteractionCoordinator> self(this);
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    const std::shared_ptr<InteractionProviding> reader = m_reader;
    const std::stop_token stop = m_stop.get_token();
    const std::int64_t attempts = m_settleAttempts;
    const std::chrono::nanoseconds delay = m_settleDelay;
    std::optional<PendingInteraction> previous;
    std::int64_t runLength = 0;
    for (std::int64_t attempt = 0; attempt < attempts; ++attempt) {
        Task<bool> pausing = sleeper->sleep(delay, stop);
        co_await pausing;
        if (!self || !isCurrent(paneID, generation, PaneInteractionPhase::settling))
            co_return;

        std::optional<PendingInteraction> read;
        try {
            Task<PendingInteraction> reading = reader->interaction(paneID, snapshot.agentID, snapshot.revision);
            PendingInteraction interaction = co_await reading;
            read = std::move(interaction);
        } catch (...) {
            // A failed read ends settling without an error to show.
        }
        if (!self || !read || !isCurrent(paneID, generation, PaneInteractionPhase::settling))
            co_return;
        // The phase is preserved because a return to idle would fail the next check in this loop
        // and let other reads and answers in.
        install(*read, paneID, InteractionRefreshReason::manualSettled, snapshot.revision, true);
        notifyChanges();

        // With original A, the reads A, B, B give run lengths 1, 1, 2 and the loop stops at the
        // third. The reads A, A, A reach 3 but still match the original, so it goes on until the
        // attempts run out.
        if (previous && *read == *previous) {
            ++runLength;
            if (runLength >= 2 && (!original || *read != *original))
                co_return;
        } else {
            runLength = 1;
        }
        previous = std::move(read);
    }
}

// Drafts

std::string InteractionCoordinator::draftText(const std::string &paneID) const
{
    // A stale draft gives the same empty text as no draft, so words typed for an earlier prompt
    // are not offered for a new one; the text itself stays in the state.
    const auto found = m_states.find(paneID);
    if (found == m_states.end() || found->second.draft.state != InteractionDraftState::attached)
        return {};
    return found->second.draft.text;
}

// Text is accepted only while there is a prompt to bind it to. A stale draft is not overwritten:
// the new text is refused with an error, so the old one must first be confirmed or discarded.
bool InteractionCoordinator::setDraftText(std::string text, const std::string &paneID)
{
    const auto found = m_states.find(paneID);
    if (found == m_states.end() || !found->second.interaction)
        return false;
    PaneInteractionState updated = found->second;
    if (updated.draft.state == InteractionDraftState::stale) {
        updated.error = std::string(staleDraftMessage);
        storeState(std::move(updated));
        notifyChanges();
        return false;
    }
    updated.draft = PaneInteractionDraft{
        .text = std::move(text),
        .fingerprint = updated.interaction->fingerprint(),
        .state = InteractionDraftState::attached,
    };
    storeState(std::move(updated));
    notifyChanges();
    return true;
}

bool InteractionCoordinator::confirmDraftReuse(const std::string &paneID)
{
    const auto found = m_states.find(paneID);
    if (found == m_states.end() || !found->second.interaction ||
        found->second.draft.state != InteractionDraftState::stale)
        return false;
    PaneInteractionState updated = found->second;
    updated.draft.fingerprint = updated.interaction->fingerprint();
    updated.draft.state = InteractionDraftState::attached;
    updated.error = std::nullopt;
    storeState(std::move(updated));
    notifyChanges();
    return true;
}

// Clears both places a draft can live, so an archived one does not return with the pane's next
// state.
void InteractionCoordinator::discardDraft(const std::string &paneID)
{
    clearDraft(paneID);
    if (m_archivedDrafts.erase(paneID) > 0)
        m_changedFields |= archivedDraftsField;
    notifyChanges();
}

void InteractionCoordinator::dropDraftOf(const std::string &paneID, const InteractionFingerprint &answered)
{
    if (const auto found = m_states.find(paneID);
        found != m_states.end() && found->second.draft.fingerprint == answered)
        clearDraft(paneID);
    if (const auto archived = m_archivedDrafts.find(paneID);
        archived != m_archivedDrafts.end() && archived->second.fingerprint == answered) {
        m_archivedDrafts.erase(archived);
        m_changedFields |= archivedDraftsField;
    }
}

void InteractionCoordinator::clearDraft(const std::string &paneID)
{
    const auto found = m_states.find(paneID);
    if (found == m_states.end())
        return;
    PaneInteractionState updated = found->second;
    updated.draft = PaneInteractionDraft::empty();
    storeState(std::move(updated));
}

// Bookkeeping

std::optional<InteractionCoordinator::Generation> InteractionCoordinator::generationOf(const std::string &paneID) const
{
    // Pairs the block's sequence with the state's incarnation. A pane without a state gives none,
    // which equals no generation held by a caller, so isCurrent fails once the state is removed.
    const auto found = m_states.find(paneID);
    if (found == m_states.end())
        return std::nullopt;
    const auto incarnation = m_incarnations.find(paneID);
    return Generation{found->second.blockedSequence, incarnation == m_incarnations.end() ? 0 : incarnation->second};
}

// Without an expected phase only the identity is tested, as respondWithOutcome needs, since
// reports may have moved the phase from responding to settling during its wait.
bool InteractionCoordinator::isCurrent(const std::string &paneID, Generation generation,
                                       std::optional<PaneInteractionPhase> expectedPhase) const
{
    if (generationOf(paneID) != generation)
        return false;
    return !expectedPhase || m_states.at(paneID).phase == *expectedPhase;
}

bool InteractionCoordinator::isKnownBlocked(const std::string &paneID) const
{
    const auto known = m_knownPanes.find(paneID);
    return known != m_knownPanes.end() && known->second.isBlocked;
}

// Replaces an existing state but does not make one, so a copy stored late cannot bring back a
// removed pane. An equal state sets no change bit.
void InteractionCoordinator::storeState(PaneInteractionState state)
{
    const auto found = m_states.find(state.paneID);
    if (found == m_states.end() || found->second == state)
        return;
    found->second = std::move(state);
    m_changedFields |= statesField;
}

void InteractionCoordinator::setSelectedPaneID(std::optional<std::string> paneID)
{
    if (m_selectedPaneID == paneID)
        return;
    m_selectedPaneID = std::move(paneID);
    m_changedFields |= selectedPaneIDField;
}

// Removes only the marker of the given generation; a newer state of the pane may have put its own
// there during the read.
void InteractionCoordinator::releaseRefreshMarker(const std::string &paneID, Generation generation)
{
    const auto marker = m_refreshingGenerations.find(paneID);
    if (marker != m_refreshingGenerations.end() && marker->second == generation)
        m_refreshingGenerations.erase(marker);
}

void InteractionCoordinator::notifyChanges()
{
    // The bits are cleared before the first signal, so a change made by a directly connected slot
    // is collected and signalled afresh instead of being wiped afterwards. Several changes in one
    // step give one signal per kind.
    const unsigned changed = std::exchange(m_changedFields, 0);
    if (changed & statesField)
        emit statesChanged();
    if (changed & selectedPaneIDField)
        emit selectedPaneIDChanged();
    if (changed & archivedDraftsField)
        emit archivedDraftsChanged();
    if (changed & completionSummariesField)
        emit completionSummariesChanged();
}

} // namespace velquin
