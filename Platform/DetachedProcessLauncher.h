#pragma once

#include "HerdrClient/Actions/TerminalCommandLaunching.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// Starts a program that outlives us: in a new session, standard streams on /dev/null, no
// descriptor of ours inherited, signal handling reset. The program is a grandchild that is never
// waited for, so it leaves no zombie; `launch` returns once it knows whether exec succeeded.
// The program is told the display explicitly: a terminal must open on the display our windows are
// on, whatever our own environment says.
class DetachedProcessLauncher final : public TerminalCommandLaunching {
public:
    // `displayName`: the X display the app is on (the name its xcb connection was opened with);
    // empty means $DISPLAY at launch time. Without either the environment is passed unchanged.
    explicit DetachedProcessLauncher(std::string displayName = {});

    std::optional<std::int64_t> launch(const std::vector<std::string> &command) override;

    // `name` as written when it holds a "/", else the first executable "<folder>/<name>" of the
    // folders where programs are looked for (PATH first, then the usual install folders).
    static std::optional<std::string> resolveExecutable(const std::string &name);

private:
    std::string m_displayName;
};

} // namespace velquin
