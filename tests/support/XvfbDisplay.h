#pragma once

#include <sys/types.h>

#include <string>

namespace velquin::test {

// A private Xvfb server for one test: `Xvfb -displayfd` picks a free display itself, so tests
// running side by side never clash. Xvfb runs no window manager; a test that needs one acts as it.
class XvfbDisplay {
public:
    // The Xvfb program found on PATH, or "" when it is not installed (tests then skip).
    static std::string executablePath();

    // `screen`: width x height x depth of its one screen. Throws std::runtime_error when Xvfb is
    // missing or reports no display in time.
    explicit XvfbDisplay(std::string screen = "640x480x24");
    // Ends the server and waits for it.
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // The display name to connect to, e.g. ":3".
    const std::string &name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

} // namespace velquin::test
