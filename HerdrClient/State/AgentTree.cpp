#include "HerdrClient/State/AgentTree.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <algorithm>
#include <optional>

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

std::string AgentTree::root(const std::string &paneID) const
{
    if (m_parentOf.empty())
        return paneID;
    std::string current = paneID;
    std::vector<std::string> path;
    while (true) {
        const auto link = m_parentOf.find(current);
        if (link == m_parentOf.end())
            return current;
        const std::string &parent = link->second;
        if (!m_livePanes.contains(parent))
            return current; // a dead parent ends the climb below it
        const auto seen = std::find(path.begin(), path.end(), current);
        if (seen != path.end()) {
            // In a cycle: its smallest member is the root; the panes that led in are not members.
            return *std::min_element(seen, path.end());
        }
        path.push_back(current);
        current = parent;
    }
}

std::vector<std::string> AgentTree::roots() const
{
    std::vector<std::string> result;
    for (const std::string &paneID : m_livePanes) { // the set keeps ids ascending
        if (root(paneID) == paneID)
            result.push_back(paneID);
    }
    return result;
}

std::vector<std::string> AgentTree::children(const std::string &paneID) const
{
    std::vector<std::string> result;
    for (const std::string &candidate : m_livePanes) {
        if (candidate != paneID && root(candidate) == paneID)
            result.push_back(candidate);
    }
    return result;
}

} // namespace velquin
