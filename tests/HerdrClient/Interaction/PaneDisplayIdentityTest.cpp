#include "HerdrClient/Interaction/PaneDisplayIdentity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace velquin;

namespace {

using Cache = PaneDisplayIdentity::GitRootCache;
using PathTitle = PaneDisplayIdentity::PathTitle;
using namespace std::chrono_literals;

// A git test over a fixed set of repository folders that records every folder it was asked about.
// Walks run on the cache's worker threads, hence the lock.
struct FakeGitTree {
    std::set<std::string> repositories;
    std::vector<std::string> asked;
    std::mutex lock;

    FakeGitTree() = default;
    explicit FakeGitTree(std::set<std::string> repos) : repositories(std::move(repos)) {}

    PaneDisplayIdentity::GitEntryTest test()
    {
        return [this](const std::string &folder) {
            const std::lock_guard guard(lock);
            asked.push_back(folder);
            return repositories.count(folder) != 0;
        };
    }
    std::vector<std::string> takeAsked()
    {
        const std::lock_guard guard(lock);
        return std::exchange(asked, {});
    }
    void addRepository(std::string folder)
    {
        const std::lock_guard guard(lock);
        repositories.insert(std::move(folder));
    }
};

// A cache over a git test that counts its change notices.
struct NoticedCache {
    int notices = 0;
    Cache cache;
    explicit NoticedCache(PaneDisplayIdentity::GitEntryTest test) : cache([this] { ++notices; }, std::move(test)) {}

    // Lets every walk out end and its answer arrive.
    bool settle()
    {
        return QTest::qWaitFor([this] { return cache.walksInFlight() == 0; }, 5000);
    }
    // The title of the path once it is known.
    PathTitle resolved(const std::string &path)
    {
        PathTitle title = PaneDisplayIdentity::projectTitle(path, true, cache);
        if (!title.resolving)
            return title;
        if (!settle())
            return title;
        return PaneDisplayIdentity::projectTitle(path, true, cache);
    }
};

// A folder test that blocks on folders under one prefix until released, as a dead mount does.
class HangingMount {
public:
    explicit HangingMount(std::string prefix, std::set<std::string> repositories)
        : m_prefix(std::move(prefix)), m_repositories(std::move(repositories))
    {
    }
    ~HangingMount() { release(); }

