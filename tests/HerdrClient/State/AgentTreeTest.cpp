#include "HerdrClient/State/AgentTree.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using IDs = std::vector<std::string>;
using Links = std::map<std::string, std::string>;

PaneInfo pane(const std::string &id, std::optional<std::string> parent = std::nullopt)
{
    PaneInfo info;
    info.paneID = id;
    info.terminalID = "term-" + id;
    info.workspaceID = "w";
    info.tabID = "t";
    info.agentStatus = AgentStatus::working;
    if (parent)
        info.tokens = std::map<std::string, std::string>{{"nh_parent", *parent}};
    return info;
}

std::string registryOf(const std::string &entries) { return R"({"version":1,"entries":[)" + entries + "]}"; }

TEST(AgentTreeTest, LinksComeFromTheRegistryAndTokens)
{
    const std::string aUnderB = registryOf(R"({"kind":"pane","child":"a","owner":"b","tabLabel":"db"})");
    const struct {
        const char *what;
        std::vector<PaneInfo> panes;
        std::string registry;
        bool useRegistry;
        Links parentOf;
        Links tabLabelOf;
    } cases[] = {
        {"registry not read when not asked", {pane("a"), pane("b")}, aUnderB, false, {}, {}},
        {"registry read", {pane("a"), pane("b")}, aUnderB, true, {{"a", "b"}}, {{"a", "db"}}},
        {"empty bytes", {pane("a"), pane("b")}, "", true, {}, {}},
        {"not JSON", {pane("a"), pane("b")}, "{\"entries\": [", true, {}, {}},
        {"not an object", {pane("a")}, "[1,2]", true, {}, {}},
        {"entries not an array", {pane("a")}, R"({"entries":{"kind":"pane"}})", true, {}, {}},
        {"other kinds ignored",
         {pane("a"), pane("b")},
         registryOf(R"({"kind":"Pane","child":"a","owner":"b"},{"kind":"worker","child":"a","owner":"b"},{},7,"x")"),
         true,
         {},
         {}},
        {"numeric owner drops the whole entry",
         {pane("a"), pane("b")},
         registryOf(R"({"kind":"pane","child":"a","owner":5,"tabLabel":"db"})"),
         true,
         {},
         {}},
        {"later entry wins and clears the label",
         {pane("a"), pane("b"), pane("c")},
         registryOf(R"({"kind":"pane","child":"a","owner":"b","tabLabel":"db"},)"
                    R"({"kind":"pane","child":"a","owner":"c","tabLabel":7})"),
         true,
         {{"a", "c"}},
         {}},
        {"token overrides the registry",
         {pane("a", "c"), pane("b"), pane("c")},
         aUnderB,
         true,
         {{"a", "c"}},
         {{"a", "db"}}},
        {"token taken whatever it names",
         {pane("a", ""), pane("b", "b"), pane("c", "gone")},
         "",
         false,
         {{"a", ""}, {"b", "b"}, {"c", "gone"}},
         {}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const AgentTree tree(testCase.panes, testCase.registry, testCase.useRegistry);
        EXPECT_EQ(tree.parentOf(), testCase.parentOf);
        EXPECT_EQ(tree.tabLabelOf(), testCase.tabLabelOf);
    }
    EXPECT_EQ(AgentTree({pane("a"), pane("b")}, "", true), AgentTree({pane("a"), pane("b")}, aUnderB, false));
}

TEST(AgentTreeTest, RootsClimbLiveParentsAndSettleCycles)
{
    const struct {
        const char *what;
        std::vector<PaneInfo> panes;
        std::map<std::string, std::string> rootOf;
        IDs roots;
        std::map<std::string, IDs> childrenOf;
    } cases[] = {
        {"no links", {pane("b"), pane("a")}, {{"a", "a"}, {"b", "b"}}, {"a", "b"}, {{"a", {}}, {"b", {}}}},
        {"dead parent", {pane("a", "B")}, {{"a", "a"}}, {"a"}, {{"a", {}}}},
        {"chain",
         {pane("a", "b"), pane("b", "c"), pane("c")},
         {{"a", "c"}, {"b", "c"}, {"c", "c"}},
         {"c"},
         {{"c", {"a", "b"}}, {"b", {}}, {"a", {}}}},
        {"chain cut by a dead link",
         {pane("a", "b"), pane("b", "gone")},
         {{"a", "b"}, {"b", "b"}},
         {"b"},
         {{"b", {"a"}}}},
        {"cycle with a tail",
         {pane("p1", "p2"), pane("p2", "p3"), pane("p3", "p2")},
         {{"p1", "p2"}, {"p2", "p2"}, {"p3", "p2"}},
         {"p2"},
         {{"p2", {"p1", "p3"}}, {"p3", {}}}},
        {"cycle root is its smallest member, not the entry",
         {pane("x", "p9"), pane("p9", "p5"), pane("p5", "p7"), pane("p7", "p9")},
         {{"x", "p5"}, {"p5", "p5"}, {"p7", "p5"}, {"p9", "p5"}},
         {"p5"},
         {{"p5", {"p7", "p9", "x"}}}},
        {"live self-loop", {pane("a", "a"), pane("b", "a")}, {{"a", "a"}, {"b", "a"}}, {"a"}, {{"a", {"b"}}}},
        {"order given does not matter",
         {pane("z"), pane("m", "z"), pane("b", "z"), pane("a")},
         {{"m", "z"}},
         {"a", "z"},
         {{"z", {"b", "m"}}}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const AgentTree tree(testCase.panes, "", false);
        for (const auto &[paneID, root] : testCase.rootOf)
            EXPECT_EQ(tree.root(paneID), root) << paneID;
        EXPECT_EQ(tree.roots(), testCase.roots);
        for (const auto &[paneID, children] : testCase.childrenOf)
            EXPECT_EQ(tree.children(paneID), children) << paneID;
    }
}

TEST(AgentTreeTest, EmptyTreeKnowsNothing)
{
    const AgentTree tree;
    EXPECT_TRUE(tree.livePanes().empty());
    EXPECT_TRUE(tree.roots().empty());
    EXPECT_EQ(tree.root("p"), "p");
    EXPECT_EQ(tree.children("p"), IDs{});
}

} // namespace
} // namespace velquin
