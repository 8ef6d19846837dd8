/*
 * Works out all the texts, badges and buttons of the hookups step as plain values, without
 * creating a widget. hookupsStepState fills the header, has extensionCard choose one card from the
 * extension's status, the last error and whether there is an installer, and has integrationRows
 * condense herdr's reports. The card builders share small helpers that supply a default path and a
 * size of zero when there is no installer. Since the result depends on the input alone, the caller
 * can compare two states to see whether the step must change.
 */
#include "VelquinApp/Onboarding/HookupsStepState.h"

#include "HerdrClient/Support/Text/DisplayText.h"
#include "VelquinApp/Onboarding/ManualCopyCommand.h"

namespace velquin {

namespace {

using Kind = PiExtensionInstalling::Status::Kind;

constexpr std::string_view extensionName = "pi \u00b7 velquin-signal extension";
constexpr std::string_view lets = "See a pi question the moment pi asks it, with its options and the RECOMMENDED one.";
constexpr std::string_view cannot =
    "Run commands, change pi settings, or read other extensions. It writes only ~/.pi/agent/velquin/asks/ (mode 600).";
constexpr std::string_view turnOff = "Press Remove here, or delete the file. pi reloads extensions on its next start.";

// Shortens the path first, then prepares it for display. An unset abbreviatingHome is allowed and
// leaves the path in full; calling an empty std::function would throw.
std::string home(const HookupsStepInput &input, const std::string &path)
{
    return text::displayField(input.abbreviatingHome ? input.abbreviatingHome(path) : path);
}

// The plan is meaningful only with an installer, so without one the usual location stands in for
// its path.
std::string extensionPath(const HookupsStepInput &input)
{
    return input.hasInstaller ? home(input, input.plan.path) : std::string(HookupsStepTexts::defaultExtensionPath);
}

std::int64_t ourSize(const HookupsStepInput &input) { return input.hasInstaller ? input.plan.size : 0; }

// The result is filled by position, so this order has to match the fields of PermissionContent.
// Most of them are strings, and swapping two would compile and show the wrong text under a
// heading.
PermissionContent permission(const HookupsStepInput &input, StepBadgeContent badge, std::string without,
                             std::vector<StepControl> actions)
{
    return {std::string(extensionName), extensionPath(input), std::move(badge),   std::string(lets),
            std::string(cannot),        std::string(turnOff), std::move(without), std::move(actions)};
}

// Requires input.error to hold a value, since it is dereferenced unchecked; extensionCard tests
// that before calling.
ExtensionCardContent writeFailure(const HookupsStepInput &input)
{
    ExtensionCardContent card;
    card.kind = ExtensionCardContent::Kind::writeFailure;
    card.tone = OBTone::bad;
    card.title = "Could not write the extension";
    card.badge = StepBadgeContent{"nothing changed", OBBadgeKind::warn};
    const std::string error = text::displayField(*input.error);
    // The match is case-sensitive and replaces the whole error. "open: permission denied" becomes
    // the path, then ": permission denied. The folder is not writable for you. Run this yourself,
    // or skip:". Another error keeps its own words in the same place.
    const std::string reason = error.find("permission denied") != std::string::npos
                                   ? "permission denied. The folder is not writable for you"
                                   : error;
    card.text = extensionPath(input) + ": " + reason + ". Run this yourself, or skip:";
    card.command = manualCopyCommand(input.bundledPath);
    return card;
}

ExtensionCardContent installed(const HookupsStepInput &input)
{
    ExtensionCardContent card;
    card.kind = ExtensionCardContent::Kind::installed;
    // Twelve hex digits are enough to compare by eye. substr returns what there is if the hash is
    // shorter, and starting at 0 it cannot throw on an empty one.
    const std::string digest = input.hasInstaller ? input.plan.sha256.substr(0, 12) : std::string();
    card.permission = permission(input, {"Installed", OBBadgeKind::on},
                                 "Restart running pi sessions to load it. New ones load it on start.",
                                 {StepControl::code("sha256 " + digest),
                                  StepControl::button(OnboardingAction::removeExtension, OBButtonKind::normal)});
    return card;
}

ExtensionCardContent notInstalled(const HookupsStepInput &input)
{
    ExtensionCardContent card;
    card.kind = ExtensionCardContent::Kind::notInstalled;
    // The size in the badge is the shipped file's, or zero without an installer. The badge list
    // ends in the optional kind because installing is the user's choice.
    card.permission =
        permission(input, {"1 file \u00b7 " + StepTexts::kilobytes(ourSize(input)), OBBadgeKind::optional},
                   "Without it, pi asks still show after 30 s, from herdr's blocked status.",
                   {StepControl::button(OnboardingAction::viewSource, OBButtonKind::ghost),
                    StepControl::button(OnboardingAction::installExtension, OBButtonKind::primary)});
    return card;
}

ExtensionCardContent harness(const HookupsStepInput &input)
{
    const PiExtensionInstalling::Status &status = input.status;
    ExtensionCardContent card;
    card.kind = ExtensionCardContent::Kind::harness;
    // A second copy turns the card amber here and adds the warning and the remove button below, so
    // all three depend on the same flag.
    card.tone = status.alsoAppCopy ? OBTone::amber : OBTone::ok;
    card.title = std::string(extensionName);
    card.badge = StepBadgeContent{"Active", OBBadgeKind::on};
    card.text = home(input, status.path) + " is already active";
    // The link's target is named only when the status carries one; otherwise the sentence goes
    // straight on to where the copy came from.
    if (status.resolvedPath)
        card.text += ", linked from " + home(input, *status.resolvedPath);
    card.text += ". It came from your own pi setup (Brenlow), not from Velquin, so nothing is installed.";
    if (status.alsoAppCopy) {
        card.warning =
            "A second copy, velquin-signal.ts, is also there. Two copies show every ask twice; remove the extra one.";
        card.buttons.push_back(
            StepControl::button(OnboardingAction::removeExtension, OBButtonKind::normal, "Remove velquin-signal.ts"));
    }
    return card;
}

ExtensionCardContent different(const HookupsStepInput &input)
{
    const PiExtensionInstalling::Status &status = input.status;
    ExtensionCardContent card;
    card.kind = ExtensionCardContent::Kind::different;
    card.tone = OBTone::amber;
    card.title = "A different velquin-signal.ts is already there";
    card.badge = StepBadgeContent{"kept", OBBadgeKind::amber};
    std::string changed;
    // Needs both a date and a formatter. With them the text reads "(yours: <size>, changed 5 Mar;
    // ours: <size>)", and without either the middle part drops out.
    if (status.modified && input.dayText)
        changed = ", changed " + input.dayText(*status.modified);
    card.text = home(input, status.path) +
                " differs from the copy in this app (yours: " + StepTexts::kilobytes(status.size) + changed +
                "; ours: " + StepTexts::kilobytes(ourSize(input)) + "). Velquin did not change it.";
    // Keeping the user's file is the primary choice, so the highlighted button is the one that
    // does not replace it.
    card.buttons = {StepControl::button(OnboardingAction::showDifference, OBButtonKind::normal),
                    StepControl::button(OnboardingAction::replaceWithBackup, OBButtonKind::normal),
                    StepControl::button(OnboardingAction::keepMine, OBButtonKind::primary)};
    return card;
}

ExtensionCardContent piMissing()
{
    ExtensionCardContent card;
    card.kind = ExtensionCardContent::Kind::piMissing;
    card.title = "pi";
    card.badge = StepBadgeContent{"not found", OBBadgeKind::never};
    card.text = "No ~/.pi/agent folder. If you install pi later, open Setup & permissions to add the extension.";
    return card;
}

ExtensionCardContent extensionCard(const HookupsStepInput &input)
{
    // An error takes over the card only while the extension is not installed and an installer
    // exists. If the status says installed or different, that card shows and the error is left
    // out. Without an installer the plain card is used.
    if (input.error && input.status.kind == Kind::notInstalled && input.hasInstaller)
        return writeFailure(input);
    switch (input.status.kind) {
    case Kind::installed: return installed(input);
    case Kind::harness: return harness(input);
    case Kind::different: return different(input);
    case Kind::piMissing: return piMissing();
    // Breaks to the return below the switch, so the function still returns a card for a value
    // outside the listed kinds.
    case Kind::notInstalled: break;
    }
    return notInstalled(input);
}

std::vector<IntegrationRowContent> integrationRows(const std::vector<HerdrIntegrationReport> &reports,
                                                   const std::optional<std::string> &failure)
{
    using State = HerdrIntegrationReport::State;
    // herdr's socket may answer while its command is missing or fails: say which it is.
    if (reports.empty() && failure)
        return {{"claude, codex", false, "herdr's integrations could not be listed: " + *failure, {}, {}}};
    // Reached when there was no failure to report. A failure next to a non-empty list is ignored,
    // and the reports are shown as usual.
    if (reports.empty())
        return {{"claude, codex", false, "herdr reports no integrations", {}, {}}};
    std::vector<IntegrationRowContent> rows;
    std::string missing;
    // Installed integrations get a row each, in the order reported, while uninstalled ones are
    // gathered into one. With claude current and codex and another agent not installed, two rows
    // result.
    for (const HerdrIntegrationReport &report : reports) {
        if (report.state == State::notInstalled) {
            // The separator goes before each name but the first, so the joined title has no stray
            // comma at either end.
            missing += (missing.empty() ? "" : ", ") + text::displayField(report.agent);
            continue;
        }
        if (report.state == State::current)
            rows.push_back(
                {report.agent, false, "herdr status hook", StepBadgeContent{"Current", OBBadgeKind::on}, {}});
        else
            rows.push_back({report.agent, false, report.detail, {}, report.installCommand()});
    }
    // Added after the loop, so the dimmed row comes last wherever its agents stood in the reports.
    // If each agent is installed, it is left out.
    if (!missing.empty())
        rows.push_back({missing, true, "not installed \u00b7 optional", {}, {}});
    return rows;
}

} // namespace

HookupsStepState hookupsStepState(const HookupsStepInput &input)
{
    HookupsStepState state;
    // Changes just the explanation under the title; the card is chosen separately from the same
    // status.
    const bool noPi = input.status.kind == Kind::piMissing;
    state.header = {"Step 2 of 5", "Only for pi users", false, "Connect your agents.",
                    noPi ? "pi is not on this computer, so there is nothing to install. claude and codex need nothing "
                           "from Velquin."
                         : "pi needs one small extension so its questions reach the vadoz. claude and codex need "
                           "nothing from Velquin."};
    state.card = extensionCard(input);
    state.integrationsHeading = "herdr integrations \u00b7 installed by herdr, not by Velquin";
    state.integrations = integrationRows(input.integrations, input.integrationsFailure);
    return state;
}

} // namespace velquin
