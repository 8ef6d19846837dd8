/*
 * Builds AgentTree values from small hand-made pane lists and registry text, then checks the links
 * recorded, the root each pane settles on and the flat list of panes under a root. Links arrive in
 * two ways: as an "nh_parent" token on a pane, or as a registry entry, which counts only when the
 * third constructor argument is true. The table tests pin single rules, while the four-pane test
 * compares the tree with a plainly written climb, so the two must change together if the rule for
 * roots changes.
 */
#include "HerdrClient/State/AgentTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {
namespace {

using IDs = std::vector<std::string>;
using Links = std::map<std::string, std::string>;

// Without a parent the tokens stay unset rather than becoming an empty map. An empty string is
// still a parent: pane("a", "") carries the token with an empty value, and one case below relies
// on that.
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

// Pastes `entries` between the brackets unchecked, so the caller supplies the commas and can pass
// malformed entries on purpose.
std::string registryOf(const std::string &entries) { return R"({"version":1,"entries":[)" + entries + "]}"; }

// Whole maps are compared, so a link or label too many fails just like a missing one. These are
// the raw links, before liveness plays a part: a token naming "gone" or the pane itself is still
// recorded.
TEST(AgentTreeTest, LinksComeFromTheRegistryAndTokens)
{
    const std::string aUnderB = registryOf(R"({"kind":"pane","child":"a","owner":"b","tabLabel":"db"})");
    // Parent and label are settled separately. With a token naming c over the registry's b, pane a
    // ends under c yet keeps the label "db". Two entries for one child do not merge: the second,
    // whose label is the number 7, replaces owner b with c and leaves no label. A bad owner is
    // treated more strictly than a bad label, since it discards the whole entry.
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
    // Equality depends on neither the registry bytes nor the flag: one tree read an empty
    // registry, the other was told not to read a full one, and both ended with no links.
    EXPECT_EQ(AgentTree({pane("a"), pane("b")}, "", true), AgentTree({pane("a"), pane("b")}, aUnderB, false));
}

TEST(AgentTreeTest, RootsClimbLiveParentsAndSettleCycles)
{
    // `children` lists descendants of any depth, flat and sorted, and only under the root: in the
    // chain, c holds {a, b} while b holds nothing, though a names it. In the case entered from x,
    // the loop is p9, p5, p7, so p5 is the root and x becomes its child beside the other two.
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
        // Only the panes a case names are looked up here and for the children below; the list of
        // roots is compared in full.
        for (const auto &[paneID, root] : testCase.rootOf)
            EXPECT_EQ(tree.root(paneID), root) << paneID;
        EXPECT_EQ(tree.roots(), testCase.roots);
        for (const auto &[paneID, children] : testCase.childrenOf)
            EXPECT_EQ(tree.children(paneID), children) << paneID;
    }
}

// The climb as written out for one pane: follow live parents, and in a cycle take its smallest member.
std::string climbedRoot(const Links &parentOf, const std::set<std::string> &live, const std::string &paneID)
{
    std::vector<std::string> path;
    std::string current = paneID;
    while (true) {
        const auto link = parentOf.find(current);
        // A missing link and a dead parent both end the climb at the current pane, which need not
        // be live itself: an "x" naming "gone" is its own root.
        if (link == parentOf.end() || !live.contains(link->second))
            return current;
        // The cycle runs from the repeated pane's first place in `path` to the end; what lies
        // before is the tail and must not compete for smallest. From x through p9, p5, p7 and back
        // to p9, the range is {p9, p5, p7} and the answer p5. This search has to precede the push,
        // or each pane would find itself.
        if (const auto seen = std::find(path.begin(), path.end(), current); seen != path.end())
            return *std::min_element(seen, path.end());
        path.push_back(current);
        current = link->second;
    }
}

