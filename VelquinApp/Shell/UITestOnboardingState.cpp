/*
 * Turns the setup wizard's state into one flat JSON object made mostly of short texts. Small
 * helpers give each enum or phase a fixed word, with details such as a path or a pane in brackets
 * after it, and object() gathers them with the marks of the steps. Values come from the onboarding
 * model, except the hot key conflict, which the view model supplies, and the hot key state, which
 * the live hot keys supply when they are given. Nothing is changed or cached here, so each call
 * reads the state afresh.
 */
#include "VelquinApp/Shell/UITestOnboardingState.h"

#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/SetupRail.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include <QJsonArray>

namespace velquin::UITestOnboardingState {

namespace {

QString qs(const std::string &text) { return QString::fromStdString(text); }

const char *markName(StepMark mark)
{
    switch (mark) {
    case StepMark::todo: return "todo";
    case StepMark::current: return "current";
    case StepMark::done: return "done";
    case StepMark::warn: return "warn";
    case StepMark::skip: return "skip";
    }
    // Reached by a value that no case names. The switch has no default, so a compiler can warn
    // here when an enumerator is added.
    return "todo";
}

const char *outcomeName(HerdrSetupReport::Outcome outcome)
{
    switch (outcome) {
    case HerdrSetupReport::Outcome::ready: return "ready";
    case HerdrSetupReport::Outcome::notInstalled: return "notInstalled";
    case HerdrSetupReport::Outcome::notRunning: return "notRunning";
    case HerdrSetupReport::Outcome::tooOld: return "tooOld";
    case HerdrSetupReport::Outcome::chooseSessions: return "chooseSessions";
    }
    return "notInstalled";
}

// Gives the bare word while idle or checking, and otherwise the result in brackets. A ready report
// with sessions a and b and no ping reads "checked(ready; sessions: a, b; no answer)".
std::string herdrText(const HerdrCheckPhase &phase)
{
    switch (phase.kind) {
    case HerdrCheckPhase::Kind::idle: return "idle";
    case HerdrCheckPhase::Kind::checking: return "checking";
    case HerdrCheckPhase::Kind::checked: break;
    }
    // A check can be over without carrying a report; the empty brackets keep that apart from a
    // report that lists no sessions.
    if (!phase.report)
        return "checked()";
    std::string sessions;
    // The comma goes before every name but the first, so there is none at the end.
    for (const SessionDescriptor &session : phase.report->sessions)
        sessions += (sessions.empty() ? "" : ", ") + session.name();
    return std::string("checked(") + outcomeName(phase.report->outcome) + "; sessions: " + sessions + "; " +
           (phase.report->ping ? phase.report->ping->summary() : std::string("no answer")) + ")";
}

// The texts carry what tells two states of the same kind apart. A harness at /a that resolves to
// /b, with the app's copy there too, reads "harness(/a -> /b; also velquin-signal.ts)"; without a
// resolved path the arrow is left out as well.
std::string extensionText(const PiExtensionInstalling::Status &status)
{
    using Kind = PiExtensionInstalling::Status::Kind;
    switch (status.kind) {
    case Kind::piMissing: return "piMissing";
    case Kind::notInstalled: return "notInstalled";
    case Kind::installed: return "installed(" + status.path + ")";
    case Kind::harness:
        return "harness(" + status.path + (status.resolvedPath ? " -> " + *status.resolvedPath : std::string()) +
               (status.alsoAppCopy ? "; also velquin-signal.ts" : "") + ")";
    case Kind::different: return "different(" + status.path + "; " + std::to_string(status.size) + " bytes)";
    }
    return "notInstalled";
}

std::string selfTestText(const SelfTestPhase &phase)
{
    switch (phase.kind) {
    case SelfTestPhase::Kind::idle: return "idle";
    case SelfTestPhase::Kind::opening: return "opening";
    case SelfTestPhase::Kind::waiting:
        // The launch may be absent while waiting; the text after "pane" is then empty, but the
        // word stays.
        return "waiting(" + phase.sessionID + "; pane " + (phase.launch ? phase.launch->paneID : std::string()) + ")";
    case SelfTestPhase::Kind::answered:
        // The index is printed as the result holds it, without shifting it to count from one:
        // index 0 with label Yes reads "answered(0; Yes)".
        return phase.result ? "answered(" + std::to_string(phase.result->index) + "; " + phase.result->label + ")"
                            : "answered()";
    case SelfTestPhase::Kind::failed: return "failed(" + (phase.failure ? phase.failure->text : std::string()) + ")";
    }
    return "idle";
}

const char *notificationName(AgentNotificationAuthorization authorization)
{
    switch (authorization) {
    case AgentNotificationAuthorization::unknown: return "unknown";
    case AgentNotificationAuthorization::notDetermined: return "notDetermined";
    case AgentNotificationAuthorization::denied: return "denied";
    case AgentNotificationAuthorization::authorized: return "authorized";
    }
    return "unknown";
}

const char *loginName(LoginItemStatus login)
{
    switch (login) {
    case LoginItemStatus::off: return "off";
    case LoginItemStatus::on: return "on";
    case LoginItemStatus::requiresApproval: return "requiresApproval";
    case LoginItemStatus::unavailable: return "unavailable";
    }
    return "off";
}

} // namespace

QJsonObject object(const OnboardingModel &onboarding, const VadozViewModel &model, const AgentHotKeys *hotKeys)
{
    QJsonObject object;
    object.insert(QStringLiteral("step"), qs(SetupRail::label(onboarding.step())));
    QJsonArray marks;
    // Marks follow the order of allSetupSteps and join label and state with a colon, as in
    // "Label:done". The label is the same text that "step" carries, so a driver can match the two.
    for (const SetupStep step : allSetupSteps)
        marks.append(qs(SetupRail::label(step) + ":" + markName(onboarding.mark(step))));
    object.insert(QStringLiteral("marks"), marks);
    object.insert(QStringLiteral("herdr"), qs(herdrText(onboarding.herdr())));
    object.insert(QStringLiteral("extension"), qs(extensionText(onboarding.extensionStatus())));
    // A default QJsonValue is null, so the key is present even when there is no error.
    object.insert(QStringLiteral("extensionError"),
                  onboarding.extensionError() ? QJsonValue(qs(*onboarding.extensionError())) : QJsonValue());
    object.insert(QStringLiteral("notification"), QString::fromLatin1(notificationName(onboarding.notification())));
    const Settings *settings = onboarding.settings();
    // The model may have no settings; that reads as false rather than as a missing key.
    object.insert(QStringLiteral("automaticUpdateChecks"), settings && settings->automaticUpdateChecks());
    object.insert(QStringLiteral("login"), QString::fromLatin1(loginName(onboarding.login())));
    object.insert(QStringLiteral("selfTest"), qs(selfTestText(onboarding.selfTest())));
    // The live hot keys win over the model's own record, which is used only when none were passed
    // in.
    object.insert(QStringLiteral("hotkeys"), qs(describe(hotKeys ? hotKeys->state() : onboarding.hotkeyState())));
    // True takes three things: hot keys exist, they report a set of registered chords, and that
    // set is not empty.
    object.insert(QStringLiteral("hotkeysRegistered"),
                  hotKeys && hotKeys->registeredChords() && !hotKeys->registeredChords()->empty());
    object.insert(QStringLiteral("hotkeyConflict"), model.hotkeyConflict());
    const LoginItemStatus login = onboarding.login();
    // Only on and requiresApproval have words of their own here. An unavailable login item
    // therefore reads "Off" in "held", while "login" above still says "unavailable".
    const char *loginHeld = login == LoginItemStatus::on                 ? "On"
                            : login == LoginItemStatus::requiresApproval ? "Needs approval"
                                                                         : "Off";
    // Just the installed kind counts. A harness link or a different file at that place gives "0"
    // in "held".
    const bool installed = onboarding.extensionStatus().kind == PiExtensionInstalling::Status::Kind::installed;
    // Position carries the meaning in this array: notifications first, then the login item, then
    // the extension. Reordering it would break its readers.
    object.insert(QStringLiteral("held"), QJsonArray{qs(onboarding.heldNotifications()), QString::fromLatin1(loginHeld),
                                                     QString::fromLatin1(installed ? "1" : "0")});
    object.insert(QStringLiteral("upgradeRemoved"), onboarding.upgradeRemoved());
    return object;
}

} // namespace velquin::UITestOnboardingState
