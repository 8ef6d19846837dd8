/*
 * Keeps the known panes, tabs, workspaces and focus, fed by single events or whole snapshots, and
 * tracks which panes finished unseen and since when they work or are blocked. Small helpers set a
 * bit in m_changedFields only when a value really changes, and the outer operations finish with
 * notifyChanges(), which turns those bits into signals. Events and reconciling compare old and new
 * status to report transitions, whereas hydrate() adopts a snapshot as a baseline and reports
 * none. The queries at the end derive their answers from the stored maps.
 */
#include "HerdrClient/State/StateStore.h"

#include "HerdrClient/State/EpochSeconds.h"

#include <string_view>
#include <unordered_set>
#include <utility>

namespace velquin {

// The copy has no tokens whatever the original held, so after a status event the stored pane lacks
// them until a full record replaces it. Even an event repeating the current status therefore
// changes a pane that had tokens.
PaneInfo withAgentStatus(const PaneInfo &pane, AgentStatus status)
{
    PaneInfo copy = pane;
    copy.agentStatus = status;
    copy.tokens.reset();
    return copy;
}

namespace {

// Snapshot::uniquePanes by reference: every poll passes here, and the copies were most of its cost.
// `seen` ends up holding every id, for the caller's own lookups.
std::vector<const PaneInfo *> firstOfEachPane(const Snapshot &snapshot, std::unordered_set<std::string_view> &seen)
{
    // The pointers, like the views in `seen`, refer to the snapshot's own panes and are valid only
    // while it lives unchanged.
    std::vector<const PaneInfo *> result;
    result.reserve(snapshot.panes.size());
    seen.reserve(snapshot.panes.size());
    for (const PaneInfo &pane : snapshot.panes) {
        // The first record of a repeated pane id wins here, while keyedByID() lets the last tab or
        // workspace win.
        if (seen.insert(pane.paneID).second)
            result.push_back(&pane);
    }
    return result;
}

} // namespace

StateStore::StateStore(const Clock &now, QObject *parent) : QObject(parent), m_now(now) {}

// Small mutations that record which fields really changed

void StateStore::stamp(DateMap &dates, Field field, const std::string &paneID)
{
    // An existing date is never moved; the clock is read afresh for each stamp.
    if (dates.try_emplace(paneID, m_now.now()).second)
        m_changedFields |= field;
}

void StateStore::clearDate(DateMap &dates, Field field, const std::string &paneID)
{
    if (dates.erase(paneID) > 0)
        m_changedFields |= field;
}

void StateStore::insertInto(PaneIDSet &set, Field field, const std::string &paneID)
{
    if (set.insert(paneID).second)
        m_changedFields |= field;
}

void StateStore::eraseFrom(PaneIDSet &set, Field field, const std::string &paneID)
{
    if (set.erase(paneID) > 0)
        m_changedFields |= field;
}

void StateStore::raiseRevision()
{
    ++m_revision;
    m_changedFields |= revisionField;
}

void StateStore::storePane(const PaneInfo &pane)
{
    // For a known id try_emplace changes nothing and `position` is the stored record. Comparing
    // before assigning keeps an identical record from raising panesChanged.
    auto [position, inserted] = m_panes.try_emplace(pane.paneID, pane);
    if (inserted) {
        m_changedFields |= panesField;
    } else if (!(position->second == pane)) {
        position->second = pane;
        m_changedFields |= panesField;
    }
}

// Each signal is emitted at most once per call, however often its field was touched, with
// revisionChanged last. Call it only when the operation has finished its updates, because a
// directly connected reader sees the state at once.
void StateStore::notifyChanges()
{
    // Taken before emitting so that a reader reacting with another operation starts afresh.
    const unsigned changed = std::exchange(m_changedFields, 0u);
    if (changed & panesField)
        emit panesChanged();
    if (changed & workspacesField)
        emit workspacesChanged();
    if (changed & tabsField)
        emit tabsChanged();
    if (changed & focusedPaneIDField)
        emit focusedPaneIDChanged();
    if (changed & finishedUnseenField)
        emit finishedUnseenChanged();
    if (changed & outputMatchedField)
        emit outputMatchedChanged();
    if (changed & workingSinceField)
        emit workingSinceChanged();
    if (changed & blockedSinceField)
        emit blockedSinceChanged();
    if (changed & revisionField)
        emit revisionChanged();
}

bool StateStore::isFocused(const std::string &paneID) const { return m_focusedPaneID && *m_focusedPaneID == paneID; }

// Compares with a copy taken before the operation: {a} before and {a, b} now gives b. Members that
// left are not reported.
std::vector<std::string> StateStore::newMembersOfFinishedUnseen(const PaneIDSet &before) const
{
    std::vector<std::string> added;
    for (const std::string &paneID : m_finishedUnseen) {
        if (!before.contains(paneID))
            added.push_back(paneID);
    }
    return added;
}

// Rules

void StateStore::applyTransition(const std::string &paneID, std::optional<AgentStatus> from, AgentStatus to)
{
    switch (to) {
    case AgentStatus::idle:
        // Only working to idle counts as finishing. A pane that goes from blocked to idle, or is
        // first seen idle, gets no mark, and neither does the focused one.
        if (from == AgentStatus::working && !isFocused(paneID))
            insertInto(m_finishedUnseen, finishedUnseenField, paneID);
        clearDate(m_workingSince, workingSinceField, paneID);
        clearDate(m_blockedSince, blockedSinceField, paneID);
        break;
    case AgentStatus::working:
        eraseFrom(m_finishedUnseen, finishedUnseenField, paneID);
        // Among the transitions only a new start of work drops the output mark; blocked, idle,
        // done and unknown leave it.
        eraseFrom(m_outputMatched, outputMatchedField, paneID);
        stamp(m_workingSince, workingSinceField, paneID);
        clearDate(m_blockedSince, blockedSinceField, paneID);
        break;
    case AgentStatus::blocked:
        eraseFrom(m_finishedUnseen, finishedUnseenField, paneID);
        clearDate(m_workingSince, workingSinceField, paneID);
        stamp(m_blockedSince, blockedSinceField, paneID);
        break;
    case AgentStatus::done:
        // Needs no look at the previous status: a pane first seen as done is marked too, unless it
        // has the focus.
        if (!isFocused(paneID))
            insertInto(m_finishedUnseen, finishedUnseenField, paneID);
        clearDate(m_workingSince, workingSinceField, paneID);
        clearDate(m_blockedSince, blockedSinceField, paneID);
        break;
    // The finished mark stays, which is why derivedStatus() can still show done for a pane of
    // unknown status.
    case AgentStatus::unknown:
        clearDate(m_workingSince, workingSinceField, paneID);
        clearDate(m_blockedSince, blockedSinceField, paneID);
        break;
    }
}

// The date half of applyTransition(), for callers that adopt a record without comparing statuses;
// it leaves the finished and output marks alone. At most one of the two dates remains, and since
// stamp() keeps an existing one, repeated working records do not restart the time.
void StateStore::applyDatesForStatus(const std::string &paneID, AgentStatus status)
{
    switch (status) {
    case AgentStatus::blocked:
        clearDate(m_workingSince, workingSinceField, paneID);
        stamp(m_blockedSince, blockedSinceField, paneID);
        break;
    case AgentStatus::working:
        clearDate(m_blockedSince, blockedSinceField, paneID);
        stamp(m_workingSince, workingSinceField, paneID);
        break;
    case AgentStatus::idle:
    case AgentStatus::done:
    case AgentStatus::unknown:
        clearDate(m_workingSince, workingSinceField, paneID);
        clearDate(m_blockedSince, blockedSinceField, paneID);
        break;
    }
}

void StateStore::upsert(const PaneInfo &pane)
{
    storePane(pane);
    applyDatesForStatus(pane.paneID, pane.agentStatus);
}

void StateStore::remove(const std::string &paneID)
{
    if (m_panes.erase(paneID) > 0)
        m_changedFields |= panesField;
    eraseFrom(m_finishedUnseen, finishedUnseenField, paneID);
    eraseFrom(m_outputMatched, outputMatchedField, paneID);
    clearDate(m_workingSince, workingSinceField, paneID);
    clearDate(m_blockedSince, blockedSinceField, paneID);
}

void StateStore::clearFinished(const std::string &paneID)
{
    // Raises the revision only when a mark was really there. A pane_focused event that clears one
    // therefore advances m_revision by two, though only one revisionChanged follows.
    if (m_finishedUnseen.erase(paneID) > 0) {
        m_changedFields |= finishedUnseenField;
        raiseRevision();
    }
}

// Events

bool StateStore::applyStatusChange(const EventEnvelope &event)
{
    const std::optional<std::string> paneID = event.paneID();
    if (!paneID)
        return false;
    const JSONValue *statusMember = event.data.member("agent_status");
    const std::string *statusText = statusMember ? statusMember->stringValue() : nullptr;
    if (statusText == nullptr)
        return false;
    // Status text that is not recognised is treated as unknown instead of dropping the event, so
    // old dates are still cleared.
    const AgentStatus newStatus = agentStatusFromRawValue(*statusText).value_or(AgentStatus::unknown);

    std::optional<AgentStatus> oldStatus;
    if (const auto stored = m_panes.find(*paneID); stored != m_panes.end()) {
        // Copied before storePane() overwrites the record; otherwise old and new would be equal
        // and no transition could be seen.
        oldStatus = stored->second.agentStatus;
        storePane(withAgentStatus(stored->second, newStatus));
    }
    // Runs also for a pane not stored yet: its dates and marks wait for its first record.
    applyTransition(*paneID, oldStatus, newStatus);
    raiseRevision();
    // True only on entering blocked. A pane not stored yet has no old status, so its first blocked
    // event counts, while a repeated one does not.
    return newStatus == AgentStatus::blocked && oldStatus != AgentStatus::blocked;
}

// The result says whether a pane became blocked, not whether the event was handled. Only the
// status event can give true; a blocked pane arriving in a full record through upsert() gives
// false.
bool StateStore::applyEvent(const EventEnvelope &event)
{
    const std::string &name = event.event;
    if (name == "pane_agent_status_changed")
        return applyStatusChange(event);

    if (name == "pane_created" || name == "pane_focused" || name == "pane_moved") {
        if (const std::optional<PaneInfo> pane = event.pane())
            upsert(*pane);
        if (name == "pane_focused") {
            // The focus follows the event's pane id, not its record, so an event that carries only
            // an id still moves the focus and clears that pane's mark.
            if (const std::optional<std::string> paneID = event.paneID()) {
                if (m_focusedPaneID != paneID) {
                    m_focusedPaneID = paneID;
                    m_changedFields |= focusedPaneIDField;
                }
                clearFinished(*paneID);
            }
        }
    } else if (name == "pane_agent_detected") {
        if (const std::optional<PaneInfo> pane = event.pane())
            upsert(*pane);
    } else if (name == "pane_exited" || name == "pane_closed") {
        if (const std::optional<std::string> paneID = event.paneID())
            remove(*paneID);
    } else if (name == "pane_output_matched") {
        if (const std::optional<std::string> paneID = event.paneID())
            insertInto(m_outputMatched, outputMatchedField, *paneID);
    } else {
        // Names not handled here change nothing and leave the revision as it was.
        return false;
    }
    // Handled names count even when the event carried nothing usable.
    raiseRevision();
    return false;
}

StateTransitionResult StateStore::applyTransitions(const EventEnvelope &event)
{
    // Must be copied before the event is applied, as the newly finished panes are found by
    // comparing with it.
    const PaneIDSet finishedBefore = m_finishedUnseen;
    std::vector<std::string> newlyBlocked;
    if (applyEvent(event)) {
        if (std::optional<std::string> paneID = event.paneID())
            newlyBlocked.push_back(std::move(*paneID));
    }
    // Built before the signals go out: a reader may react with another operation that alters
    // m_finishedUnseen, which would distort this result.
    StateTransitionResult result(std::move(newlyBlocked), newMembersOfFinishedUnseen(finishedBefore));
    notifyChanges();
    return result;
}

bool StateStore::apply(const EventEnvelope &event) { return !applyTransitions(event).newlyBlockedPaneIDs.empty(); }

// Snapshots

namespace {

template <typename Record, typename Key>
std::map<std::string, Record> keyedByID(const std::vector<Record> &records, Key key)
{
    std::map<std::string, Record> map;
    for (const Record &record : records)
        map.insert_or_assign(record.*key, record); // a later record with the same id wins
    return map;
}

} // namespace

// Brings the store to the snapshot in a fixed order: vanished panes go first, then tabs,
// workspaces and focus are taken over, and finally each pane's status is compared with the stored
// one. Repeating an identical snapshot changes nothing, raises no revision and emits no signal.
StateTransitionResult StateStore::reconcileTransitions(const Snapshot &snapshot)
{
    const PaneIDSet finishedBefore = m_finishedUnseen;
    bool changed = false;

    std::unordered_set<std::string_view> incomingIDs;
    const std::vector<const PaneInfo *> incoming = firstOfEachPane(snapshot, incomingIDs);
    // Collected first because remove() erases from m_panes, which would invalidate the iterator of
    // a loop over that map.
    std::vector<std::string> gone;
    for (const auto &[paneID, pane] : m_panes) {
        if (!incomingIDs.contains(paneID))
            gone.push_back(paneID);
    }
    for (const std::string &paneID : gone) {
        remove(paneID);
        changed = true;
    }

    TabMap tabs = keyedByID(snapshot.tabs, &TabInfo::tabID);
    if (tabs != m_tabs) {
        m_tabs = std::move(tabs);
        m_changedFields |= tabsField;
        changed = true;
    }
    WorkspaceMap workspaces = keyedByID(snapshot.workspaces, &WorkspaceInfo::workspaceID);
    if (workspaces != m_workspaces) {
        m_workspaces = std::move(workspaces);
        m_changedFields |= workspacesField;
        changed = true;
    }
    // Before the panes: a pane that finishes in the snapshot that focuses it is not unseen.
    if (snapshot.focusedPaneID != m_focusedPaneID) {
        m_focusedPaneID = snapshot.focusedPaneID;
        m_changedFields |= focusedPaneIDField;
        changed = true;
    }

    std::vector<std::string> newlyBlocked;
    for (const PaneInfo *incomingPane : incoming) {
        const PaneInfo &pane = *incomingPane;
        std::optional<AgentStatus> oldStatus;
        const auto stored = m_panes.find(pane.paneID);
        // Read before storePane() replaces the record, for the comparison below.
        if (stored != m_panes.end())
            oldStatus = stored->second.agentStatus;
        if (stored == m_panes.end() || !(stored->second == pane)) {
            storePane(pane);
            changed = true;
        }
        // An absent old status differs from every status, so a new pane also passes through the
        // transition rules and is reported when it arrives blocked. A pane that changed only in
        // other fields is stored without a transition.
        if (oldStatus != pane.agentStatus) {
            applyTransition(pane.paneID, oldStatus, pane.agentStatus);
            if (pane.agentStatus == AgentStatus::blocked)
                newlyBlocked.push_back(pane.paneID);
        }
    }

    if (changed)
        raiseRevision();
    StateTransitionResult result(std::move(newlyBlocked), newMembersOfFinishedUnseen(finishedBefore));
    notifyChanges();
    return result;
}

std::vector<std::string> StateStore::reconcile(const Snapshot &snapshot)
{
    return reconcileTransitions(snapshot).newlyBlockedPaneIDs;
}

// Marks and dates survive for panes the snapshot lists and are dropped for the others, including
// those an event left for a pane that was never stored. No pane is newly marked as finished, and
// the revision rises even when nothing differs.
void StateStore::hydrate(const Snapshot &snapshot)
{
    PaneMap panes;
    for (const PaneInfo &pane : snapshot.uniquePanes())
        panes.emplace(pane.paneID, pane);
    WorkspaceMap workspaces = keyedByID(snapshot.workspaces, &WorkspaceInfo::workspaceID);
    TabMap tabs = keyedByID(snapshot.tabs, &TabInfo::tabID);

    const auto keepListed = [&](PaneIDSet &set, Field field) {
        for (auto position = set.begin(); position != set.end();) {
            if (panes.contains(*position)) {
                ++position;
            } else {
                // Continues from the iterator erase() returns, since the erased one is no longer
                // valid.
                position = set.erase(position);
                m_changedFields |= field;
            }
        }
    };
    keepListed(m_finishedUnseen, finishedUnseenField);
    keepListed(m_outputMatched, outputMatchedField);
    const auto keepListedDates = [&](DateMap &dates, Field field) {
        for (auto position = dates.begin(); position != dates.end();) {
            if (panes.contains(position->first)) {
                ++position;
            } else {
                position = dates.erase(position);
                m_changedFields |= field;
            }
        }
    };
    keepListedDates(m_workingSince, workingSinceField);
    keepListedDates(m_blockedSince, blockedSinceField);
    // Has to run, like the filters above, before `panes` is moved into m_panes, as a moved-from
    // map can no longer be relied on for its contents.
    for (const auto &[paneID, pane] : panes)
        applyDatesForStatus(paneID, pane.agentStatus);

    if (panes != m_panes) {
        m_panes = std::move(panes);
        m_changedFields |= panesField;
    }
    if (workspaces != m_workspaces) {
        m_workspaces = std::move(workspaces);
        m_changedFields |= workspacesField;
    }
    if (tabs != m_tabs) {
        m_tabs = std::move(tabs);
        m_changedFields |= tabsField;
    }
    if (snapshot.focusedPaneID != m_focusedPaneID) {
        m_focusedPaneID = snapshot.focusedPaneID;
        m_changedFields |= focusedPaneIDField;
    }
    raiseRevision();
    notifyChanges();
}

void StateStore::acknowledge(const std::string &paneID)
{
    // Only records the change, so the signals need the notifyChanges() after it. For a pane
    // without a mark nothing is emitted.
    clearFinished(paneID);
    notifyChanges();
}

// Derived values

RollupStatus StateStore::derivedStatus(const std::string &paneID) const
{
    const auto stored = m_panes.find(paneID);
    if (stored == m_panes.end())
        return RollupStatus::unknown;
    // The unseen mark lifts only idle and unknown to done; blocked and working show through it.
    // Acknowledging thus turns an idle pane from done back to idle, but a pane that itself reports
    // done stays done.
    switch (stored->second.agentStatus) {
    case AgentStatus::blocked: return RollupStatus::blocked;
    case AgentStatus::working: return RollupStatus::working;
    case AgentStatus::done: return RollupStatus::done;
    case AgentStatus::idle: return m_finishedUnseen.contains(paneID) ? RollupStatus::done : RollupStatus::idle;
    case AgentStatus::unknown: return m_finishedUnseen.contains(paneID) ? RollupStatus::done : RollupStatus::unknown;
    }
    return RollupStatus::unknown;
}

// `matches` is a plain function pointer, so the lambdas passed in cannot capture and get the id
// through `key`. When no pane matches, rollup() receives an empty list and gives unknown.
RollupStatus StateStore::rollupWhere(bool (*matches)(const PaneInfo &, const std::string &),
                                     const std::string &key) const
{
    std::vector<RollupStatus> statuses;
    for (const auto &[paneID, pane] : m_panes) {
        if (matches(pane, key))
            statuses.push_back(derivedStatus(paneID));
    }
    // A tab with one working pane and one idle pane marked unseen compares 3 with 2 and shows
    // working.
    return rollup(statuses);
}

RollupStatus StateStore::rollupForTab(const std::string &tabID) const
{
    return rollupWhere([](const PaneInfo &pane, const std::string &key) { return pane.tabID == key; }, tabID);
}

RollupStatus StateStore::rollupForWorkspace(const std::string &workspaceID) const
{
    return rollupWhere([](const PaneInfo &pane, const std::string &key) { return pane.workspaceID == key; },
                       workspaceID);
}

RollupStatus StateStore::overallStatus() const
{
    return rollupWhere([](const PaneInfo &, const std::string &) { return true; }, std::string());
}

std::vector<PaneInfo> StateStore::blockedPanes() const
{
    std::vector<PaneInfo> blocked;
    for (const auto &[paneID, pane] : m_panes) { // the map keeps ids ascending
        if (pane.agentStatus == AgentStatus::blocked)
            blocked.push_back(pane);
    }
    return blocked;
}

std::vector<std::string> StateStore::possiblyStuckPanes(double threshold, TimePoint now) const
{
    std::vector<std::string> stuck;
    for (const auto &[paneID, since] : m_workingSince) {
        // The limit is inclusive: with a threshold of 300, a pane working for exactly 300 seconds
        // is listed. `now` has to come from the same clock as the stamps.
        if (secondsBetween(since, now) >= threshold)
            stuck.push_back(paneID);
    }
    return stuck;
}

// Covers the panes stored at the time of the call; one added later is missing from the per-pane
// entries until the list is built again. These names have a dot after "pane", while applyEvent()
// matches names with an underscore there.
std::vector<Subscription> StateStore::currentSubscriptions(bool includePerPaneStatus) const
{
    std::vector<Subscription> subscriptions;
    if (includePerPaneStatus) {
        for (const auto &[paneID, pane] : m_panes)
            subscriptions.push_back(Subscription{"pane.agent_status_changed", paneID});
    }
    subscriptions.push_back(Subscription{"pane.agent_detected"});
    subscriptions.push_back(Subscription{"pane.created"});
    subscriptions.push_back(Subscription{"pane.exited"});
    return subscriptions;
}

} // namespace velquin