    PaneDisplayIdentity::GitEntryTest test()
    {
        return [this](const std::string &folder) {
            std::unique_lock guard(m_lock);
            if (folder.rfind(m_prefix, 0) == 0) {
                ++m_blockedCalls;
                m_changed.notify_all();
                // Bounded, so a caller that does block fails the test instead of hanging it.
                m_changed.wait_for(guard, 10s, [this] { return m_released; });
            }
            return m_repositories.count(folder) != 0;
        };
    }
    bool waitUntilEntered()
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, 5s, [this] { return m_blockedCalls > 0; });
    }
    int blockedCalls()
    {
        const std::lock_guard guard(m_lock);
        return m_blockedCalls;
    }
    void release()
    {
        {
            const std::lock_guard guard(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::string m_prefix;
    std::set<std::string> m_repositories;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_blockedCalls = 0;
    bool m_released = false;
};

PaneInfo pane()
{
    PaneInfo info;
    info.paneID = "p7";
    info.terminalID = "t1";
    info.workspaceID = "w3";
    info.tabID = "tab1";
    return info;
}

TEST(PaneDisplayIdentityTest, TabTitleNormalisesGenericLabels)
{
    const struct {
        std::optional<std::string> label;
        std::optional<std::int64_t> number;
        std::string expected;
    } cases[] = {
        {"7", std::nullopt, "Tab 7"},
        {"Tab7", std::nullopt, "Tab 7"},
        {"  tab 7  ", std::nullopt, "Tab 7"},
        {"TAB 12", std::nullopt, "Tab 12"},
        {"1 2", std::nullopt, "Tab 12"},
        {"\u0663", std::nullopt, "Tab \u0663"},     // Arabic-Indic three
        {"tab \u00BD", std::nullopt, "Tab \u00BD"}, // vulgar half
        {"Tab\u2163", std::nullopt, "Tab \u2163"},  // Roman numeral four
        {"Tabs", std::nullopt, "Tabs"},
        {" tab ", std::nullopt, "tab"},
        {"Tab A", std::nullopt, "Tab A"},
        {"tab 1a", std::nullopt, "tab 1a"},
        {"Tablet", std::nullopt, "Tablet"},
        {"build 7", 2, "build 7"},
        {std::nullopt, 3, "Tab 3"},
        {" \n ", 4, "Tab 4"},
        {std::nullopt, std::nullopt, "Tab"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(PaneDisplayIdentity::tabTitle(entry.label, entry.number), entry.expected)
            << entry.label.value_or("<none>");
}

TEST(PaneDisplayIdentityTest, WorktreeRuleNeedsNoGitLookup)
{
    const struct {
        std::string path;
        std::optional<std::string> expected;
    } cases[] = {
        {"/home/me/app/.worktrees/fix-login", "app · fix-login"},
        {"/home/me/app/.worktrees/fix-login/src/ui", "app · fix-login"},
        {"/home/me/app/.worktrees/a/nested/.worktrees/b", "nested · b"},
        {"/home/me/app/./.worktrees/x/../fix-login/", "app · fix-login"},
        {"/home/me/app/.worktrees", std::nullopt},
        {"/.worktrees/fix-login", std::nullopt},
        {"/srv/.worktrees/x", "srv · x"},
        {"home/me/app/.worktrees/fix-login", std::nullopt},
        {"/home/me/app", std::nullopt},
    };
    for (const auto &entry : cases) {
        FakeGitTree tree;
        Cache cache({}, tree.test());
        EXPECT_EQ(PaneDisplayIdentity::projectTitle(entry.path, false, cache), (PathTitle{entry.expected, false}))
            << entry.path;
        EXPECT_TRUE(tree.takeAsked().empty()) << entry.path;
        EXPECT_EQ(cache.count(), 0u) << entry.path;
        EXPECT_EQ(cache.walksInFlight(), 0u) << entry.path;
    }
}

TEST(PaneDisplayIdentityTest, GitRootWalkFindsTheNearestRepository)
{
    FakeGitTree tree({"/home/me/velquin", "/home/me/velquin/vendor/lib"});
    const struct {
        std::string path;
        std::optional<std::string> expected;
        std::vector<std::string> asked;
    } cases[] = {
        {"/home/me/velquin/src/ui/..", "velquin", {"/home/me/velquin/src", "/home/me/velquin"}},
        {"/home/me/velquin/vendor/lib/x", "lib", {"/home/me/velquin/vendor/lib/x", "/home/me/velquin/vendor/lib"}},
        // A miss walks up to the folder below the root; the root itself is never tested.
        {"/tmp/scratch", std::nullopt, {"/tmp/scratch", "/tmp"}},
        {"/", std::nullopt, {}},
        {"d0/d1", std::nullopt, {}},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(PaneDisplayIdentity::gitRootTitle(entry.path, tree.test()), entry.expected) << entry.path;
        EXPECT_EQ(tree.takeAsked(), entry.asked) << entry.path;
    }

    std::string deep;
    for (std::size_t level = 0; level < PaneDisplayIdentity::maxGitRootWalk + 5; ++level)
        deep += "/d" + std::to_string(level);
    tree.addRepository("/d0");
    EXPECT_EQ(PaneDisplayIdentity::gitRootTitle(deep, tree.test()), std::nullopt);
    EXPECT_EQ(tree.takeAsked().size(), PaneDisplayIdentity::maxGitRootWalk);
}

TEST(PaneDisplayIdentityTest, GitRootCacheAnswersOnceTheWalkEndsAndRemembersEveryAnswer)
{
    FakeGitTree tree({"/home/me/velquin"});
    NoticedCache noticed(tree.test());

    // Unknown at first; the answer arrives with one change notice.
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/home/me/velquin/src", true, noticed.cache), (PathTitle{{}, true}));
    ASSERT_TRUE(noticed.settle());
    EXPECT_EQ(noticed.notices, 1);
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/home/me/velquin/src", true, noticed.cache),
              (PathTitle{"velquin", false}));
    EXPECT_EQ(noticed.resolved("/tmp/scratch"), (PathTitle{std::nullopt, false}));
    EXPECT_EQ(noticed.notices, 2);

    // Remembered answers are not walked again, even after a repository appears.
    tree.takeAsked();
    tree.addRepository("/tmp/scratch");
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/tmp/scratch", true, noticed.cache), (PathTitle{std::nullopt, false}));
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/home/me/velquin/src", true, noticed.cache),
              (PathTitle{"velquin", false}));
    EXPECT_TRUE(tree.takeAsked().empty());
    EXPECT_EQ(noticed.notices, 2);

    // Cached by the path exactly as asked: another spelling walks again.
    EXPECT_EQ(noticed.resolved("/tmp/scratch/"), (PathTitle{"scratch", false}));
    EXPECT_EQ(noticed.cache.count(), 3u);
}

TEST(PaneDisplayIdentityTest, AFolderTestThatHangsNeverHoldsUpTheCallerNorRunsTwice)
{
    HangingMount mount("/mnt/dead", {"/mnt/dead/app", "/home/me/other"});
    NoticedCache noticed(mount.test());
    auto info = pane();
    info.cwd = "/home/me/other/x";
    EXPECT_EQ(noticed.resolved("/home/me/other/x"), (PathTitle{"other", false}));
    const int noticesBefore = noticed.notices;

    // The pane's first folder sits on the dead mount: the plain title shows meanwhile, not the
    // title of its second folder that the first may yet override.
    info.foregroundCwd = "/mnt/dead/app/src";
    EXPECT_EQ(PaneDisplayIdentity::projectTitle(info, "Label", true, noticed.cache), "Label");
    ASSERT_TRUE(mount.waitUntilEntered());
    for (int repaint = 0; repaint < 5; ++repaint) {
        EXPECT_EQ(PaneDisplayIdentity::projectTitle(info, "Label", true, noticed.cache), "Label");
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(mount.blockedCalls(), 1);
    EXPECT_EQ(noticed.cache.walksInFlight(), 1u);
    EXPECT_EQ(noticed.notices, noticesBefore);

    // Once the mount answers, the views hear of it and the title is the repository's.
    mount.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticed.notices == noticesBefore + 1; }, 5000));
    EXPECT_EQ(PaneDisplayIdentity::projectTitle(info, "Label", true, noticed.cache), "app");
    EXPECT_EQ(noticed.cache.walksInFlight(), 0u);
}

