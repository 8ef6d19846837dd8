#pragma once

#include "HerdrClient/Actions/RunningTerminalWindows.h"
#include "HerdrClient/Actions/TerminalWindowActivating.h"

#include <memory>
#include <string>

namespace velquin {

class X11Connection;

// Application windows as an EWMH window manager lists them (_NET_CLIENT_LIST, WM_CLASS,
// _NET_WM_PID, _NET_ACTIVE_WINDOW), and activation through the window manager. Without a
// reachable display the list is empty and activation fails; nothing throws.
class X11TerminalWindows final : public RunningTerminalWindows, public TerminalWindowActivating {
public:
    // An empty `displayName` means $DISPLAY. The connection opens on first use and again after the
    // server dropped it.
    explicit X11TerminalWindows(std::string displayName = {});
    ~X11TerminalWindows() override;
    X11TerminalWindows(const X11TerminalWindows &) = delete;
    X11TerminalWindows &operator=(const X11TerminalWindows &) = delete;

    std::vector<RunningTerminalWindow> runningWindows() override;
    std::optional<std::uint32_t> activeWindow() override;
    // Asks the window manager to activate the window (as a user action from a pager) and raises it.
    // False when the window does not exist or there is no display.
    bool activate(std::uint32_t windowID) override;

private:
    X11Connection *connection();

    std::string m_displayName;
    std::unique_ptr<X11Connection> m_connection;
};

} // namespace velquin
