#pragma once

#include "HerdrClient/Sessions/HerdrIntegrationReport.h"
#include "HerdrClient/Sessions/HerdrPingInfo.h"
#include "Platform/Desktop/AgentNotificationAuthorization.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingSessions.h"
#include "VelquinApp/Onboarding/PiExtensionInstalling.h"
#include "VelquinApp/Onboarding/SetupLoginItem.h"
#include "VelquinApp/Settings/AgentHotKeyChord.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

class OnboardingModel;

// Everything the "Setup & permissions" page shows, read from the onboarding model and the
// preferences at one moment. Paths are already shortened ("~" for the home folder) and the time
// herdr went missing is already a time of day in the user's locale.
struct PermissionsPageFacts {
    // Every connected session in registry order; the page counts only the local ones.
    std::vector<OnboardingSessionFacts> sessions;
    std::vector<std::string> ignoredSessionNames;
    std::optional<HerdrPingInfo> pagePing;
    std::optional<std::string> herdrLostAt;
    std::string herdrSocketPath;
    PiExtensionInstalling::Status extensionStatus;
    // The file an install would write; empty without an installer.
    std::string extensionTarget;
    std::vector<HerdrIntegrationReport> integrations;
    AgentNotificationAuthorization notification = AgentNotificationAuthorization::unknown;
    // No notification service answered on the session bus.
    bool notificationServiceMissing = false;
    // The desktop has a notification settings program to open.
    bool canOpenNotificationSettings = true;
    LoginItemStatus login = LoginItemStatus::off;
    AgentHotKeyState hotkeyState = AgentHotKeyState::idle();
    // The shortcuts the desktop refused, named as the person knows them; may be empty in a conflict.
    std::vector<std::string> refusedShortcuts;
    bool agentGlobalHotkeysEnabled = true;
    // The effective chords' texts; none when disabled.
    std::optional<std::string> sendRecommendedKey;
    std::optional<std::string> approveKey;
    std::optional<std::string> denyKey;
    bool screenSaverExtraEnabled = false;
    std::optional<std::string> screenSaverShortcut;
    std::vector<std::string> remoteHostTargets;

    friend bool operator==(const PermissionsPageFacts &, const PermissionsPageFacts &) = default;

    static PermissionsPageFacts read(const OnboardingModel &model);
};

// One piece of a row's title or trailing side.
struct PermissionsItem {
    enum class Kind { text, keyCap, count, badge, button, launchSwitch };

    Kind kind = Kind::text;
    std::string text;
    OBBadgeKind badgeKind = OBBadgeKind::off;
    OBButtonState button;
    // The launch switch: drawn on, and whether it can be pressed.
    bool isOn = false;
    bool enabled = true;

    static PermissionsItem plain(std::string text);
    static PermissionsItem keyCap(std::string text);
    static PermissionsItem count(std::string text);
    static PermissionsItem badge(std::string text, OBBadgeKind kind);
    static PermissionsItem action(OnboardingAction action, std::optional<std::string> label, OBButtonKind kind,
                                  bool small = true);
    static PermissionsItem launchSwitch(bool isOn, bool enabled);

    friend bool operator==(const PermissionsItem &, const PermissionsItem &) = default;
};

struct PermissionsRow {
    // The row's object name, so tests and the automation find it.
    std::string name;
    std::vector<PermissionsItem> title;
    std::optional<std::string> subtitle;
    bool bad = false;
    std::vector<PermissionsItem> trailing;
    // The update-checks row of the kit, which draws itself.
    bool updateChecks = false;

    friend bool operator==(const PermissionsRow &, const PermissionsRow &) = default;
};

struct PermissionsSection {
    std::string heading;
    std::vector<PermissionsRow> rows;
    friend bool operator==(const PermissionsSection &, const PermissionsSection &) = default;
};

struct PermissionsPageState {
    std::vector<PermissionsSection> left;
    std::vector<PermissionsSection> right;
    PermissionsItem footerButton;
    std::string footerHint;
    friend bool operator==(const PermissionsPageState &, const PermissionsPageState &) = default;
};

namespace PermissionsPage {

PermissionsRow herdrRow(const PermissionsPageFacts &facts);
PermissionsRow sessionsRow(const PermissionsPageFacts &facts);
PermissionsRow extensionRow(const PermissionsPageFacts &facts);
PermissionsRow integrationsRow(const PermissionsPageFacts &facts);
std::vector<PermissionsRow> shortcutRows(const PermissionsPageFacts &facts);
std::vector<PermissionsRow> permissionRows(const PermissionsPageFacts &facts);
PermissionsRow remoteHostsRow(const PermissionsPageFacts &facts);
// The chosen local session's name, "default" without one.
std::string sessionName(const PermissionsPageFacts &facts);
PermissionsPageState state(const PermissionsPageFacts &facts);

} // namespace PermissionsPage

} // namespace velquin
