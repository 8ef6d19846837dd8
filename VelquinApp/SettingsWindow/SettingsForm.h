#pragma once

#include "Platform/Desktop/AgentNotificationAuthorization.h"
#include "VelquinApp/Settings/CompactIndicatorMode.h"
#include "VelquinApp/Settings/DisplayPlacement.h"
#include "VelquinApp/Settings/HotkeyModifier.h"
#include "VelquinApp/Settings/PreferredTerminal.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// What the settings form shows, worked out from the preferences and the services it reads. The
// widgets only draw this; nothing here touches Qt or the store.
namespace SettingsForm {

// What decides which rows exist and what they say.
struct Facts {
    bool notificationsEnabled = true;
    bool respectDND = true;
    // Whether the app made a notification controller at start-up, and what it reports.
    bool hasNotificationController = false;
    AgentNotificationAuthorization authorization = AgentNotificationAuthorization::unknown;
    // The desktop has a notification settings program to open.
    bool canOpenNotificationSettings = false;
    bool supportsTimeSensitive = false;
    std::string notificationSummary;
    DisplayPlacement displayPlacement = DisplayPlacement::vadozDisplay;
    bool agentGlobalHotkeysEnabled = true;
    std::optional<std::string> shortcutFeedback;
    bool screenSaverExtraEnabled = false;
    PreferredTerminal preferredTerminal = PreferredTerminal::automatic;
    std::optional<std::string> launchAtLoginProblem;
    std::optional<std::string> currentVersion;
    bool updateChecksAvailable = false;

    friend bool operator==(const Facts &, const Facts &) = default;
};

struct State {
    // The objectNames of the form's sections, top to bottom.
    std::vector<std::string> sections;
    // The permission row and, under it, the button to the desktop's notification settings.
    bool showsPermissionGroup = false;
    std::string permissionSummary;
    bool showsOpenNotificationSettings = false;
    // In place of the button where the desktop has no program to open: where the setting lives.
    std::optional<std::string> notificationSettingsPlace;
    bool showsDNDNote = false;
    std::string displayCaption;
    bool showsModifierPicker = false;
    std::optional<std::string> feedback;
    bool showsCustomTerminalFields = false;
    // The terminal picker's options, in the enumeration's order.
    std::vector<PreferredTerminal> terminalOptions;
    std::optional<std::string> launchAtLoginProblem;
    std::string versionText;
    bool updateSwitchEnabled = false;
    std::optional<std::string> updateCaption;

    friend bool operator==(const State &, const State &) = default;
};

State state(const Facts &facts);

std::string_view label(CompactIndicatorMode mode);
std::string_view label(DisplayPlacement placement);
std::string_view label(HotkeyModifier modifier);
std::string_view label(PreferredTerminal terminal);
std::string_view caption(DisplayPlacement placement);

// Section objectNames; the three slots stand where the sessions, herdr and screen-saver sections go.
inline constexpr const char *sessionsSlot = "sessionsSectionSlot";
inline constexpr const char *herdrDiagnosticsSlot = "herdrDiagnosticsSectionSlot";
inline constexpr const char *behaviorSection = "behaviorSection";
inline constexpr const char *displayKeyboardSection = "displayKeyboardSection";
inline constexpr const char *extrasSection = "extrasSection";
inline constexpr const char *screenSaverSlot = "screenSaverSectionSlot";
inline constexpr const char *jumpSection = "jumpSection";
inline constexpr const char *startupSection = "startupSection";
inline constexpr const char *updatesSection = "updatesSection";

inline constexpr const char *dndNote =
    "Velquin cannot show banners through Do Not Disturb; its own sounds still follow this setting.";
inline constexpr const char *compactIndicatorCaption =
    "Reveal on hover keeps a minimal status line visible until you point at it.";
inline constexpr const char *notificationPreviewCaption =
    "Notifications include the same one-line prompt or completion summary shown in the vadoz. Your desktop "
    "decides what shows on the lock screen.";
inline constexpr const char *modifierCaption =
    "The modifier changes only shortcuts you haven't customized. Global shortcuts are held while a card "
    "waits; agent navigation and new-task shortcuts work only in this app.";
inline constexpr const char *extrasCaption =
    "Off by default. Its shortcut starts your desktop's screen saver through xdg-screensaver.";
inline constexpr const char *jumpCaption = "Auto-detect uses a running terminal only when the choice is unambiguous.";
inline constexpr const char *startupCaption =
    "Everything Velquin can be allowed to do is listed in Setup & permissions, in the tray menu.";
inline constexpr const char *developmentBuild = "development build";
inline constexpr const char *updatesUnavailable = "Update checks are not available in this build.";

} // namespace SettingsForm

} // namespace velquin
