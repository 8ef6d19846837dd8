#pragma once

#include <string>
#include <vector>

namespace velquin::tmuxherdr {

// This program started under the name `herdr`: the pane report commands of herdr's command-line
// tool, sent to the server at HERDR_SOCKET_PATH.
//   herdr pane report-agent <pane> --source S --agent A --state idle|working|blocked|done
//   herdr pane report-metadata <pane> --source S [--token k=v]... [--clear-token k]...
//   herdr pane release-agent <pane> --source S --agent A
//   herdr session list [--json]   (the one session at HERDR_SOCKET_PATH, as herdr lists it)
// Returns the exit status: 0 when the server took the report, 1 with a message on standard
// error otherwise, 2 for a command line it does not know.
int runReportCommand(const std::vector<std::string> &arguments);

} // namespace velquin::tmuxherdr
