#pragma once

#include <string>
#include <vector>

namespace velquin {

// One terminal app the system knows how to bring forward. On X11 an app is recognised by the
// WM_CLASS of its windows (in place of a bundle identifier) and, failing that, by its class name
// equalling `appName`; it is started through its own command.
struct TerminalProfile {
    TerminalProfile(std::string id, std::string displayName, std::string appName,
                    std::vector<std::string> windowClasses,
                    std::vector<std::vector<std::string>> launchCommands = {});

    // Stable identifier; the profile's identity.
    std::string id;
    // Shown to the user and carried in every TerminalPresentation.
    std::string displayName;
    // Compared with a window's WM_CLASS class name.
    std::string appName;
    // WM_CLASS names (class, else instance) of the app's windows, in the order they are tried.
    std::vector<std::string> windowClasses;
    // Argument vectors that start the app, tried in order; empty when it cannot be started here.
    std::vector<std::vector<std::string>> launchCommands;

    friend bool operator==(const TerminalProfile &, const TerminalProfile &) = default;

    static const TerminalProfile &ghostty();
    static const TerminalProfile &terminal();
    static const TerminalProfile &iTerm2();
    static const TerminalProfile &kitty();
    static const TerminalProfile &wezTerm();
    static const TerminalProfile &alacritty();
    static const TerminalProfile &warp();

    // The seven above in this order: the list an automatic selection is given and the order in which
    // profiles are matched against a running window.
    static const std::vector<TerminalProfile> &supported();
};

} // namespace velquin
