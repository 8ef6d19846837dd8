#include "HerdrClient/Interaction/PaneDisplayIdentity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

using namespace velquin;

namespace {

using Cache = PaneDisplayIdentity::GitRootCache;

// A git test over a fixed set of repository folders that records every folder it was asked about.
struct FakeGitTree {
    std::set<std::string> repositories;
    std::vector<std::string> asked;

    PaneDisplayIdentity::GitEntryTest test()
    {
        return [this](const std::string &folder) {
            asked.push_back(folder);
            return repositories.count(folder) != 0;
        };
    }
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
        Cache cache;
        EXPECT_EQ(PaneDisplayIdentity::projectTitle(entry.path, false, cache, tree.test()), entry.expected)
            << entry.path;
        EXPECT_TRUE(tree.asked.empty()) << entry.path;
        EXPECT_EQ(cache.count(), 0u) << entry.path;
    }
}

TEST(PaneDisplayIdentityTest, GitRootWalkFindsTheNearestRepositoryAndRemembersEveryAnswer)
{
    FakeGitTree tree;
    tree.repositories = {"/home/me/velquin", "/home/me/velquin/vendor/lib"};
    Cache cache;

    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/home/me/velquin/src/ui/..", true, cache, tree.test()), "velquin");
    EXPECT_EQ(tree.asked, (std::vector<std::string>{"/home/me/velquin/src", "/home/me/velquin"}));

    tree.asked.clear();
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/home/me/velquin/vendor/lib/x", true, cache, tree.test()), "lib");

    // A miss walks up to the folder below the root and is remembered as a miss.
    tree.asked.clear();
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/tmp/scratch", true, cache, tree.test()), std::nullopt);
    EXPECT_EQ(tree.asked, (std::vector<std::string>{"/tmp/scratch", "/tmp"}));
    EXPECT_EQ(cache.lookup("/tmp/scratch"), Cache::Entry{std::nullopt});

    // Remembered answers are not walked again, even after a repository appears.
    tree.asked.clear();
    tree.repositories.insert("/tmp/scratch");
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/tmp/scratch", true, cache, tree.test()), std::nullopt);
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/home/me/velquin/src/ui/..", true, cache, tree.test()), "velquin");
    EXPECT_TRUE(tree.asked.empty());

    // Cached by the path exactly as asked: another spelling walks again.
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/tmp/scratch/", true, cache, tree.test()), "scratch");
    EXPECT_EQ(cache.count(), 4u);

    // The root folder itself is never tested.
    tree.asked.clear();
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("/", true, cache, tree.test()), std::nullopt);
    EXPECT_TRUE(tree.asked.empty());
}

TEST(PaneDisplayIdentityTest, GitRootWalkIsBoundedAndRelativePathsAreNotWalked)
{
    std::string deep;
    for (std::size_t level = 0; level < PaneDisplayIdentity::maxGitRootWalk + 5; ++level)
        deep += "/d" + std::to_string(level);
    FakeGitTree tree;
    tree.repositories = {"/d0"};
    Cache cache;
    EXPECT_EQ(PaneDisplayIdentity::projectTitle(deep, true, cache, tree.test()), std::nullopt);
    EXPECT_EQ(tree.asked.size(), PaneDisplayIdentity::maxGitRootWalk);

    tree.asked.clear();
    EXPECT_EQ(PaneDisplayIdentity::projectTitle("d0/d1", true, cache, tree.test()), std::nullopt);
    EXPECT_TRUE(tree.asked.empty());
}

TEST(PaneDisplayIdentityTest, GitRootCacheEmptiesWhenItOverflows)
{
    FakeGitTree tree;
    Cache cache;
    for (std::size_t index = 0; index < Cache::capacity; ++index)
        PaneDisplayIdentity::projectTitle("/p" + std::to_string(index), true, cache, tree.test());
    EXPECT_EQ(cache.count(), 512u);
    PaneDisplayIdentity::projectTitle("/p512", true, cache, tree.test());
    EXPECT_EQ(cache.count(), 513u);
    PaneDisplayIdentity::projectTitle("/p513", true, cache, tree.test());
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_TRUE(cache.lookup("/p513").has_value());
    EXPECT_FALSE(cache.lookup("/p0").has_value());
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
    Cache cache;
    EXPECT_EQ(PaneDisplayIdentity::projectTitle((root / "worktree" / "src").string(), true, cache,
                                                PaneDisplayIdentity::folderHasGitEntry),
              "worktree");
    std::filesystem::remove_all(root);
}

TEST(PaneDisplayIdentityTest, ProjectTitleOfAPane)
{
    FakeGitTree repos;
    repos.repositories = {"/home/me/velquin", "/home/me/other"};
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
        FakeGitTree tree = repos;
        Cache cache;
        auto info = pane();
        info.cwd = entry.cwd;
        info.foregroundCwd = entry.foregroundCwd;
        EXPECT_EQ(
            PaneDisplayIdentity::projectTitle(info, entry.workspaceLabel, entry.resolveGitRoot, cache, tree.test()),
            entry.expected);
        if (!entry.resolveGitRoot) {
            EXPECT_TRUE(tree.asked.empty());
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
