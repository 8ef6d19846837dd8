#include "VelquinApp/Expanded/OverviewLayout.h"

namespace velquin::OverviewLayout {

Elements elements(SessionRuntime::Connection connection, std::size_t itemCount, bool hasJumpNotice, bool hotkeyConflict,
                  bool hasUpdateNotice, bool hasDiscoveryProblem)
{
    Elements result;
    result.connectionProblem = connection == SessionRuntime::Connection::unavailable;
    result.jumpNotice = hasJumpNotice;
    const bool waiting = connection == SessionRuntime::Connection::connecting && itemCount == 0;
    // A placeholder that never resolves would hide why nothing is found.
    result.discoveryProblem = waiting && hasDiscoveryProblem;
    if (result.discoveryProblem)
        result.boardSlot = BoardSlot::nothing;
    else if (waiting)
        result.boardSlot = BoardSlot::loadingPlaceholder;
    else if (connection == SessionRuntime::Connection::unavailable)
        result.boardSlot = BoardSlot::nothing;
    else
        result.boardSlot = BoardSlot::board;
    result.emptyState = itemCount == 0 && connection == SessionRuntime::Connection::connected;
    result.shortcutWarning = hotkeyConflict;
    result.updateNotice = hasUpdateNotice;
    return result;
}

std::string connectionProblemText(const std::optional<std::string> &reason)
{
    if (!reason || reason->empty())
        return unreachableText;
    return *reason;
}

std::string staleDataLine(const std::optional<std::string> &endpoint)
{
    if (!endpoint || endpoint->empty())
        return "herdr · retrying";
    if (endpoint->rfind("ssh ", 0) == 0)
        return "Remote herdr · " + *endpoint + " · retrying";
    return "Local herdr · " + *endpoint + " · retrying";
}

} // namespace velquin::OverviewLayout
