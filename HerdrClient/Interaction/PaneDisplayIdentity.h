#pragma once

#include "HerdrClient/Protocol/PaneInfo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace velquin {

// The rules that name a pane from herdr's pane record: project, space, task and tab titles and
// the model badge. Everything is pure except the git-root look-up, which tests folders on disk
// and remembers its answers in a cache that the caller owns and passes in.
class PaneDisplayIdentity {
public:
    PaneDisplayIdentity() = delete;

    // Tells whether a folder holds a ".git" entry.
    using GitEntryTest = std::function<bool(const std::string &folder)>;

    // Answers of the git-root walk, one per path exactly as asked. Safe from any thread: the lock
    // is held only around one look-up or one store, never during a walk.
    class GitRootCache {
    public:
        struct Entry {
            std::optional<std::string> title; // none: no repository was found
            friend bool operator==(const Entry &, const Entry &) = default;
        };

        // More remembered paths than this and the next store empties the cache first.
        static constexpr std::size_t capacity = 512;

        GitRootCache() = default;
        GitRootCache(const GitRootCache &) = delete;
        GitRootCache &operator=(const GitRootCache &) = delete;

        std::optional<Entry> lookup(const std::string &path) const;
        void store(const std::string &path, Entry entry);
        std::size_t count() const;

    private:
        std::map<std::string, Entry> m_entries;
        mutable std::mutex m_lock;
    };

    // The walk tests at most this many folders, so a deep path on a slow mount costs a bounded
    // number of existence tests; a repository further up is not found.
    static constexpr std::size_t maxGitRootWalk = 32;

    // Something named ".git" (folder or file) exists in the folder. One stat call, no reads.
    static bool folderHasGitEntry(const std::string &folder);

    // The pane's repository (or worktree) name, else the workspace label, its folder names, its
    // workspace id. `resolveGitRoot` false skips every file-system test (remote panes).
    static std::string projectTitle(const PaneInfo &pane, const std::optional<std::string> &workspaceLabel,
                                    bool resolveGitRoot, GitRootCache &cache,
                                    const GitEntryTest &hasGitEntry = folderHasGitEntry);

    // "repository · worktree" for a path inside ".worktrees", else the name of the nearest folder
    // above the path that holds a git entry (when `resolveGitRoot`), else none.
    static std::optional<std::string> projectTitle(const std::string &path, bool resolveGitRoot, GitRootCache &cache,
                                                   const GitEntryTest &hasGitEntry = folderHasGitEntry);

    static std::string spaceTitle(const PaneInfo &pane, const std::optional<std::string> &workspaceLabel);
    static std::string taskTitle(const PaneInfo &pane, const std::optional<std::string> &workspaceLabel);
    // The tab's label ("7", "tab 7" become "Tab 7"), else "Tab <number>", else "Tab".
    static std::string tabTitle(const std::optional<std::string> &label, const std::optional<std::int64_t> &number);
    // The trimmed "opencode_model" token, when usable.
    static std::optional<std::string> modelBadge(const PaneInfo &pane);
};

} // namespace velquin
