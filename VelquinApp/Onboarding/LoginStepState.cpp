/*
 * Maps the autostart entry's status to the step's texts, badge and control. The header changes for
 * a pending approval alone, while the badge and the action are each chosen in their own switch.
 * The four explanations in the block are the same for every status.
 */
#include "VelquinApp/Onboarding/LoginStepState.h"

namespace velquin {

LoginStepState loginStepState(LoginItemStatus login)
{
    const bool pending = login == LoginItemStatus::requiresApproval;
    LoginStepState state;
    state.header.eyebrow = "Step 4 of 5";
    state.header.tag = "Optional";
    state.header.title =
        pending ? "Your desktop holds the autostart entry for approval." : "Start Velquin when you log in?";
    state.header.lede = pending
                            ? "It is written, but your desktop waits until you allow it. Velquin works now either way."
                            : "Off by default. Turn it on if you want the vadoz ready without opening the app.";

    PermissionContent &block = state.permission;
    block.name = "Autostart entry";
    block.location = "velquin.desktop in your autostart folder";
    switch (login) {
    case LoginItemStatus::on: block.badge = {"On", OBBadgeKind::on}; break;
    case LoginItemStatus::requiresApproval: block.badge = {"Needs approval", OBBadgeKind::amber}; break;
    // An autostart folder that cannot be used shares the Off badge with a plain off. The second
    // switch tells them apart by the control they get.
    case LoginItemStatus::off:
    case LoginItemStatus::unavailable: block.badge = {"Off", OBBadgeKind::off}; break;
    }
    block.lets = "Open Velquin after you log in.";
    block.cannot = "Start anything else, or keep running after you quit it.";
    block.turnOff = "The switch below, or delete the autostart entry.";
    block.without = "Works without it: open the app yourself.";
    switch (login) {
    case LoginItemStatus::requiresApproval:
        block.actions = {StepControl::button(OnboardingAction::openLoginItems, OBButtonKind::primary)};
        break;
    case LoginItemStatus::unavailable:
        block.actions = {StepControl::hint("No autostart folder can be written here")};
        break;
    case LoginItemStatus::on:
    // The switch is offered just for these two statuses, and its position comes from the status:
    // on gives true, off gives false. Pending approval gets a button and an unusable folder gets a
    // hint.
    case LoginItemStatus::off: block.actions = {StepControl::launchSwitch(login == LoginItemStatus::on)}; break;
    }
    return state;
}

} // namespace velquin
