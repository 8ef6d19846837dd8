#include "VelquinApp/Onboarding/OnboardingAction.h"

#include "HerdrClient/Support/Text/EnumText.h"

namespace velquin::OnboardingActions {

const std::array<std::string_view, 32> labels{
    "Set up",
    "Skip setup",
    "Continue",
    "Check again",
    "Check connection",
    "Change sessions",
    "Open herdr\u2019s web site",
    "Copy herdr",
    "Install extension",
    "View source",
    "Skip",
    "Remove",
    "Keep mine",
    "Replace (backup kept)",
    "Show difference",
    "Try again",
    "Copy command",
    "Allow notifications\u2026",
    "Not now",
    "Open Notification Settings",
    "Launch at login",
    "Open Login Items Settings",
    "Send a test alert",
    "Finish",
    "Run setup again",
    "Use \u2303\u2325\u21e7\u21a9",
    "Turn off",
    "Open Settings",
    "Check my desktop's settings",
    "Later",
    "I removed it (or it was not listed)",
    "Done",
};

std::string_view label(OnboardingAction action) { return labels[static_cast<std::size_t>(action)]; }

std::optional<OnboardingAction> fromLabel(std::string_view label)
{
    return text::enumFromText<OnboardingAction>(labels, label);
}

} // namespace velquin::OnboardingActions
