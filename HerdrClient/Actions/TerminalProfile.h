#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One terminal app the system knows how to bring forward. On X11 an app is recognised by the
// WM_CLASS of its windows (in place of a bundle identifier) and, failing that, by its class name
// equalling `appName`; it is started through its own command.
struct TerminalProfile {
    TerminalProfile(std::string id, std::string displayName, std::string appName,
                    std::vector<std::string> windowClasses, std::vector<std::vector<std::string>> launchCommands = {});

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

    // Where a path finally leads, every symbolic link followed; nothing when it leads nowhere.
    using PathResolving = std::function<std::optional<std::string>(const std::string &path)>;
    // The desktop's default terminal as Debian's alternatives system names it.
    static constexpr const char *defaultTerminalLink = "/usr/bin/x-terminal-emulator";

    // The "terminal" profile for the program `resolve` finds behind defaultTerminalLink: a known
    // terminal's name and window classes, an unknown one's file name; started through that program.
    // Without the link, a profile that matches no window and starts nothing.
    static TerminalProfile systemTerminal(const PathResolving &resolve);

    static const TerminalProfile &ghostty();
    // The desktop's default terminal (systemTerminal of this machine's file system).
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
