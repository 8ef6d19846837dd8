#pragma once

#include "support/TemporaryFolder.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace velquin::test {

// openbox managing a test's private display, started with an rc.xml of the test's own, plus the
// programs a test starts on that display. Everything is ended when the session goes.
class OpenboxSession {
public:
    // The program found where programs are looked for, or "" when it is not installed.
    static std::string programPath(const std::string &name);

    // `applicationRules`: <application> elements for rc.xml's <applications> (openbox counts
    // desktops from 1 there). Throws std::runtime_error when openbox is missing or does not take
    // over the display in time.
    OpenboxSession(std::string display, int desktops, const std::string &applicationRules = {});
    ~OpenboxSession();
    OpenboxSession(const OpenboxSession &) = delete;
    OpenboxSession &operator=(const OpenboxSession &) = delete;

    // Starts `command` (its first element a program path) on the display; throws when it cannot.
    pid_t start(const std::vector<std::string> &command);

private:
    std::string m_display;
    TemporaryFolder m_folder{"velquin-openbox"};
    std::vector<pid_t> m_children;
};

} // namespace velquin::test
