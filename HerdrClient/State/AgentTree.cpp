#include "HerdrClient/State/AgentTree.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace velquin {

AgentTree::AgentTree(const std::vector<PaneInfo> &panes, std::string_view registry, bool useRegistry)
{
    for (const PaneInfo &pane : panes)
        m_livePanes.insert(pane.paneID);
    // No registry file is the usual case: no parse, and no exception for it on every round.
    if (useRegistry && !registry.empty())
        readRegistry(registry);
    // The token names the parent directly and overrides the registry, whatever it names.
    for (const PaneInfo &pane : panes) {
        if (!pane.tokens)
            continue;
        if (const auto parent = pane.tokens->find("nh_parent"); parent != pane.tokens->end())
            m_parentOf.insert_or_assign(pane.paneID, parent->second);
    }
    findRoots();
}

void AgentTree::readRegistry(std::string_view registry)
{
    // Walked by hand so that extra keys, other entry kinds and odd types cost only their entry.
    std::optional<JSONValue> document;
    try {
        document = JSONValue::parse(registry);
    } catch (const JSONError &) {
        return;
    }
    const JSONValue *entries = document->member("entries");
    const JSONValue::Array *list = entries ? entries->arrayValue() : nullptr;
    if (list == nullptr)
        return;
    for (const JSONValue &entry : *list) {
        const JSONValue::Object *object = entry.objectValue();
        if (object == nullptr || object->empty())
            continue;
        const JSONValue *kind = entry.member("kind");
        if (kind == nullptr || kind->stringValue() == nullptr || *kind->stringValue() != "pane")
            continue;
        const JSONValue *child = entry.member("child");
        const JSONValue *owner = entry.member("owner");
        if (child == nullptr || child->stringValue() == nullptr || owner == nullptr || owner->stringValue() == nullptr)
            continue;
        const std::string &childID = *child->stringValue();
        m_parentOf.insert_or_assign(childID, *owner->stringValue());
        // A later entry without a label clears the label of an earlier one.
        const JSONValue *tabLabel = entry.member("tabLabel");
        if (tabLabel != nullptr && tabLabel->stringValue() != nullptr)
            m_tabLabelOf.insert_or_assign(childID, *tabLabel->stringValue());
        else
            m_tabLabelOf.erase(childID);
    }
}

void AgentTree::findRoots()
{
    // Live panes by position in id order, so the smallest member of a cycle is the smallest position.
    std::vector<const std::string *> ids;
    ids.reserve(m_livePanes.size());
    for (const std::string &paneID : m_livePanes)
        ids.push_back(&paneID);
    const auto positionOf = [&](const std::string &paneID) -> std::ptrdiff_t {
        const auto found =
            std::lower_bound(ids.begin(), ids.end(), paneID,
                             [](const std::string *id, const std::string &wanted) { return *id < wanted; });
        return found != ids.end() && **found == paneID ? found - ids.begin() : -1;
    };
    constexpr std::ptrdiff_t none = -1;
    // The live parent of each pane; none where the climb stops (no link, or a dead parent).
    std::vector<std::ptrdiff_t> parent(ids.size(), none);
    for (std::size_t index = 0; index < ids.size(); ++index) {
        if (const auto link = m_parentOf.find(*ids[index]); link != m_parentOf.end())
            parent[index] = positionOf(link->second);
    }

    // Each climb stops at a pane whose root is known, at the end of the chain, or where it meets
    // itself; every pane it passed then has the same root. So each link is followed once.
    std::vector<std::ptrdiff_t> rootOf(ids.size(), none);
    std::vector<std::ptrdiff_t> placeOnClimb(ids.size(), none);
    std::vector<std::ptrdiff_t> climb;
    for (std::size_t start = 0; start < ids.size(); ++start) {
        if (rootOf[start] != none)
            continue;
        climb.clear();
        std::ptrdiff_t current = static_cast<std::ptrdiff_t>(start);
        std::ptrdiff_t root = none;
        while (true) {
            if (rootOf[current] != none) {
                root = rootOf[current];
                break;
            }
            if (placeOnClimb[current] != none) {
                // In a cycle: its smallest member is the root; the panes that led in are not members.
                root = *std::min_element(climb.begin() + placeOnClimb[current], climb.end());
                break;
            }
            placeOnClimb[current] = static_cast<std::ptrdiff_t>(climb.size());
            climb.push_back(current);
            if (parent[current] == none) {
                root = current;
                break;
            }
            current = parent[current];
        }
        for (const std::ptrdiff_t passed : climb)
            rootOf[passed] = root;
    }

    for (std::size_t index = 0; index < ids.size(); ++index)
        m_rootOf.emplace_hint(m_rootOf.end(), *ids[index], *ids[rootOf[index]]);
}

std::string AgentTree::root(const std::string &paneID) const
{
    if (const auto found = m_rootOf.find(paneID); found != m_rootOf.end())
        return found->second;
    // A pane that is not live is never passed again on its own climb: its root is its live parent's.
    const auto link = m_parentOf.find(paneID);
    if (link == m_parentOf.end())
        return paneID;
    if (const auto parentRoot = m_rootOf.find(link->second); parentRoot != m_rootOf.end())
        return parentRoot->second;
    return paneID; // a dead parent ends the climb below it
}

std::vector<std::string> AgentTree::roots() const
{
    std::vector<std::string> result;
    for (const auto &[paneID, root] : m_rootOf) { // the map keeps ids ascending
        if (root == paneID)
            result.push_back(paneID);
    }
    return result;
}

std::vector<std::string> AgentTree::children(const std::string &paneID) const
{
    std::vector<std::string> result;
    for (const auto &[candidate, root] : m_rootOf) {
        if (candidate != paneID && root == paneID)
            result.push_back(candidate);
    }
    return result;
}

} // namespace velquin
