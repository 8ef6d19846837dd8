#pragma once

#include "HerdrClient/Protocol/PaneInfo.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Which pane works for which in one session at one moment: orchestrators are the roots, every
// pane below one is its worker. A plain value, rebuilt on every attention refresh.
//
// No invariant is enforced: links may name dead panes, a pane itself, or form cycles; root()
// copes with all of them. Ids compare in byte order (code point order for herdr's ids). Every live
// pane's root is found once, when the tree is built, in time linear in the panes whatever the links.
class AgentTree {
public:
    using ParentMap = std::map<std::string, std::string>;

    // The empty tree: no panes, no links.
    AgentTree() = default;
    // Links come from the harness registry (only when `useRegistry` is set; bytes that are
    // empty, not JSON or of another shape give none) and from each pane's "nh_parent" token,
    // which overrides the registry. Never fails.
    AgentTree(const std::vector<PaneInfo> &panes, std::string_view registry, bool useRegistry);

    // Worker pane id -> owner pane id.
    const ParentMap &parentOf() const { return m_parentOf; }
    // Worker pane id -> the tab label the registry records for it.
    const std::map<std::string, std::string> &tabLabelOf() const { return m_tabLabelOf; }
    // Every pane id the tree was built from.
    const std::set<std::string> &livePanes() const { return m_livePanes; }

    // The pane at the top of the pane's chain of live parents; a pane without a live parent is
    // its own root, and a cycle's root is its smallest member.
    std::string root(const std::string &paneID) const;
    // The live panes that are their own root, ascending.
    std::vector<std::string> roots() const;
    // Every other live pane whose root is `paneID` (workers at any depth), ascending; empty for a
    // pane that is not a root.
    std::vector<std::string> children(const std::string &paneID) const;

    // The roots follow from the three fields, so only those are compared.
    friend bool operator==(const AgentTree &lhs, const AgentTree &rhs)
    {
        return lhs.m_parentOf == rhs.m_parentOf && lhs.m_tabLabelOf == rhs.m_tabLabelOf &&
               lhs.m_livePanes == rhs.m_livePanes;
    }

private:
    void readRegistry(std::string_view registry);
    void findRoots();

    ParentMap m_parentOf;
    std::map<std::string, std::string> m_tabLabelOf;
    std::set<std::string> m_livePanes;
    // Live pane id -> its root.
    std::map<std::string, std::string> m_rootOf;
};

} // namespace velquin
