#include "HerdrClient/Actions/TerminalProfile.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

namespace velquin {

TerminalProfile::TerminalProfile(std::string id, std::string displayName, std::string appName,
                                 std::vector<std::string> windowClasses,
                                 std::vector<std::vector<std::string>> launchCommands)
    : id(std::move(id)), displayName(std::move(displayName)), appName(std::move(appName)),
      windowClasses(std::move(windowClasses)), launchCommands(std::move(launchCommands))
{
}

// iTerm2 and Warp have no X11 identity or command here: they stay selectable so a setting made
// elsewhere keeps its meaning, and simply never run.

namespace {

struct KnownTerminal {
    std::string_view program; // file name behind the link, without a Debian ".wrapper" suffix
    std::string_view displayName;
    std::vector<std::string> windowClasses; // the class name first: it also serves as the app name
};

const std::vector<KnownTerminal> &knownTerminals()
{
    // The xterm family differs only in the class it asks for (uxterm: UXTerm); its instance
    // name is always "xterm".
    static const std::vector<KnownTerminal> terminals{
        {"gnome-terminal", "GNOME Terminal", {"Gnome-terminal", "gnome-terminal-server"}},
        {"konsole", "Konsole", {"konsole"}},
        {"xterm", "XTerm", {"XTerm", "UXTerm", "KOI8RXTerm", "xterm"}},
        {"uxterm", "XTerm", {"XTerm", "UXTerm", "KOI8RXTerm", "xterm"}},
        {"lxterm", "XTerm", {"XTerm", "UXTerm", "KOI8RXTerm", "xterm"}},
        {"koi8rxterm", "XTerm", {"XTerm", "UXTerm", "KOI8RXTerm", "xterm"}},
        {"xfce4-terminal", "Xfce Terminal", {"Xfce4-terminal", "xfce4-terminal"}},
        {"mate-terminal", "MATE Terminal", {"Mate-terminal", "mate-terminal"}},
        {"lxterminal", "LXTerminal", {"Lxterminal", "lxterminal"}},
        {"qterminal", "QTerminal", {"qterminal"}},
        {"terminator", "Terminator", {"Terminator", "terminator"}},
        {"tilix", "Tilix", {"Tilix", "tilix"}},
        {"terminology", "Terminology", {"terminology"}},
        {"urxvt", "rxvt-unicode", {"URxvt", "urxvt"}},
        {"rxvt-unicode", "rxvt-unicode", {"URxvt", "urxvt"}},
        {"kitty", "kitty", {"kitty"}},
        {"alacritty", "Alacritty", {"Alacritty", "alacritty"}},
        {"wezterm", "WezTerm", {"org.wezfurlong.wezterm"}},
        {"ghostty", "Ghostty", {"com.mitchellh.ghostty"}},
    };
    return terminals;
}

std::optional<std::string> realPath(const std::string &path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

} // namespace

TerminalProfile TerminalProfile::systemTerminal(const PathResolving &resolve)
{
    const std::optional<std::string> target = resolve(defaultTerminalLink);
    if (!target || target->empty() || target->back() == '/')
        return {"terminal", "Terminal", "Terminal", {}, {}};
    std::string program = target->substr(target->rfind('/') + 1);
    constexpr std::string_view wrapper = ".wrapper";
    if (program.size() > wrapper.size() && program.ends_with(wrapper))
        program.resize(program.size() - wrapper.size());

    // The program the link leads to starts it, so a wrapper keeps doing its job.
    std::vector<std::vector<std::string>> commands{{*target}};
    for (const KnownTerminal &known : knownTerminals()) {
        if (known.program == program)
            return {"terminal", std::string(known.displayName), known.windowClasses.front(), known.windowClasses,
                    std::move(commands)};
    }
    return {"terminal", "Terminal", program, {program}, std::move(commands)};
}

const TerminalProfile &TerminalProfile::ghostty()
{
    static const TerminalProfile profile{"ghostty", "Ghostty", "Ghostty", {"com.mitchellh.ghostty"}, {{"ghostty"}}};
    return profile;
}

const TerminalProfile &TerminalProfile::terminal()
{
    static const TerminalProfile profile = systemTerminal(&realPath);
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
    static const std::vector<TerminalProfile> profiles{ghostty(), terminal(),  iTerm2(), kitty(),
                                                       wezTerm(), alacritty(), warp()};
    return profiles;
}

} // namespace velquin
