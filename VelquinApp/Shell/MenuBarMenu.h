#pragma once

#include "VelquinApp/UpdateFeed/UpdateAdvice.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// The rows of the tray menu, worked out afresh each time it opens; the widget only draws them.
namespace MenuBarMenu {

enum class Action {
    none,
    copyUpgradeCommand,
    openPrimaryUpdateLink,
    openReleaseNotes,
    skipUpdate,
    toggleVadoz,
    openSettings,
    openSetup,
    checkForUpdates,
    quit,
};

struct Row {
    bool isSeparator = false;
    std::string title;
    // A QKeySequence text ("Ctrl+,"), or empty.
    std::string shortcut;
    bool enabled = false;
    Action action = Action::none;
    std::string toolTip;

    friend bool operator==(const Row &, const Row &) = default;
};

// What the menu is built from.
struct Inputs {
    // Present while an update is available.
    std::optional<UpdateAdvice::Guidance> advice;
    std::string provenanceTitle;
    std::optional<std::string> sourcePath;
    // Whether the settings window and the setup window exist in this build.
    bool settingsAvailable = false;
    bool setupAvailable = false;
};

std::vector<Row> rows(const Inputs &inputs);

// "1.5.0 · Build 4f2a9c1-dirty"; the version prefix only when there is a version, "development"
// when the build knows no revision.
std::string provenanceTitle(const std::optional<std::string> &version, const std::string &revision, bool dirty);

constexpr const char *toggleVadozTitle = "Show / Hide Vadoz";
constexpr const char *settingsTitle = "Settings…";
constexpr const char *setupTitle = "Setup & permissions…";
constexpr const char *checkForUpdatesTitle = "Check for Updates…";
constexpr const char *updatesOffTitle = "Update checks are not available in this build.";
constexpr const char *releaseNotesTitle = "Release Notes…";
constexpr const char *skipTitle = "Skip This Version";
constexpr const char *quitTitle = "Quit Velquin";

} // namespace MenuBarMenu

} // namespace velquin
