#pragma once

#include "HerdrClient/Sessions/HerdrIntegrationReport.h"
#include "VelquinApp/Onboarding/PiExtensionInstalling.h"
#include "VelquinApp/Onboarding/SetupStepContent.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What the agent hookups step reads of the onboarding model.
struct HookupsStepInput {
    PiExtensionInstalling::Status status;
    std::optional<std::string> error;
    // The model holds an installer; without one nothing can be installed or copied.
    bool hasInstaller = false;
    // The installer's plan: our file's path, the shipped size and its SHA-256.
    PiExtensionInstalling::Plan plan;
    // Where the shipped extension file lies.
    std::string bundledPath;
    std::vector<HerdrIntegrationReport> integrations;
    // Why herdr's integrations could not be listed; none when herdr answered.
    std::optional<std::string> integrationsFailure;
    // A path with the home folder written as "~".
    std::function<std::string(const std::string &path)> abbreviatingHome;
    // A modification date as the desktop's locale writes a day and a short month ("5 Mar").
    std::function<std::string(TimePoint)> dayText;
};

// The card chosen by where the extension stands.
struct ExtensionCardContent {
    enum class Kind { writeFailure, installed, notInstalled, harness, different, piMissing };
    Kind kind = Kind::notInstalled;
    OBTone tone = OBTone::plain;
    std::string title;
    std::optional<StepBadgeContent> badge;
    std::string text;
    // harness: the second copy's warning, in the working colour.
    std::optional<std::string> warning;
    // writeFailure: the command that copies the extension by hand.
    std::string command;
    // installed, notInstalled.
    std::optional<PermissionContent> permission;
    // harness, different: the card's buttons, left to right.
    std::vector<StepControl> buttons;
    friend bool operator==(const ExtensionCardContent &, const ExtensionCardContent &) = default;
};

// One row of herdr's integrations.
struct IntegrationRowContent {
    std::string title;
    // The row of integrations that are not installed sets its title in the secondary colour.
    bool dimTitle = false;
    std::string subtitle;
    // At the trailing end: a badge, a code text, or nothing.
    std::optional<StepBadgeContent> badge;
    std::optional<std::string> code;
    friend bool operator==(const IntegrationRowContent &, const IntegrationRowContent &) = default;
};

struct HookupsStepState {
    StepHeaderContent header;
    ExtensionCardContent card;
    std::string integrationsHeading;
    std::vector<IntegrationRowContent> integrations;
    friend bool operator==(const HookupsStepState &, const HookupsStepState &) = default;
};

HookupsStepState hookupsStepState(const HookupsStepInput &input);

namespace HookupsStepTexts {
// Where the extension is shown without an installer.
inline constexpr std::string_view defaultExtensionPath = "~/.pi/agent/extensions/velquin-signal.ts";
} // namespace HookupsStepTexts

} // namespace velquin
