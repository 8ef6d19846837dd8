#pragma once

#include "HerdrClient/Protocol/PaneInfo.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velquin {

// The rules that name a pane from herdr's pane record: project, space, task and tab titles and
// the model badge. Everything is pure except the git-root look-up, which tests folders on disk on
// worker threads and remembers its answers in a cache that the caller owns and passes in.
class PaneDisplayIdentity {
public:
    PaneDisplayIdentity() = delete;

    // Tells whether a folder holds a ".git" entry. May block (a dead network mount).
    using GitEntryTest = std::function<bool(const std::string &folder)>;

    // Answers of the git-root walk, one per path exactly as asked. The walks run on the cache's own
    // worker threads, so a folder test that hangs never holds up the thread that asks; that thread
    // (the one that made the cache, with an event loop) gets the answers and the change notices.
    class GitRootCache {
    public:
        struct Entry {
            std::optional<std::string> title; // none: no repository was found
            friend bool operator==(const Entry &, const Entry &) = default;
        };

        // Remembered paths by default: well above two folders for each of thousands of panes, so a
        // large herdr never walks the same folders again and again. Past it the path asked least
        // recently is forgotten.
        static constexpr std::size_t defaultCapacity = 16'384;
        // Walks waiting or running at once; a path asked beyond this waits its turn and starts as
        // an earlier walk ends, so thousands of folders need no redraw each to get walked.
        static constexpr std::size_t maxWalksInFlight = 64;

        // `onResolved` runs after each walk's answer was stored, so whoever drew a fallback can
        // draw again. `hasGitEntry` runs on the worker threads.
        explicit GitRootCache(std::function<void()> onResolved = {}, GitEntryTest hasGitEntry = folderHasGitEntry,
                              std::size_t capacity = defaultCapacity);
        // Answers still out are dropped; a walk stuck in a folder test is not waited for long.
        ~GitRootCache();
        GitRootCache(const GitRootCache &) = delete;
        GitRootCache &operator=(const GitRootCache &) = delete;

        // The remembered answer. Without one, a walk for the path starts (or waits its turn)
        // unless it was asked already.
        std::optional<Entry> lookup(const std::string &path);
        std::size_t count() const { return m_entries.size(); }
        std::size_t walksInFlight() const { return m_inFlight.size(); }
        std::size_t walksWaiting() const { return m_waiting.size(); }

    private:
        struct Walks;
        void startWalk(const std::string &path);
        void startWaitingWalks();
        void store(const std::string &path, Entry entry);

        struct Remembered {
            Entry entry;
            std::list<std::string>::iterator use; // its place in m_uses
        };
        std::map<std::string, Remembered> m_entries;
        std::list<std::string> m_uses; // most recently asked first
        std::size_t m_capacity;
        std::set<std::string> m_inFlight;
        std::deque<std::string> m_waiting; // asked while the walks were full, in order
        std::set<std::string> m_waitingPaths;
        std::function<void()> m_onResolved;
        GitEntryTest m_hasGitEntry;
        std::unique_ptr<Walks> m_walks;
    };

    // A path's project title as far as it is known now: `resolving` while its walk runs.
    struct PathTitle {
        std::optional<std::string> title;
        bool resolving = false;
        friend bool operator==(const PathTitle &, const PathTitle &) = default;
    };

    // The walk tests at most this many folders, so a deep path on a slow mount costs a bounded
    // number of existence tests; a repository further up is not found.
    static constexpr std::size_t maxGitRootWalk = 32;

    // Something named ".git" (folder or file) exists in the folder. One stat call, no reads.
    static bool folderHasGitEntry(const std::string &folder);

    // The name of the nearest folder at or above the absolute path that holds a git entry; blocks
    // for as long as the tests do. None for a relative path or when nothing was found.
    static std::optional<std::string> gitRootTitle(const std::string &path, const GitEntryTest &hasGitEntry);

    // The pane's repository (or worktree) name, else the workspace label, its folder names, its
    // workspace id; the fallback also while a walk of its folders runs. `resolveGitRoot` false
    // skips every file-system test (remote panes).
    static std::string projectTitle(const PaneInfo &pane, const std::optional<std::string> &workspaceLabel,
                                    bool resolveGitRoot, GitRootCache &cache);

    // "repository · worktree" for a path inside ".worktrees", else the name of the nearest folder
    // above the path that holds a git entry (when `resolveGitRoot`, from the cache), else none.
    static PathTitle projectTitle(const std::string &path, bool resolveGitRoot, GitRootCache &cache);

    static std::string spaceTitle(const PaneInfo &pane, const std::optional<std::string> &workspaceLabel);
    static std::string taskTitle(const PaneInfo &pane, const std::optional<std::string> &workspaceLabel);
    // The tab's label ("7", "tab 7" become "Tab 7"), else "Tab <number>", else "Tab".
    static std::string tabTitle(const std::optional<std::string> &label, const std::optional<std::int64_t> &number);
    // The trimmed "opencode_model" token, when usable.
    static std::optional<std::string> modelBadge(const PaneInfo &pane);
};

} // namespace velquin
