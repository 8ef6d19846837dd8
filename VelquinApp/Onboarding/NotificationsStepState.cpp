/*
 * Decides what the notifications step says and offers. formOf first reduces the four inputs to one
 * form, and three switches then pick the header, the badge and the actions from it. The input is
 * read again just once, to see whether a settings program can be opened. A new form therefore
 * needs a case in each switch.
 */
#include "VelquinApp/Onboarding/NotificationsStepState.h"

#include "Platform/Desktop/NotificationSettingsOpening.h"

namespace velquin {

namespace {

using Form = NotificationsStepState::Form;

// The order settles conflicts. A running request hides whatever was known before; next a definite
// answer counts; a missing service matters only while the answer is open. So authorized with
// serviceMissing set still gives allowed, while notDetermined with it gives noService.
Form formOf(const NotificationsStepInput &input)
{
    if (input.asking)
        return Form::asking;
    switch (input.authorization) {
    case AgentNotificationAuthorization::authorized: return Form::allowed;
    case AgentNotificationAuthorization::denied: return Form::denied;
    case AgentNotificationAuthorization::unknown:
    case AgentNotificationAuthorization::notDetermined: break;
    }
    return input.serviceMissing ? Form::noService : Form::undecided;
}

} // namespace

NotificationsStepState notificationsStepState(const NotificationsStepInput &input)
{
    NotificationsStepState state;
    state.form = formOf(input);

    state.header.eyebrow = "Step 3 of 5";
    state.header.tag = "Optional";
    // Undecided and asking share their header and badge, so pressing Allow does not change the
    // text above the block. They differ in the actions alone.
    switch (state.form) {
    case Form::denied:
        state.header.title = "Notifications are off. That is fine.";
        state.header.lede = "Alerts still show in the vadoz, with Velquin's own chime. You can turn banners on later "
                            "in your desktop's notification settings.";
        break;
    case Form::noService:
        state.header.title = "No notification service answered.";
        state.header.lede = "Banners need your desktop's notification service on the session bus. Alerts still show "
                            "in the vadoz, with Velquin's own chime.";
        break;
    case Form::allowed:
        // A freedesktop notification service asks no permission: it answers, or nobody does.
        state.header.title = "Banners are on.";
        state.header.lede = "Your desktop's notification service answered; it asks no permission. Velquin shows a "
                            "banner while notifications are on in its settings.";
        break;
    case Form::undecided:
    case Form::asking:
        state.header.title = "Get a banner when the vadoz is out of sight?";
        state.header.lede = "Useful when you work in a full-screen app or on another display. The vadoz alert itself "
                            "needs no permission.";
        break;
    }

    PermissionContent &block = state.permission;
    block.name = "Notifications";
    block.location = "Your desktop's notification settings";
    switch (state.form) {
    case Form::allowed: block.badge = {"On", OBBadgeKind::on}; break;
    case Form::denied: block.badge = {"Off", OBBadgeKind::off}; break;
    // Uses the same badge kind as denied, with a word that says the service, not the user, is the
    // reason.
    case Form::noService: block.badge = {"Unavailable", OBBadgeKind::off}; break;
    case Form::undecided:
    case Form::asking: block.badge = {"Optional", OBBadgeKind::optional}; break;
    }
    block.lets = "Show a banner with the agent's name and its question, through your desktop's notification service.";
    block.cannot = "Read your other notifications, or see anything on your screen.";
    block.turnOff = "Your desktop's notification settings, or Velquin's own settings.";
    block.without = "Works without it: the vadoz turns coral and chimes.";
    // While asking, a hint replaces both buttons, so the block offers no second request until the
    // answer arrives.
    switch (state.form) {
    case Form::asking: block.actions = {StepControl::hint("Asking the notification service\u2026")}; break;
    case Form::allowed:
    case Form::denied:
        // Allowed and denied lead to the same place, as either can be changed in the desktop's
        // settings. Without a program to open, a sentence takes the button's place.
        if (input.canOpenSettings)
            block.actions = {StepControl::button(OnboardingAction::openNotificationSettings, OBButtonKind::normal)};
        else
            block.actions = {StepControl::hint(std::string(NotificationSettingsOpening::elsewhereSentence))};
        break;
    // Allow is left out because no service is there to answer, but the user can still press the
    // not-now button to decline.
    case Form::noService:
        block.actions = {StepControl::hint("No notification service"),
                         StepControl::button(OnboardingAction::notNow, OBButtonKind::ghost)};
        break;
    case Form::undecided:
        block.actions = {StepControl::button(OnboardingAction::notNow, OBButtonKind::ghost),
                         StepControl::button(OnboardingAction::allowNotifications, OBButtonKind::primary)};
        break;
    }
    return state;
}

} // namespace velquin
