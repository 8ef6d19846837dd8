/*
 * Turns the state of the setup wizard into rows of plain footer items: buttons, hints, spacers and
 * a progress word. forStep reads the model and passes what it finds to the function for the
 * current step, which picks its items from those values alone. defaultButton then searches a
 * finished row for the button Return may press, so a row without an enabled primary button gives
 * Return nothing to do.
 */
#include "VelquinApp/Onboarding/SetupFooter.h"

#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/SetupStepContent.h"

namespace velquin::SetupFooter {

namespace {

using Outcome = HerdrSetupReport::Outcome;

OBButtonState button(OnboardingAction action, OBButtonKind kind, bool disabled = false)
{
    return OBButtonState{action, std::nullopt, kind, false, disabled};
}

SetupFooterHint hint(std::string_view text) { return SetupFooterHint{std::string(text)}; }

} // namespace

SetupFooterRow welcome()
{
    return {button(OnboardingAction::skipSetup, OBButtonKind::ghost), SetupFooterSpacer{}, hint(welcomeHint),
            button(OnboardingAction::setUp, OBButtonKind::primary)};
}

SetupFooterRow herdr(const HerdrCheckPhase &check, bool offersSkip)
{
    SetupFooterRow row;
    // Skip waits for the check to finish; offersSkip has no effect while one is still running.
    if (check.kind == HerdrCheckPhase::Kind::checked && offersSkip)
        row.push_back(button(OnboardingAction::skip, OBButtonKind::ghost));
    row.push_back(hint(herdrHint));
    row.push_back(SetupFooterSpacer{});
    // A finished check that carries no report is shown as still checking, which also keeps the
    // dereference of the report below valid.
    if (check.kind != HerdrCheckPhase::Kind::checked || !check.report) {
        row.push_back(SetupFooterProgress{std::string(checkingText)});
        return row;
    }
    const Outcome outcome = check.report->outcome;
    // With any other outcome the primary button repeats the check, so this row leads past the step
    // only through Skip, when that is offered.
    const bool usable = outcome == Outcome::ready || outcome == Outcome::chooseSessions;
    row.push_back(
        button(usable ? OnboardingAction::continueSetup : OnboardingAction::checkAgain, OBButtonKind::primary));
    return row;
}

SetupFooterRow notifications(bool asking, AgentNotificationAuthorization authorization, bool serviceMissing)
{
    // A request in progress outranks an earlier decision: while asking is true, even authorized
    // leaves Continue disabled and the ask hint in place.
    const bool answered = !asking && (authorization == AgentNotificationAuthorization::authorized ||
                                      authorization == AgentNotificationAuthorization::denied);
    std::string_view text = notificationsAskHint;
    if (answered)
        text = notificationsAnsweredHint;
    else if (!asking && serviceMissing)
        text = notificationsMissingHint;
    return {hint(text), SetupFooterSpacer{}, button(OnboardingAction::continueSetup, OBButtonKind::primary, !answered)};
}

SetupFooterRow login() { return {SetupFooterSpacer{}, button(OnboardingAction::continueSetup, OBButtonKind::primary)}; }

std::string writtenFileText(std::int64_t bytes)
{
    // The card beside it says the size through the same formatter, whatever the desktop's locale.
    return "Wrote 1 file: velquin-signal.ts (" + StepTexts::kilobytes(bytes) + "). Nothing else changed.";
}

SetupFooterRow hookups(const PiExtensionInstalling::Status &status, const std::optional<std::string> &error,
                       std::int64_t writtenBytes)
{
    using Kind = PiExtensionInstalling::Status::Kind;
    switch (status.kind) {
    case Kind::notInstalled:
        if (error)
            return {button(OnboardingAction::skip, OBButtonKind::ghost), SetupFooterSpacer{},
                    button(OnboardingAction::tryAgain, OBButtonKind::primary)};
        // With no error to retry, Continue is shown disabled and Skip is the one button here that
        // can be pressed.
        return {button(OnboardingAction::skip, OBButtonKind::ghost), SetupFooterSpacer{},
                button(OnboardingAction::continueSetup, OBButtonKind::primary, true)};
    case Kind::installed:
        return {SetupFooterHint{writtenFileText(writtenBytes)}, SetupFooterSpacer{},
                button(OnboardingAction::continueSetup, OBButtonKind::primary)};
    // The row has no button at all, so defaultButton finds none while a different file is in
    // place.
    case Kind::different: return {hint(backupHint), SetupFooterSpacer{}};
    case Kind::harness:
    case Kind::piMissing: return {SetupFooterSpacer{}, button(OnboardingAction::continueSetup, OBButtonKind::primary)};
    }
    return {SetupFooterSpacer{}, button(OnboardingAction::continueSetup, OBButtonKind::primary)};
}

SetupFooterRow testAlert(const SelfTestPhase &phase)
{
    using Kind = SelfTestPhase::Kind;
    switch (phase.kind) {
    case Kind::idle:
    case Kind::opening:
        // Both kinds share one row; opening disables the send button so that a second test can't
        // be started from here while the first is being opened.
        return {button(OnboardingAction::skip, OBButtonKind::ghost), SetupFooterSpacer{},
                button(OnboardingAction::sendTestAlert, OBButtonKind::primary, phase.kind == Kind::opening)};
    case Kind::waiting: return {hint(waitingHint), SetupFooterSpacer{}};
    case Kind::answered:
        return {hint(completeHint), SetupFooterSpacer{}, button(OnboardingAction::finish, OBButtonKind::primary)};
    case Kind::failed:
        // Finish is the ghost button here, so Return repeats the test instead of ending the setup.
        return {button(OnboardingAction::finish, OBButtonKind::ghost), SetupFooterSpacer{},
                button(OnboardingAction::tryAgain, OBButtonKind::primary)};
    }
    return {};
}

SetupFooterRow forStep(const OnboardingModel &model)
{
    switch (model.step()) {
    case SetupStep::welcome: return welcome();
    case SetupStep::herdr: return herdr(model.herdr(), model.offersHerdrSkip());
    case SetupStep::hookups: {
        const std::optional<PiExtensionInstalling::Plan> plan = model.extensionPlan();
        // The size ends up in the text just for an installed extension; without a plan it is given
        // as 0.
        return hookups(model.extensionStatus(), model.extensionError(), plan ? plan->size : 0);
    }
    case SetupStep::notifications:
        return notifications(model.notificationAsking(), model.notification(), model.notificationServiceMissing());
    case SetupStep::login: return login();
    case SetupStep::test: return testAlert(model.selfTest());
    }
    return {};
}

std::optional<OBButtonState> defaultButton(const SetupFooterRow &row)
{
    // The first match wins. A hookups row of Skip and a disabled Continue gives none, since Skip
    // is a ghost button.
    for (const SetupFooterItem &item : row) {
        if (const auto *state = std::get_if<OBButtonState>(&item))
            if (state->kind == OBButtonKind::primary && !state->disabled)
                return *state;
    }
    return std::nullopt;
}

} // namespace velquin::SetupFooter
