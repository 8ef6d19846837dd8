#pragma once

#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/State/AgentTree.h"
#include "HerdrClient/State/AttentionSnapshot.h"
#include "HerdrClient/State/PiHarnessJournal.h"
#include "HerdrClient/Support/Async/Clock.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {

// Decides which agents of one herdr session need the user now, and remembers what that takes
// from one evaluation to the next: its own blocked spells and every item id it has announced.
//
// Only roots of the agent tree address the user. A root's explicit ask and a confirmed
// escalation to it alert at once; a root that is merely blocked alerts once it has stayed
// blocked for the grace period by this policy's own time stamps. A worker's ask or blocked state
// is never an item; it is counted under its root. Each item id is announced once, until its pane
// leaves the tree (a pane id that returns, herdr restarted and reused it, is a new pane) or the
// announcement is taken back.
//
// A plain value kept by the session runtime for the session's life; not for concurrent use.
class AttentionPolicy {
public:
    // `homeDirectory` holds the asks folder read for explicit-ask details.
    explicit AttentionPolicy(std::filesystem::path homeDirectory);
    // Reads explicit-ask details from `asksDirectory` itself (pi's agent folder may be elsewhere).
    static AttentionPolicy readingAsksFrom(std::filesystem::path asksDirectory);

    // `panes` should hold distinct ids (for a repeated id the later entry is looked up); `tree` is
    // built from the same panes; only the journal's escalations are read. `grace` is in seconds.
    // `loadAskDetails` lets explicit asks read their details files. Never fails.
    AttentionSnapshot evaluate(const std::vector<PaneInfo> &panes, const AgentTree &tree,
                               const PiHarnessJournal &journal, TimePoint now, double grace, bool loadAskDetails);
    // The same, at the clock's current time (read once).
    AttentionSnapshot evaluate(const std::vector<PaneInfo> &panes, const AgentTree &tree,
                               const PiHarnessJournal &journal, const Clock &clock, double grace, bool loadAskDetails);

    // Takes back the announcement of an item that left attention before anyone told the user of
    // it, so it is announced again if it returns (a status event hides a pane's ask until the
    // next snapshot brings its tokens back).
    void forgetAnnouncement(const AttentionItem &item);

private:
    // When an item first seen at `now` with no time of its own was first seen; nothing for an item
    // that has its own time. `askPane` is the pane of an explicit ask, empty for other items.
    std::optional<TimePoint> firstSeen(const std::string &itemID, TimePoint since, const std::string &askPane,
                                       TimePoint now);
    void announce(AttentionSnapshot &result);
    void forgetGonePanes(const AgentTree &tree);
    void forgetSightings(const std::vector<AttentionItem> &items, const AgentTree &tree);

    std::filesystem::path m_asksDirectory;
    // When each pane blocked now was first seen blocked in its current spell.
    std::map<std::string, TimePoint> m_blockedSince;
    // How many blocked spells each live pane has begun (1 for the first).
    std::map<std::string, std::int64_t> m_blockedSequence;
    // Every item id ever announced.
    std::set<std::string> m_alerted;
    // The announced ids that belong to a pane's own identity (its blocked spells and its asks),
    // by pane, so they are forgotten when the pane leaves the tree.
    std::map<std::string, std::set<std::string>> m_alertedOfPane;
    // When each item without a time of its own (an ask read without its details, dated 1970) was
    // first seen, by item id, so its age counts from then.
    struct Sighting {
        TimePoint at;
        std::string askPane; // the pane of an explicit ask; empty for an escalation
    };
    std::map<std::string, Sighting> m_firstSeen;
};

} // namespace velquin