TEST(PaneDisplayIdentityTest, GitRootCacheBoundsItsWalks)
{
    HangingMount mount("/", {});
    NoticedCache noticed(mount.test());
    for (std::size_t asked = 0; asked < Cache::maxWalksInFlight + 10; ++asked)
        PaneDisplayIdentity::projectTitle("/p" + std::to_string(asked), true, noticed.cache);
    EXPECT_EQ(noticed.cache.walksInFlight(), Cache::maxWalksInFlight);
    EXPECT_EQ(noticed.cache.walksWaiting(), 10u);
    // Asked again while waiting: still one walk each.
    PaneDisplayIdentity::projectTitle("/p0", true, noticed.cache);
    PaneDisplayIdentity::projectTitle("/p" + std::to_string(Cache::maxWalksInFlight), true, noticed.cache);
    EXPECT_EQ(noticed.cache.walksWaiting(), 10u);

    // Paths turned away while the walks were full are walked as earlier walks end, without being
    // asked again.
    mount.release();
    ASSERT_TRUE(noticed.settle());
    EXPECT_EQ(noticed.cache.walksWaiting(), 0u);
    EXPECT_EQ(noticed.cache.count(), Cache::maxWalksInFlight + 10);
}

// A full cache forgets the path asked least recently, one at a time: the folders of panes still
// shown are never walked again (emptying it whole made thousands of panes walk for ever).
TEST(PaneDisplayIdentityTest, AFullGitRootCacheForgetsThePathAskedLeastRecently)
{
    FakeGitTree tree;
    int notices = 0;
    Cache cache([&notices] { ++notices; }, tree.test(), 3);
    const auto resolve = [&cache](const std::string &path) {
        PaneDisplayIdentity::projectTitle(path, true, cache);
        return QTest::qWaitFor([&cache] { return cache.walksInFlight() == 0; }, 5000);
    };
    for (const char *path : {"/a", "/b", "/c"})
        ASSERT_TRUE(resolve(path));
    EXPECT_TRUE(cache.lookup("/a").has_value()); // /a is now the most recent
    tree.takeAsked();

    ASSERT_TRUE(resolve("/d"));
    EXPECT_EQ(cache.count(), 3u);
    for (const char *path : {"/a", "/c", "/d"})
        EXPECT_TRUE(cache.lookup(path).has_value()) << path;
    EXPECT_EQ(cache.walksInFlight(), 0u);
    EXPECT_EQ(tree.takeAsked(), std::vector<std::string>{"/d"});
    EXPECT_FALSE(cache.lookup("/b").has_value()) << "the least recently asked is forgotten";
}

