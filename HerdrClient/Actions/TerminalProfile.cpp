#include "HerdrClient/Actions/TerminalProfile.h"

#include <utility>

namespace velquin {

TerminalProfile::TerminalProfile(std::string id, std::string displayName, std::string appName,
                                 std::vector<std::string> windowClasses,
                                 std::vector<std::vector<std::string>> launchCommands)
    : id(std::move(id)), displayName(std::move(displayName)), appName(std::move(appName)),
      windowClasses(std::move(windowClasses)), launchCommands(std::move(launchCommands))
{
}

// Terminal, iTerm2 and Warp have no X11 identity or command here: they stay selectable so a
// setting made elsewhere keeps its meaning, and simply never run.

const TerminalProfile &TerminalProfile::ghostty()
{
    static const TerminalProfile profile{"ghostty", "Ghostty", "Ghostty", {"com.mitchellh.ghostty"}, {{"ghostty"}}};
    return profile;
}

const TerminalProfile &TerminalProfile::terminal()
{
    static const TerminalProfile profile{"terminal", "Terminal", "Terminal", {}, {}};
    return profile;
}

const TerminalProfile &TerminalProfile::iTerm2()
{
    // The app's own name is "iTerm", not "iTerm2".
    static const TerminalProfile profile{"iterm2", "iTerm2", "iTerm", {}, {}};
    return profile;
}

const TerminalProfile &TerminalProfile::kitty()
{
    static const TerminalProfile profile{"kitty", "kitty", "kitty", {"kitty"}, {{"kitty"}}};
    return profile;
}

const TerminalProfile &TerminalProfile::wezTerm()
{
    static const TerminalProfile profile{"wezterm", "WezTerm", "WezTerm", {"org.wezfurlong.wezterm"}, {{"wezterm"}}};
    return profile;
}

const TerminalProfile &TerminalProfile::alacritty()
{
    // Older releases name the instance in lower case.
    static const TerminalProfile profile{
        "alacritty", "Alacritty", "Alacritty", {"Alacritty", "alacritty"}, {{"alacritty"}}};
    return profile;
}

const TerminalProfile &TerminalProfile::warp()
{
    static const TerminalProfile profile{"warp", "Warp", "Warp", {}, {}};
    return profile;
}

const std::vector<TerminalProfile> &TerminalProfile::supported()
{
    static const std::vector<TerminalProfile> profiles{ghostty(), terminal(), iTerm2(), kitty(),
                                                       wezTerm(), alacritty(), warp()};
    return profiles;
}

} // namespace velquin
