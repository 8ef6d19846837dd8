#pragma once

#include "Platform/Desktop/AgentNotificationAuthorization.h"
#include "VelquinApp/Onboarding/HerdrCheckPhase.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/PiExtensionInstalling.h"
#include "VelquinApp/Onboarding/SelfTestPhase.h"
#include "VelquinApp/Onboarding/SetupStep.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velquin {

class OnboardingModel;

// One piece of the setup window's footer row, leading to trailing.
struct SetupFooterHint {
    std::string text;
    friend bool operator==(const SetupFooterHint &, const SetupFooterHint &) = default;
};
// Pushes what follows to the trailing edge.
struct SetupFooterSpacer {
    friend bool operator==(const SetupFooterSpacer &, const SetupFooterSpacer &) = default;
};
// A small spinner with a quiet word after it, while the herdr check runs.
struct SetupFooterProgress {
    std::string text;
    friend bool operator==(const SetupFooterProgress &, const SetupFooterProgress &) = default;
};

using SetupFooterItem = std::variant<OBButtonState, SetupFooterHint, SetupFooterSpacer, SetupFooterProgress>;
using SetupFooterRow = std::vector<SetupFooterItem>;

// The footer of every step: the wizard's forward buttons live here and nowhere else, chosen from
// the model's state. Every footer button is full size and shows its action's own label.
namespace SetupFooter {

inline constexpr std::string_view welcomeHint = "Permissions needed to start: none";
inline constexpr std::string_view herdrHint = "Reads only. Nothing in herdr changes.";
inline constexpr std::string_view checkingText = "checking";
inline constexpr std::string_view notificationsAskHint = "Velquin turns notifications on only when you press Allow.";
inline constexpr std::string_view notificationsAnsweredHint = "You can change this at any time.";
inline constexpr std::string_view notificationsMissingHint =
    "No notification service answers. Not now passes this step.";
inline constexpr std::string_view backupHint = "Replace saves yours as velquin-signal.ts.bak first.";
inline constexpr std::string_view waitingHint = "Nothing is sent until you answer.";
inline constexpr std::string_view completeHint =
    "Setup is complete. Reopen it from the tray menu: Setup & permissions\u2026";

SetupFooterRow welcome();
// `offersSkip`: a finished check found no usable herdr, so the step may be passed without one.
SetupFooterRow herdr(const HerdrCheckPhase &check, bool offersSkip);
SetupFooterRow notifications(bool asking, AgentNotificationAuthorization authorization, bool serviceMissing);
SetupFooterRow login();
// `writtenBytes`: the size of the file an install writes (0 without an installer).
SetupFooterRow hookups(const PiExtensionInstalling::Status &status, const std::optional<std::string> &error,
                       std::int64_t writtenBytes);
SetupFooterRow testAlert(const SelfTestPhase &phase);

// "Wrote 1 file: velquin-signal.ts (3.5 KB). Nothing else changed.": bytes / 1000, one decimal.
std::string writtenFileText(std::int64_t bytes);

// The footer of the model's current step.
SetupFooterRow forStep(const OnboardingModel &model);

// The one button Return presses: the enabled primary button, when there is one.
std::optional<OBButtonState> defaultButton(const SetupFooterRow &row);

} // namespace SetupFooter

} // namespace velquin
