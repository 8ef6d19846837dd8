#pragma once

#include "VelquinApp/UpdateFeed/AppVersion.h"
#include "VelquinApp/UpdateFeed/InstallOrigin.h"
#include "VelquinApp/UpdateFeed/UpdateManifest.h"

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

// What to tell a person about `manifest`'s release, by the way this copy was installed.
Guidance guidance(InstallOrigin origin, const UpdateManifest &manifest,
                  const std::optional<AppVersion> &currentVersion);

} // namespace UpdateAdvice

} // namespace velquin
