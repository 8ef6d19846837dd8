#pragma once

#include "HerdrClient/Interaction/OpenCodePaneDescriptor.h"
#include "HerdrClient/Protocol/PaneInfo.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// The OpenCode servers announced by the panes of one herdr session, one descriptor per pane id.
// Shared (std::shared_ptr) by the session runtime and the native provider, responder and routers.
// Lives on the main thread: every call runs whole between two suspension points, so a reader
// sees either the old table or the new one.
class OpenCodePaneRegistry {
public:
    OpenCodePaneRegistry() = default;

    // Replaces the whole table with the descriptors of `panes`. An endpoint announced by a pane
    // of a remote session names the remote host, not this one, so a session that is not local
    // leaves the table empty and its OpenCode panes are answered through their screens. When one
    // list names a pane id twice, the later pane wins.
    void replace(const std::vector<PaneInfo> &panes, bool sessionIsLocal);

    std::optional<OpenCodePaneDescriptor> descriptor(const std::string &paneID) const;

private:
    std::map<std::string, OpenCodePaneDescriptor> m_descriptors;
};

} // namespace velquin
