/*
 * Decides whether an agent takes part in mode cycling; a missing id counts as unsupported.
 */
#include "HerdrClient/Actions/AgentModeCycling.h"

#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/Trimming.h"

namespace velquin::AgentModeCycling {

bool isSupported(std::optional<std::string_view> agentID)
{
    if (!agentID)
        return false;
    // " Claude\n" becomes "claude" and matches.
    return supportedAgentIDs.contains(text::lowercased(text::trimmedFully(*agentID)));
}

} // namespace velquin::AgentModeCycling