// A large herdr: 5,000 panes in 600 project folders, every pane asked once per redraw. The first
// redraws walk each folder once; a later redraw finds every answer and walks nothing again (a cache
// smaller than the folders in use would forget them in turn and walk them all again, for ever).
TEST(PaneDisplayIdentityTest, ThousandsOfPanesWalkEachFolderOnceAcrossRounds)
{
    constexpr std::size_t paneCount = 5'000;
    constexpr std::size_t folderCount = 600;
    std::set<std::string> repositories;
    for (std::size_t folder = 0; folder < folderCount; ++folder)
        repositories.insert("/work/project" + std::to_string(folder));
    FakeGitTree tree(repositories);
    NoticedCache noticed(tree.test());
    // One redraw of every pane; how many were still resolving.
    const auto redraw = [&noticed] {
        std::size_t resolving = 0;
        for (std::size_t pane = 0; pane < paneCount; ++pane) {
            const std::string path = "/work/project" + std::to_string(pane % folderCount);
            if (PaneDisplayIdentity::projectTitle(path, true, noticed.cache).resolving)
                ++resolving;
        }
        return resolving;
    };

    // One redraw asks for every folder: those beyond the in-flight bound are walked as earlier
    // walks end, not one redraw of every pane per few dozen folders.
    EXPECT_EQ(redraw(), paneCount);
    ASSERT_TRUE(noticed.settle());
    EXPECT_EQ(tree.takeAsked().size(), folderCount) << "each folder walked once (each is its own repository)";

    EXPECT_EQ(redraw(), 0u);
    ASSERT_TRUE(noticed.settle());
    EXPECT_TRUE(tree.takeAsked().empty()) << "the second round walked again";
    EXPECT_EQ(noticed.cache.count(), folderCount);
}

// Walks that end at once may end before the lookup that started them returns: their answers still
// arrive on a later turn, never inside that lookup, and never after the cache has gone.
TEST(PaneDisplayIdentityTest, AnswersArriveOnALaterTurnAndNotAfterTheCacheWent)
{
    FakeGitTree tree({"/home/me/velquin"});
    // Every walk here ends at the repository's folder; counted once it has been tested.
    auto ended = std::make_shared<std::atomic_int>(0);
    const PaneDisplayIdentity::GitEntryTest counted = [inner = tree.test(), ended](const std::string &folder) {
        const bool found = inner(folder);
        if (found)
            ++*ended;
        return found;
    };
    int notices = 0;
    bool insideLookup = false;
    int noticesInsideLookup = 0;
    {
        Cache cache(
            [&] {
                ++notices;
                noticesInsideLookup += insideLookup ? 1 : 0;
            },
            counted);
        for (int path = 0; path < 48; ++path) {
            insideLookup = true;
            EXPECT_FALSE(cache.lookup("/home/me/velquin/" + std::to_string(path)).has_value());
            insideLookup = false;
            std::this_thread::yield();
        }
        EXPECT_EQ(noticesInsideLookup, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return notices == 48; }, 5000)) << notices;

        // More walks end before the cache goes, with no turn of the loop between: their answers
        // find nobody.
        for (int path = 48; path < 80; ++path)
            cache.lookup("/home/me/velquin/" + std::to_string(path));
        while (ended->load() < 80)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, 48);
}

TEST(PaneDisplayIdentityTest, DefaultGitTestSeesFoldersAndFiles)
{
    char pattern[] = "/tmp/velquin-identity-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path root(pattern);
    std::filesystem::create_directories(root / "repo" / ".git");
    std::filesystem::create_directories(root / "worktree" / "src");
    std::ofstream(root / "worktree" / ".git") << "gitdir: elsewhere\n";
    std::filesystem::create_directories(root / "plain");

    EXPECT_TRUE(PaneDisplayIdentity::folderHasGitEntry((root / "repo").string()));
    EXPECT_TRUE(PaneDisplayIdentity::folderHasGitEntry((root / "worktree").string()));
    EXPECT_FALSE(PaneDisplayIdentity::folderHasGitEntry((root / "plain").string()));
    NoticedCache noticed(PaneDisplayIdentity::folderHasGitEntry);
    EXPECT_EQ(noticed.resolved((root / "worktree" / "src").string()), (PathTitle{"worktree", false}));
    std::filesystem::remove_all(root);
}

