/*
 * Maps the states of the screen-saver services and a few facts from the settings to the texts,
 * visibility and enabled flags the section draws. make() reads nothing but its argument and keeps
 * nothing, so the same facts give the same rows. The helpers above it each turn one state into its
 * wording.
 */
#include "VelquinApp/SettingsWindow/ScreenSaverSectionRows.h"

namespace velquin {

namespace {

using Install = ScreenSaverSectionState::Install;
using Automation = ScreenSaverSectionState::Automation;
using Registration = ScreenSaverSectionState::Registration;

std::string installTextOf(Install state)
{
    switch (state) {
    case Install::sourceUnavailable: return "Build required";
    case Install::notInstalled: return "Not installed";
    case Install::installed: return "Installed";
    case Install::updateAvailable: return "Update available";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can warn when a new state lacks a text.
    return {};
}

std::string installTitleOf(Install state)
{
    switch (state) {
    case Install::sourceUnavailable:
    case Install::notInstalled: return "Install…";
    case Install::installed: return "Reinstall…";
    case Install::updateAvailable: return "Update…";
    }
    return {};
}

std::string automationTextOf(Automation state)
{
    switch (state) {
    case Automation::unknown: return "Not checked";
    case Automation::authorized: return "Allowed";
    case Automation::denied: return "Permission needed";
    case Automation::unavailable: return "Unavailable";
    }
    return {};
}

std::string registrationTextOf(Registration state)
{
    switch (state) {
    case Registration::unavailable: return "Unavailable";
    case Registration::notConfigured: return "Not configured";
    case Registration::ready: return "Ready";
    case Registration::conflict: return "Shortcut conflict";
    }
    return {};
}

} // namespace

ScreenSaverSectionRows ScreenSaverSectionRows::make(const Facts &facts)
{
    const ScreenSaverSectionState &state = facts.state;
    ScreenSaverSectionRows rows;
    rows.installText = installTextOf(state.install);
    rows.showsWallpaperCaption = facts.style == ScreenSaveStyleID::currentWallpaper;
    rows.automationText = automationTextOf(state.automation);
    // Unknown, denied and unavailable all leave the button enabled; only a permission already
    // given disables it.
    rows.enableEnabled = state.automation != Automation::authorized;
    rows.showsOpenAutomationSettings = state.automation == Automation::denied;
    rows.registrationText = registrationTextOf(state.registration);
    // The registration's sentence shows only for the states that have one to tell.
    if (state.registration == Registration::unavailable || state.registration == Registration::conflict)
        rows.registrationMessage = state.registrationMessage;
    rows.shortcutFeedback = facts.shortcutFeedback;
    rows.automationMessage = state.automationMessage;
    rows.installMessage = state.installMessage;
    rows.testEnabled = facts.hasShortcut;
    rows.installTitle = installTitleOf(state.install);
    rows.installEnabled = state.install != Install::sourceUnavailable;
    // An installed copy that has an update waiting can still be reloaded. With updateAvailable
    // both "Update…" and the reload button are enabled; with notInstalled only "Install…" is.
    rows.reloadEnabled = state.install == Install::installed || state.install == Install::updateAvailable;
    return rows;
}

} // namespace velquin
