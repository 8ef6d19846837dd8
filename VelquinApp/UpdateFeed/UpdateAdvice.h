#pragma once

#include <optional>
#include <string>

namespace velquin {

namespace UpdateAdvice {

// What the update banner and the menu show for an available release.
struct Guidance {
    std::string headline;
    std::string detail;
    // A shell command that upgrades the app, when the install origin has one.
    std::optional<std::string> command;
    std::optional<std::string> commandActionTitle;
    std::string primaryLink;
    std::string primaryLinkActionTitle;
    std::string releaseNotesURL;
    std::string accessibilityReminder;

    friend bool operator==(const Guidance &, const Guidance &) = default;
};

} // namespace UpdateAdvice

} // namespace velquin
