/*
 * Derives what the idle prompt shelf shows from the pane's activity, the permission to send and
 * the shortcut label, without touching a widget.
 */
#include "VelquinApp/AskDetail/IdlePromptShelfState.h"

namespace velquin {

IdlePromptShelfState idlePromptShelfState(const IdlePromptShelfInput &input)
{
    IdlePromptShelfState state;
    const bool sending = input.activity && input.activity->promptPhase == PanePromptPhase::sending;
    state.fieldEnabled = !sending;
    state.sendEnabled = input.canSend;
    state.sendHelp = "Send new task";
    // With a label of "X" the help reads "Send new task (X)".
    if (input.sendShortcutLabel && !input.sendShortcutLabel->empty())
        state.sendHelp += " (" + *input.sendShortcutLabel + ")";
    state.showsSending = sending;
    if (input.activity)
        state.error = input.activity->promptError;
    return state;
}

} // namespace velquin
