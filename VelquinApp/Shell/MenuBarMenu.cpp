/*
 * Builds the menu as plain data from its inputs, with no widget and no state, so equal inputs give
 * equal rows. The order of the pushes is the order on screen; the update block at the top exists
 * only while there is advice and brings its own closing separator.
 */
#include "VelquinApp/Shell/MenuBarMenu.h"

namespace velquin::MenuBarMenu {

namespace {

Row item(std::string title, Action action, bool enabled = true, std::string shortcut = {}, std::string toolTip = {})
{
    return Row{false, std::move(title), std::move(shortcut), enabled, action, std::move(toolTip)};
}

Row separator() { return Row{true, {}, {}, false, Action::none, {}}; }

} // namespace

std::vector<Row> rows(const Inputs &inputs)
{
    std::vector<Row> result;
    if (const std::optional<UpdateAdvice::Guidance> &advice = inputs.advice) {
        // The headline is a label, hence disabled and without an action.
        result.push_back(item(advice->headline, Action::none, false, {}, advice->accessibilityReminder));
        // The command is also the tooltip, so it can be read before it is copied.
        if (advice->command && advice->commandActionTitle)
            result.push_back(item(*advice->commandActionTitle, Action::copyUpgradeCommand, true, {}, *advice->command));
        result.push_back(item(advice->primaryLinkActionTitle, Action::openPrimaryUpdateLink));
        // When both links are equal, a second row would open the same page.
        if (advice->primaryLink != advice->releaseNotesURL)
            result.push_back(item(releaseNotesTitle, Action::openReleaseNotes));
        result.push_back(item(skipTitle, Action::skipUpdate));
        result.push_back(separator());
    }
    result.push_back(item(toggleVadozTitle, Action::toggleVadoz));
    result.push_back(separator());
    result.push_back(item(settingsTitle, Action::openSettings, inputs.settingsAvailable, "Ctrl+,"));
    result.push_back(item(setupTitle, Action::openSetup, inputs.setupAvailable));
    result.push_back(separator());
    // Disabled along with the next row, whose title says why.
    result.push_back(item(checkForUpdatesTitle, Action::checkForUpdates, false));
    result.push_back(item(updatesOffTitle, Action::none, false));
    result.push_back(separator());
    result.push_back(item(inputs.provenanceTitle, Action::none, false, {}, inputs.sourcePath.value_or(std::string())));
    result.push_back(separator());
    result.push_back(item(quitTitle, Action::quit, true, "Ctrl+Q"));
    return result;
}

std::string provenanceTitle(const std::optional<std::string> &version, const std::string &revision, bool dirty)
{
    std::string title;
    if (version)
        title = *version + " · ";
    // No version, no revision and a dirty tree give "Build development-dirty".
    title += "Build " + (revision.empty() ? std::string("development") : revision);
    if (dirty)
        title += "-dirty";
    return title;
}

} // namespace velquin::MenuBarMenu