TEST(PaneDisplayIdentityTest, ProjectTitleOfAPane)
{
    const std::set<std::string> repos{"/home/me/velquin", "/home/me/other"};
    const struct {
        const char *name;
        std::optional<std::string> cwd;
        std::optional<std::string> foregroundCwd;
        std::optional<std::string> workspaceLabel;
        bool resolveGitRoot;
        std::string expected;
    } cases[] = {
        {"foreground repository first", "/home/me/other/x", " /home/me/velquin/src/deep ", "Label", true, "velquin"},
        {"then the pane's folder", "/home/me/other/x", "/tmp/outside", "Label", true, "other"},
        {"outside any repository", "/tmp/a", "/tmp/b", "  Label ", true, "Label"},
        {"look-up off", "/home/me/velquin/src", std::nullopt, "Label", false, "Label"},
        {"worktree with look-up off", "/home/me/app/.worktrees/fix", std::nullopt, "Label", false, "app · fix"},
        {"folder names cwd first", "/tmp/a/", "/tmp/b", " ", false, "a"},
        {"then foreground folder", "  ", "/tmp/b", std::nullopt, false, "b"},
        {"workspace id last", std::nullopt, "\n", std::nullopt, true, "w3"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        FakeGitTree tree(repos);
        NoticedCache noticed(tree.test());
        auto info = pane();
        info.cwd = entry.cwd;
        info.foregroundCwd = entry.foregroundCwd;
        PaneDisplayIdentity::projectTitle(info, entry.workspaceLabel, entry.resolveGitRoot, noticed.cache);
        ASSERT_TRUE(noticed.settle());
        EXPECT_EQ(PaneDisplayIdentity::projectTitle(info, entry.workspaceLabel, entry.resolveGitRoot, noticed.cache),
                  entry.expected);
        if (!entry.resolveGitRoot) {
            EXPECT_TRUE(tree.takeAsked().empty());
        }
    }
}

TEST(PaneDisplayIdentityTest, SpaceTitle)
{
    const struct {
        std::optional<std::string> cwd;
        std::optional<std::string> foregroundCwd;
        std::optional<std::string> workspaceLabel;
        std::string expected;
    } cases[] = {
        {"/home/me/app", "/tmp/b", "  Space  ", "Space"},
        {"/home/me/app", "/tmp/b", " ", "app"},
        {" ", "/tmp/b//", std::nullopt, "b"},
        {"/", std::nullopt, std::nullopt, "/"},
        {std::nullopt, std::nullopt, std::nullopt, "w3"},
    };
    for (const auto &entry : cases) {
        auto info = pane();
        info.cwd = entry.cwd;
        info.foregroundCwd = entry.foregroundCwd;
        EXPECT_EQ(PaneDisplayIdentity::spaceTitle(info, entry.workspaceLabel), entry.expected) << entry.expected;
    }
}

TEST(PaneDisplayIdentityTest, TaskTitleTakesTheFirstUsableName)
{
    auto full = pane();
    full.title = "  Fix login  ";
    full.label = "label";
    full.cwd = "/home/me/app";
    full.foregroundCwd = "/tmp/fg";
    full.displayAgent = "Claude Code";
    full.agent = "claude";

    struct Case {
        const char *name;
        PaneInfo info;
        std::optional<std::string> workspaceLabel;
        std::string expected;
    };
    std::vector<Case> cases{{"title", full, "Space", "Fix login"}};
    auto info = full;
    info.title = " \n";
    cases.push_back({"label", info, "Space", "label"});
    info.label = std::nullopt;
    cases.push_back({"cwd folder", info, "Space", "app"});
    info.cwd = "  ";
    cases.push_back({"foreground folder", info, "Space", "fg"});
    info.foregroundCwd = std::nullopt;
    cases.push_back({"workspace label", info, " Space ", "Space"});
    cases.push_back({"display agent", info, "", "Claude Code"});
    info.displayAgent = "\t";
    cases.push_back({"agent", info, std::nullopt, "claude"});
    info.agent = " ";
    cases.push_back({"pane id", info, " ", "p7"});
    for (const auto &entry : cases)
        EXPECT_EQ(PaneDisplayIdentity::taskTitle(entry.info, entry.workspaceLabel), entry.expected) << entry.name;
}

TEST(PaneDisplayIdentityTest, ModelBadgeFromTheOpenCodeToken)
{
    using Tokens = std::map<std::string, std::string>;
    const struct {
        std::optional<Tokens> tokens;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {Tokens{}, std::nullopt},
        {Tokens{{"nh", "v1:x"}}, std::nullopt},
        {Tokens{{"opencode_model", "  \n"}}, std::nullopt},
        {Tokens{{"opencode_model", " anthropic/claude-sonnet \n"}}, "anthropic/claude-sonnet"},
    };
    for (const auto &entry : cases) {
        auto info = pane();
        info.tokens = entry.tokens;
        EXPECT_EQ(PaneDisplayIdentity::modelBadge(info), entry.expected);
    }
}

} // namespace
