#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// Every button of the setup wizard, the permissions page and the upgrade notice. The label is the
// button's text and its object name, and the automation channel presses a button by its label.
enum class OnboardingAction {
    setUp,
    skipSetup,
    continueSetup,
    checkAgain,
    checkConnection,
    changeSessions,
    openHerdrSite,
    copyHerdrCommand,
    installExtension,
    viewSource,
    skip,
    removeExtension,
    keepMine,
    replaceWithBackup,
    showDifference,
    tryAgain,
    copyManualCommand,
    allowNotifications,
    notNow,
    openNotificationSettings,
    launchAtLogin,
    openLoginItems,
    sendTestAlert,
    finish,
    runSetupAgain,
    useShiftShortcut,
    turnOffScreenSaverExtra,
    openSettings,
    openAccessibilitySettings,
    later,
    confirmRemoval,
    done,
};

namespace OnboardingActions {

// herdr's web site, opened by openHerdrSite and named in the install guide's sentence. No address
// is known for certain, and a guessed domain could belong to anyone: while this is empty the
// sentence names none and the button is not offered.
inline constexpr std::string_view herdrSiteDomain = "";

// Labels in declaration order; labels[n] belongs to the action whose value is n.
extern const std::array<std::string_view, 32> labels;

std::string_view label(OnboardingAction action);
// Exactly one of the labels as written (case, punctuation and the single-character ellipsis).
std::optional<OnboardingAction> fromLabel(std::string_view label);

} // namespace OnboardingActions

} // namespace velquin
