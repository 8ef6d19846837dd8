/*
 * Keeps the tabs and panes of one workspace in memory and turns each change into events for the
 * caller to push. A tab starts with reserved ids, then either joins the book together with its one
 * pane or is dropped; agent reports that arrive in between wait on a condition variable. Reports
 * change the pane's agent state, and removals take a tab and its pane out together. Helpers whose
 * names end in Locked expect the caller to hold the mutex, which is not recursive, so they must
 * not call the public methods.
 */
#include "PaneBook.h"

#include "HerdrClient/Protocol/AgentInfo.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/TabInfo.h"
#include "HerdrClient/Protocol/WorkspaceInfo.h"

#include <algorithm>

namespace velquin::tmuxherdr {

// One counter numbers everything, so the ids of a tab belong together: the first call gives
// "tab-1", "pane-1" and "term-1". Numbers are not handed out again, even when the reservation is
// dropped.
PaneBook::NewIDs PaneBook::reserveIDs()
{
    std::lock_guard lock(m_mutex);
    const std::size_t number = m_nextNumber++;
    const std::string suffix = std::to_string(number);
    // Must be recorded before the caller starts the pane's program, or an early report would fail
    // at once instead of waiting.
    m_comingPanes.insert("pane-" + suffix);
    return {"tab-" + suffix, "pane-" + suffix, "term-" + suffix, static_cast<std::int64_t>(number)};
}

void PaneBook::dropReserved(const NewIDs &ids)
{
    {
        std::lock_guard lock(m_mutex);
        m_comingPanes.erase(ids.paneID);
    }
    // Wakes the waiting reports, which then look for the pane, do not find it and throw.
    m_paneJoined.notify_all();
}

BookEvent PaneBook::addTab(const NewIDs &ids, std::string tmuxWindowID, std::string tmuxPaneID,
                           std::optional<std::string> label, std::optional<std::string> cwd)
{
    std::lock_guard lock(m_mutex);
    m_tabs.push_back(BookTab{ids.tabID, std::move(tmuxWindowID), ids.number, std::move(label)});
    BookPane pane;
    pane.paneID = ids.paneID;
    pane.tabID = ids.tabID;
    pane.terminalID = ids.terminalID;
    pane.tmuxPaneID = std::move(tmuxPaneID);
    pane.cwd = std::move(cwd);
    pane.generation = ++m_generation;
    m_panes.push_back(pane);
    // Done under the same lock as the insertion above, so a waiting report sees both changes at
    // once and finds the pane.
    m_comingPanes.erase(ids.paneID);
    m_paneJoined.notify_all();
    return {"pane_created", JSONValue::object({{"pane", paneJSONLocked(pane)}, {"pane_id", pane.paneID}})};
}

std::optional<BookTab> PaneBook::tab(const std::string &tabID) const
{
    std::lock_guard lock(m_mutex);
    for (const BookTab &tab : m_tabs)
        if (tab.tabID == tabID)
            return tab;
    return std::nullopt;
}

std::optional<BookPane> PaneBook::pane(const std::string &paneID) const
{
    std::lock_guard lock(m_mutex);
    for (const BookPane &pane : m_panes)
        if (pane.paneID == paneID)
            return pane;
    return std::nullopt;
}

std::vector<BookPane> PaneBook::panes() const
{
    std::lock_guard lock(m_mutex);
    return m_panes;
}

// An unknown tab id changes nothing and gives no events, so a tab that is already gone can be
// removed again without harm.
std::vector<BookEvent> PaneBook::removeTab(const std::string &tabID, const std::string &eventName)
{
    std::lock_guard lock(m_mutex);
    std::vector<BookEvent> events;
    // The events are built first, because they need the ids of the panes that are erased next.
    for (const BookPane &pane : m_panes)
        if (pane.tabID == tabID)
            events.push_back({eventName, JSONValue::object({{"pane_id", pane.paneID}, {"workspace_id", workspaceID}})});
    std::erase_if(m_panes, [&](const BookPane &pane) { return pane.tabID == tabID; });
    std::erase_if(m_tabs, [&](const BookTab &tab) { return tab.tabID == tabID; });
    // Focus must not go on naming a tab that has left the book; the snapshot then leaves out both
    // focus keys.
    if (m_focusedTabID == tabID) {
        m_focusedTabID.reset();
        m_focusedPaneID.reset();
    }
    return events;
}

std::uint64_t PaneBook::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

// Works in two steps: it collects the tabs under the lock, then lets go of it, because removeTab
// locks the same mutex. If the caller read generation 4 and a pane joined as 5 before tmux was
// listed, that pane is passed over here and judged on a later call with a newer generation.
std::vector<BookEvent> PaneBook::removeMissing(const std::vector<std::string> &liveTmuxPanes, std::uint64_t generation)
{
    std::vector<std::string> goneTabs;
    {
        std::lock_guard lock(m_mutex);
        for (const BookPane &pane : m_panes)
            if (pane.generation <= generation &&
                std::find(liveTmuxPanes.begin(), liveTmuxPanes.end(), pane.tmuxPaneID) == liveTmuxPanes.end())
                goneTabs.push_back(pane.tabID);
    }
    std::vector<BookEvent> events;
    for (const std::string &tabID : goneTabs) {
        auto removed = removeTab(tabID, "pane_exited");
        events.insert(events.end(), removed.begin(), removed.end());
    }
    return events;
}

// Revision 0 means that no screen has been noted yet, so the first call counts as a change even if
// the hash equals the initial 0. Hashes 7, 7 and 9 in turn give the revisions 1, 1 and 2.
bool PaneBook::noteScreen(const std::string &paneID, std::size_t screenHash)
{
    std::lock_guard lock(m_mutex);
    for (BookPane &pane : m_panes) {
        if (pane.paneID != paneID)
            continue;
        if (pane.screenHash != screenHash || pane.revision == 0) {
            pane.screenHash = screenHash;
            ++pane.revision;
        }
        return true;
    }
    return false;
}

void PaneBook::setFocused(const std::string &tabID, const std::string &paneID)
{
    std::lock_guard lock(m_mutex);
    m_focusedTabID = tabID;
    m_focusedPaneID = paneID;
}

// The returned reference points into m_panes, so it is valid only while the caller keeps the lock:
// another thread's addTab or removeTab may move the elements.
BookPane &PaneBook::paneLocked(std::unique_lock<std::mutex> &lock, const std::string &paneID)
{
    // The wait gives up the lock, so that addTab or dropReserved can run meanwhile. An id that is
    // not reserved passes straight through, and after a timeout the search below decides.
    m_paneJoined.wait_for(lock, comingLimit, [&] { return !m_comingPanes.contains(paneID); });
    for (BookPane &pane : m_panes)
        if (pane.paneID == paneID)
            return pane;
    throw ReportError{"pane_not_found", "pane not found: " + paneID};
}

// A different agent counts as a new status too, even when the status value is the same, so it
// gives two events: detected first, then the status. Repeating the same agent and status gives
// none, though the source is still updated.
std::vector<BookEvent> PaneBook::reportAgent(const std::string &paneID, const std::string &source,
                                             const std::string &agent, AgentStatus status)
{
    std::unique_lock lock(m_mutex);
    BookPane &pane = paneLocked(lock, paneID);
    const bool newAgent = pane.agent != agent;
    const bool newStatus = newAgent || pane.agentStatus != status;
    pane.agent = agent;
    pane.agentSource = source;
    pane.agentStatus = status;
    std::vector<BookEvent> events;
    // The fields are set before this point, so the pane in the event already shows the new agent.
    if (newAgent)
        events.push_back(
            {"pane_agent_detected", JSONValue::object({{"pane", paneJSONLocked(pane)}, {"pane_id", pane.paneID}})});
    if (newStatus)
        events.push_back(statusEventLocked(pane));
    return events;
}

std::vector<BookEvent> PaneBook::releaseAgent(const std::string &paneID, const std::string &source,
                                              const std::string &agent)
{
    std::unique_lock lock(m_mutex);
    BookPane &pane = paneLocked(lock, paneID);
    // Both the agent and its source must match the last report, so one source cannot release what
    // another has reported. The throw comes before any change.
    if (pane.agent != agent || pane.agentSource != source)
        throw ReportError{"agent_not_reported",
                          "agent " + agent + " was not reported by " + source + " on pane " + paneID};
    pane.agent.reset();
    pane.agentSource.reset();
    pane.agentStatus = AgentStatus::unknown;
    // Built after the reset, so the event carries the unknown status and no agent keys.
    return {statusEventLocked(pane)};
}

std::vector<BookEvent> PaneBook::reportMetadata(const std::string &paneID,
                                                const std::map<std::string, std::string> &tokens,
                                                const std::vector<std::string> &clearTokens)
{
    std::unique_lock lock(m_mutex);
    BookPane &pane = paneLocked(lock, paneID);
    // Clearing comes before setting, so a key found in both lists ends up with its new value.
    // Tokens in neither list stay as they are.
    for (const std::string &key : clearTokens)
        pane.tokens.erase(key);
    for (const auto &[key, value] : tokens)
        pane.tokens[key] = value;
    // Token changes raise no event; they show up in the pane's JSON from the next request on.
    return {};
}

BookEvent PaneBook::statusEventLocked(const BookPane &pane) const
{
    JSONValue::Object data{
        {"agent_status", velquin::encode(pane.agentStatus)}, {"pane_id", pane.paneID}, {"workspace_id", workspaceID}};
    if (pane.agent) {
        data.emplace("agent", *pane.agent);
        data.emplace("display_agent", *pane.agent);
    }
    return {"pane_agent_status_changed", JSONValue(std::move(data))};
}

// An empty focus compares unequal to every pane id, so no pane is marked as focused then. Empty
// tokens are passed on as no value rather than as an empty map.
JSONValue PaneBook::paneJSONLocked(const BookPane &pane) const
{
    PaneInfo info{
        .paneID = pane.paneID,
        .terminalID = pane.terminalID,
        .workspaceID = workspaceID,
        .tabID = pane.tabID,
        .focused = m_focusedPaneID == pane.paneID,
        .agentStatus = pane.agentStatus,
        .revision = pane.revision,
        .agent = pane.agent,
        .displayAgent = pane.agent,
        .customStatus = {},
        .label = {},
        .title = {},
        .cwd = pane.cwd,
        .foregroundCwd = {},
        .scroll = {},
        .tokens = pane.tokens.empty() ? std::nullopt : std::optional(pane.tokens),
    };
    return info.encode();
}

JSONValue PaneBook::tabJSONLocked(const BookTab &tab) const
{
    // Counted afresh on each call, so there is no stored count to keep in step with m_panes.
    const auto count =
        std::count_if(m_panes.begin(), m_panes.end(), [&](const BookPane &pane) { return pane.tabID == tab.tabID; });
    TabInfo info{
        .tabID = tab.tabID,
        .workspaceID = workspaceID,
        .number = tab.number,
        .label = tab.label,
        .focused = m_focusedTabID == tab.tabID,
        .paneCount = static_cast<std::int64_t>(count),
        .agentStatus = {},
    };
    return info.encode();
}

JSONValue PaneBook::paneJSON(const std::string &paneID) const
{
    std::lock_guard lock(m_mutex);
    for (const BookPane &pane : m_panes)
        if (pane.paneID == paneID)
            return paneJSONLocked(pane);
    return nullptr;
}

JSONValue PaneBook::tabJSON(const std::string &tabID) const
{
    std::lock_guard lock(m_mutex);
    for (const BookTab &tab : m_tabs)
        if (tab.tabID == tabID)
            return tabJSONLocked(tab);
    return nullptr;
}

// One lock spans the whole build, so the lists, the counts and the focus describe the same moment.
// A pane with an agent appears twice, among the panes and among the agents; one without an agent
// is only among the panes.
JSONValue PaneBook::snapshotJSON() const
{
    std::lock_guard lock(m_mutex);
    JSONValue::Array panes;
    JSONValue::Array agents;
    for (const BookPane &pane : m_panes) {
        panes.push_back(paneJSONLocked(pane));
        if (!pane.agent)
            continue;
        AgentInfo agent{
            .terminalID = pane.terminalID,
            .paneID = pane.paneID,
            .tabID = pane.tabID,
            .workspaceID = std::string(workspaceID),
            .agent = pane.agent,
            .displayAgent = pane.agent,
            .agentStatus = pane.agentStatus,
            .customStatus = {},
            .focused = m_focusedPaneID == pane.paneID,
            .cwd = pane.cwd,
            .foregroundCwd = {},
            .revision = pane.revision,
        };
        agents.push_back(agent.encode());
    }
    JSONValue::Array tabs;
    for (const BookTab &tab : m_tabs)
        tabs.push_back(tabJSONLocked(tab));
    WorkspaceInfo workspace{
        .workspaceID = workspaceID,
        .number = 1,
        .label = std::string("tmux"),
        .focused = true,
        .paneCount = static_cast<std::int64_t>(m_panes.size()),
        .tabCount = static_cast<std::int64_t>(m_tabs.size()),
        .activeTabID = m_focusedTabID,
        .agentStatus = {},
        .tokens = {},
    };
    JSONValue::Object snapshot{{"agents", JSONValue(std::move(agents))},
                               {"panes", JSONValue(std::move(panes))},
                               {"tabs", JSONValue(std::move(tabs))},
                               {"workspaces", JSONValue::array({workspace.encode()})},
                               {"focused_workspace_id", workspaceID},
                               {"protocol", 16},
                               {"version", "tmux-herdr"}};
    // With no focus, the key is left out rather than sent as null.
    if (m_focusedTabID)
        snapshot.emplace("focused_tab_id", *m_focusedTabID);
    if (m_focusedPaneID)
        snapshot.emplace("focused_pane_id", *m_focusedPaneID);
    return JSONValue(std::move(snapshot));
}

} // namespace velquin::tmuxherdr
