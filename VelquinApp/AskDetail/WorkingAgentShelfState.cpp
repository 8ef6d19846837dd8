/*
 * Turns what the shelf knows of an agent into what it shows, without touching widgets or the
 * model.
 */
#include "VelquinApp/AskDetail/WorkingAgentShelfState.h"

namespace velquin {

WorkingAgentShelfState workingAgentShelfState(const WorkingAgentShelfInput &input)
{
    WorkingAgentShelfState state;
    state.showsProgress = input.isInterrupting;
    state.interruptEnabled = input.canInterrupt;
    state.error = input.interruptError;
    state.confirmTitle = "Interrupt this agent?";
    // Both names go in as they are: agent `a` in workspace `w` gives "This sends Escape once to a
    // in w." and the fixed rest.
    state.confirmMessage = "This sends Escape once to " + input.agentName + " in " + input.workspaceLabel +
                           ". It may stop the current command or response, but it does not terminate the Herdr "
                           "session or terminal.";
    return state;
}

} // namespace velquin
