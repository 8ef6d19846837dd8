/*
 * Composes the identity line of an agent card and shortens its folder path. cardSubtitle collects
 * the agent, tab title and orchestrator role from the session, then leaves the joining to
 * subtitle.
 */
#include "VelquinApp/ViewModel/CardContext.h"

#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/Lines.h"

#include <vector>

namespace velquin::CardContext {

std::string subtitle(std::string_view agent, const std::optional<std::string> &tabTitle, std::string_view paneID,
                     bool isOrchestrator)
{
    std::vector<std::string> pieces;
    pieces.push_back(std::string(agent) + (isOrchestrator ? " orchestrator" : ""));
    if (tabTitle && !tabTitle->empty()) {
        // A title that already starts with "tab" in any case is kept: "Tab 2" stays, while "Build"
        // becomes "tab Build".
        if (text::lowercased(*tabTitle).starts_with("tab"))
            pieces.push_back(*tabTitle);
        else
            pieces.push_back("tab " + *tabTitle);
    }
    pieces.push_back(isOrchestrator ? std::string(paneID) : std::string("started by hand"));
    return text::joined(pieces, " \u00B7 ");
}

std::string cardSubtitle(const InteractionAttentionDisplayModel &row, const SessionView *session)
{
    if (session == nullptr)
        return row.agentName;
    const PaneInfo *pane = session->pane(row.paneID());
    // The pane's own agent value is preferred; the row's display name is lowercased only as a
    // substitute.
    const std::string agent = pane != nullptr && pane->agent ? *pane->agent : text::lowercased(row.agentName);
    const std::size_t workers = session->attention ? session->attention->tree.children(row.paneID()).size() : 0;
    std::optional<std::string> tabTitle;
    if (pane != nullptr && session->tabs != nullptr) {
        if (const auto tab = session->tabs->find(pane->tabID); tab != session->tabs->end())
            tabTitle = tab->second.label;
    }
    // The comparison is case-sensitive, and an agent of another kind counts as an orchestrator
    // once it has a worker.
    const bool isOrchestrator = agent == "pi" || workers > 0;
    return subtitle(agent, tabTitle, row.paneID(), isOrchestrator);
}

std::optional<std::string> displayCwd(const PaneInfo &pane, std::string_view homeDirectory)
{
    const std::optional<std::string> &folder = pane.foregroundCwd ? pane.foregroundCwd : pane.cwd;
    if (!folder)
        return std::nullopt;
    // The match must end at a path boundary: with home "/home/u", "/home/u/src" becomes "~/src"
    // but "/home/user2" is untouched. An empty home is excluded because it is a prefix of
    // everything and would put "~" before any absolute path.
    if (!homeDirectory.empty() && folder->starts_with(homeDirectory) &&
        (folder->size() == homeDirectory.size() || (*folder)[homeDirectory.size()] == '/'))
        return "~" + folder->substr(homeDirectory.size());
    return folder;
}

} // namespace velquin::CardContext
