#include "VelquinApp/Expanded/OverviewLayout.h"

namespace velquin::OverviewLayout {

Elements elements(SessionRuntime::Connection connection, std::size_t itemCount, bool hasJumpNotice, bool hotkeyConflict,
                  bool hasUpdateNotice)
{
    Elements result;
    result.connectionProblem = connection == SessionRuntime::Connection::unavailable;
    result.jumpNotice = hasJumpNotice;
    if (connection == SessionRuntime::Connection::connecting && itemCount == 0)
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

std::string staleDataLine(const std::optional<std::string> &endpoint)
{
    if (!endpoint || endpoint->empty())
        return "herdr · retrying";
    if (endpoint->rfind("ssh ", 0) == 0)
        return "Remote herdr · " + *endpoint + " · retrying";
    return "Local herdr · " + *endpoint + " · retrying";
}

} // namespace velquin::OverviewLayout
