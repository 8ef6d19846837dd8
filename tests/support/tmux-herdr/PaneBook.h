#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin::tmuxherdr {

// One herdr pane and the tmux pane behind it.
struct BookPane {
    std::string paneID;
    std::string tabID;
    std::string terminalID;
    std::string tmuxPaneID; // "%N"
    std::optional<std::string> agent;
    std::optional<std::string> agentSource;
    AgentStatus agentStatus = AgentStatus::unknown;
    std::map<std::string, std::string> tokens;
    std::uint64_t revision = 0;
    std::size_t screenHash = 0;
    std::optional<std::string> cwd;
    std::uint64_t generation = 0; // when it joined the book
};

struct BookTab {
    std::string tabID;
    std::string tmuxWindowID; // "@N"
    std::int64_t number = 0;
    std::optional<std::string> label;
};

// An event to push once the book's lock is released.
struct BookEvent {
    std::string name;
    JSONValue data;
};

// The stand-in's session: one workspace, its tabs and their panes, with the agent state herdr's
// command-line reports give them. Thread-safe; every method takes the one lock.
class PaneBook {
public:
    static constexpr const char *workspaceID = "ws-1";

    // Ids for a tab about to be created (the pane id goes into the new shell's environment). The
    // pane's program can report before tmux has told us the tab is made: until addTab or
    // dropReserved, a report on the pane waits for it.
    struct NewIDs {
        std::string tabID;
        std::string paneID;
        std::string terminalID;
        std::int64_t number;
    };
    NewIDs reserveIDs();
    BookEvent addTab(const NewIDs &ids, std::string tmuxWindowID, std::string tmuxPaneID,
                     std::optional<std::string> label, std::optional<std::string> cwd);
    // The tab was never made: reports on its pane stop waiting and find no pane.
    void dropReserved(const NewIDs &ids);

    std::optional<BookTab> tab(const std::string &tabID) const;
    std::optional<BookPane> pane(const std::string &paneID) const;
    std::vector<BookPane> panes() const;

    // Removes the tab and its panes; one event per removed pane ("pane_closed" or "pane_exited").
    std::vector<BookEvent> removeTab(const std::string &tabID, const std::string &eventName);
    // Changes with every pane added; read it before listing tmux's panes.
    std::uint64_t generation() const;
    // Removes the tabs of panes missing from `liveTmuxPanes`, a list taken after `generation` was
    // read: panes added since then may be missing from it only because they are that new.
    std::vector<BookEvent> removeMissing(const std::vector<std::string> &liveTmuxPanes, std::uint64_t generation);
    // Raises the revision when the screen's hash changed; false for an unknown pane.
    bool noteScreen(const std::string &paneID, std::size_t screenHash);

    void setFocused(const std::string &tabID, const std::string &paneID);

    // The report commands. Each returns the events of the change, or throws ReportError.
    std::vector<BookEvent> reportAgent(const std::string &paneID, const std::string &source, const std::string &agent,
                                       AgentStatus status);
    std::vector<BookEvent> releaseAgent(const std::string &paneID, const std::string &source, const std::string &agent);
    std::vector<BookEvent> reportMetadata(const std::string &paneID, const std::map<std::string, std::string> &tokens,
                                          const std::vector<std::string> &clearTokens);

    JSONValue paneJSON(const std::string &paneID) const; // null for an unknown pane
    JSONValue tabJSON(const std::string &tabID) const;   // null for an unknown tab
    JSONValue snapshotJSON() const;

private:
    JSONValue paneJSONLocked(const BookPane &pane) const;
    JSONValue tabJSONLocked(const BookTab &tab) const;
    BookEvent statusEventLocked(const BookPane &pane) const;
    // Waits while the pane is still being made.
    BookPane &paneLocked(std::unique_lock<std::mutex> &lock, const std::string &paneID);

    // Far longer than tmux takes to make a window, even on a loaded machine.
    static constexpr std::chrono::seconds comingLimit{30};

    mutable std::mutex m_mutex;
    std::condition_variable m_paneJoined;
    std::set<std::string> m_comingPanes;
    std::size_t m_nextNumber = 1;
    std::uint64_t m_generation = 0;
    std::vector<BookTab> m_tabs;
    std::vector<BookPane> m_panes;
    std::optional<std::string> m_focusedTabID;
    std::optional<std::string> m_focusedPaneID;
};

// A refusal of a request, as herdr words it: code and message.
struct ReportError {
    std::string code;
    std::string message;
};

} // namespace velquin::tmuxherdr
