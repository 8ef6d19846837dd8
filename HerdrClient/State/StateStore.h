#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Protocol/EventEnvelope.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Protocol/Subscription.h"
#include "HerdrClient/Protocol/TabInfo.h"
#include "HerdrClient/Protocol/WorkspaceInfo.h"
#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/State/StateTransitionResult.h"
#include "HerdrClient/Support/Async/Clock.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {

// A copy of the pane with another status and no tokens: a status event carries no tokens, so the
// stored record has none until the next snapshot stores the full record again.
PaneInfo withAgentStatus(const PaneInfo &pane, AgentStatus status);

// The live picture of one herdr session, fed by snapshots and events. Main thread only.
//
// Invariant for every stored pane: a working pane has a working date and no blocked date, a
// blocked pane a blocked date and no working date, any other status neither. Dates and set
// memberships may also exist for ids without a stored record (status and output-match events
// for panes not seen yet).
//
// Each field has its own change signal, emitted once at the end of an operation that really
// changed the field; an operation that leaves a field equal notifies nobody about it.
class StateStore : public QObject {
    Q_OBJECT

public:
    using PaneMap = std::map<std::string, PaneInfo>;
    using WorkspaceMap = std::map<std::string, WorkspaceInfo>;
    using TabMap = std::map<std::string, TabInfo>;
    using PaneIDSet = std::set<std::string>;
    using DateMap = std::map<std::string, TimePoint>;

    // `now` is read for every time stamp and must outlive the store.
    explicit StateStore(const Clock &now, QObject *parent = nullptr);

    const PaneMap &panes() const { return m_panes; }
    const WorkspaceMap &workspaces() const { return m_workspaces; }
    const TabMap &tabs() const { return m_tabs; }
    const std::optional<std::string> &focusedPaneID() const { return m_focusedPaneID; }
    // Finished (working -> idle, or anything -> done) while not focused, and not looked at since.
    const PaneIDSet &finishedUnseen() const { return m_finishedUnseen; }
    // Reported by "pane_output_matched" since they last started working.
    const PaneIDSet &outputMatched() const { return m_outputMatched; }
    const DateMap &workingSince() const { return m_workingSince; }
    const DateMap &blockedSince() const { return m_blockedSince; }
    std::int64_t revision() const { return m_revision; }

    // Reconciles a polled snapshot and reports which panes just became blocked and which just
    // joined finishedUnseen. A snapshot equal to the stored state changes nothing.
    StateTransitionResult reconcileTransitions(const Snapshot &snapshot);
    // Applies one herdr event and reports the same two lists.
    StateTransitionResult applyTransitions(const EventEnvelope &event);
    // Per-pane status subscriptions (ids ascending) when asked, then "pane.agent_detected",
    // "pane.created", "pane.exited".
    std::vector<Subscription> currentSubscriptions(bool includePerPaneStatus) const;
    // The stored status, except that an idle or unknown pane in finishedUnseen shows as done; a
    // pane without a stored record is unknown.
    RollupStatus derivedStatus(const std::string &paneID) const;

    // The newly blocked panes of reconcileTransitions.
    std::vector<std::string> reconcile(const Snapshot &snapshot);
    // True when applyTransitions reports a newly blocked pane.
    bool apply(const EventEnvelope &event);
    // Loads a snapshot without reporting transitions; always raises the revision.
    void hydrate(const Snapshot &snapshot);
    // Clears the pane's finished mark.
    void acknowledge(const std::string &paneID);

    RollupStatus rollupForTab(const std::string &tabID) const;
    RollupStatus rollupForWorkspace(const std::string &workspaceID) const;
    RollupStatus overallStatus() const;
    // Stored records whose own status is blocked, by pane id.
    std::vector<PaneInfo> blockedPanes() const;
    // Panes whose working date lies at least `threshold` seconds before `now`, ascending.
    std::vector<std::string> possiblyStuckPanes(double threshold, TimePoint now) const;

signals:
    void panesChanged();
    void workspacesChanged();
    void tabsChanged();
    void focusedPaneIDChanged();
    void finishedUnseenChanged();
    void outputMatchedChanged();
    void workingSinceChanged();
    void blockedSinceChanged();
    void revisionChanged();

private:
    enum Field : unsigned {
        panesField = 1u << 0,
        workspacesField = 1u << 1,
        tabsField = 1u << 2,
        focusedPaneIDField = 1u << 3,
        finishedUnseenField = 1u << 4,
        outputMatchedField = 1u << 5,
        workingSinceField = 1u << 6,
        blockedSinceField = 1u << 7,
        revisionField = 1u << 8,
    };

    void applyTransition(const std::string &paneID, std::optional<AgentStatus> from, AgentStatus to);
    bool applyEvent(const EventEnvelope &event);
    bool applyStatusChange(const EventEnvelope &event);
    void upsert(const PaneInfo &pane);
    void remove(const std::string &paneID);
    void clearFinished(const std::string &paneID);

    // The date part of the record rule.
    void applyDatesForStatus(const std::string &paneID, AgentStatus status);
    void storePane(const PaneInfo &pane);
    void stamp(DateMap &dates, Field field, const std::string &paneID);
    void clearDate(DateMap &dates, Field field, const std::string &paneID);
    void insertInto(PaneIDSet &set, Field field, const std::string &paneID);
    void eraseFrom(PaneIDSet &set, Field field, const std::string &paneID);
    void raiseRevision();
    bool isFocused(const std::string &paneID) const;
    std::vector<std::string> newMembersOfFinishedUnseen(const PaneIDSet &before) const;
    RollupStatus rollupWhere(bool (*matches)(const PaneInfo &, const std::string &), const std::string &key) const;
    // Emits one signal per changed field, in declaration order, and resets the record.
    void notifyChanges();

    const Clock &m_now;
    PaneMap m_panes;
    WorkspaceMap m_workspaces;
    TabMap m_tabs;
    std::optional<std::string> m_focusedPaneID;
    PaneIDSet m_finishedUnseen;
    PaneIDSet m_outputMatched;
    DateMap m_workingSince;
    DateMap m_blockedSince;
    std::int64_t m_revision = 0;
    unsigned m_changedFields = 0;
};

} // namespace velquin