// Every way four panes can link (to nothing, to a dead pane, or to any of the four, itself
// included): chains, cycles with and without tails, self-loops, several trees at once.
TEST(AgentTreeTest, RootsAgreeWithTheClimbForEveryLinkingOfFourPanes)
{
    // Unsorted on purpose, so a tree that kept the order given would fail against the ascending
    // lists expected below.
    const IDs ids = {"d", "b", "c", "a"};
    const std::vector<std::optional<std::string>> targets = {std::nullopt, "gone", "a", "b", "c", "d"};
    const std::set<std::string> live(ids.begin(), ids.end());
    // One base-6 digit per pane, each an index into `targets`; all zeros means that no pane has a
    // link.
    std::vector<std::size_t> choice(ids.size(), 0);
    int linkings = 0;
    while (true) {
        std::vector<PaneInfo> panes;
        for (std::size_t index = 0; index < ids.size(); ++index)
            panes.push_back(pane(ids[index], targets[choice[index]]));
        const AgentTree tree(panes, "", false);
        IDs roots;
        std::map<std::string, IDs> children;
        for (const std::string &paneID : live) { // ascending
            const std::string root = climbedRoot(tree.parentOf(), live, paneID);
            ASSERT_EQ(tree.root(paneID), root) << ::testing::PrintToString(tree.parentOf()) << " " << paneID;
            if (root == paneID)
                roots.push_back(paneID);
            else
                children[root].push_back(paneID);
        }
        ASSERT_EQ(tree.roots(), roots) << ::testing::PrintToString(tree.parentOf());
        // Indexing the map gives an empty list for a pane that is not a root, which is what the
        // tree must report for it.
        for (const std::string &paneID : live)
            ASSERT_EQ(tree.children(paneID), children[paneID]) << ::testing::PrintToString(tree.parentOf()) << paneID;
        // A pane that is not live climbs through its live parent.
        for (const std::string parent : {"a", "gone"}) {
            // "x" is in no pane list, so its link can come only from the registry, which is why it
            // is read here. Naming "a" it shares a's root; naming "gone" it stays its own.
            const AgentTree outside(panes, registryOf(R"({"kind":"pane","child":"x","owner":")" + parent + R"("})"),
                                    true);
            ASSERT_EQ(outside.root("x"), climbedRoot(outside.parentOf(), live, "x"));
        }
        ++linkings;
        std::size_t digit = 0;
        // Counts up with carry: {5, 5, 0, 0} wraps its first two digits and becomes {0, 0, 1, 0}.
        // After {5, 5, 5, 5} every digit wraps, `digit` reaches 4 and the outer loop ends.
        while (digit < choice.size() && ++choice[digit] == targets.size())
            choice[digit++] = 0;
        if (digit == choice.size())
            break;
    }
    EXPECT_EQ(linkings, 6 * 6 * 6 * 6);
}

// A long chain or one big cycle of "nh_parent" links: each pane's root is found once, not by a
// fresh climb per pane, so even tens of thousands of panes settle at once.
TEST(AgentTreeTest, LongChainsAndCyclesSettle)
{
    constexpr int count = 20'000;
    // Zero padding makes text order match number order, so p00000 is the smallest; unpadded, "p10"
    // would sort before "p2". Five digits bound the index: at 100,000 the unsigned subtraction
    // would wrap.
    const auto id = [](int index) {
        std::string text = std::to_string(index);
        return "p" + std::string(5 - text.size(), '0') + text;
    };
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "cycle" : "chain");
        // Pane k names pane k-1; in the cycle the first names the last.
        std::vector<PaneInfo> panes;
        for (int index = 0; index < count; ++index) {
            std::optional<std::string> parent;
            if (index > 0)
                parent = id(index - 1);
            else if (closed)
                parent = id(count - 1);
            panes.push_back(pane(id(index), parent));
        }
        const AgentTree tree(panes, "", false);
        // The chain's root is its first pane; the cycle's its smallest member, the same pane.
        EXPECT_EQ(tree.roots(), IDs{id(0)});
        EXPECT_EQ(tree.root(id(count - 1)), id(0));
        EXPECT_EQ(tree.root(id(count / 2)), id(0));
        EXPECT_EQ(tree.children(id(0)).size(), static_cast<std::size_t>(count - 1));
        // p00002 names p00001, yet p00001 has no children, because it is not a root.
        EXPECT_TRUE(tree.children(id(1)).empty());
    }
}

TEST(AgentTreeTest, EmptyTreeKnowsNothing)
{
    const AgentTree tree;
    EXPECT_TRUE(tree.livePanes().empty());
    EXPECT_TRUE(tree.roots().empty());
    // An unknown pane is its own root, so a caller gets a usable id back even from an empty tree.
    EXPECT_EQ(tree.root("p"), "p");
    EXPECT_EQ(tree.children("p"), IDs{});
}

} // namespace
} // namespace velquin
