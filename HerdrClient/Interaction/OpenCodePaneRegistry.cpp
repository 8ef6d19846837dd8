/*
 * Rebuilds the pane id table whole from each new pane list and answers look-ups with copies, so a
 * later replace leaves a result already handed out untouched.
 */
#include "HerdrClient/Interaction/OpenCodePaneRegistry.h"

namespace velquin {

void OpenCodePaneRegistry::replace(const std::vector<PaneInfo> &panes, bool sessionIsLocal)
{
    std::map<std::string, OpenCodePaneDescriptor> table;
    if (sessionIsLocal) {
        for (const PaneInfo &pane : panes) {
            // The last record of an id decides even without a descriptor: p1 with one, then p1
            // without, leaves no p1.
            if (std::optional<OpenCodePaneDescriptor> descriptor = OpenCodePaneDescriptor::fromPane(pane))
                table.insert_or_assign(pane.paneID, std::move(*descriptor));
            else
                table.erase(pane.paneID);
        }
    }
    m_descriptors = std::move(table);
}

std::optional<OpenCodePaneDescriptor> OpenCodePaneRegistry::descriptor(const std::string &paneID) const
{
    const auto found = m_descriptors.find(paneID);
    if (found == m_descriptors.end())
        return std::nullopt;
    return found->second;
}

} // namespace velquin
