/*
 * Maps agent modes to their raw text and back, and to the label shown to users. Parsing searches
 * allCases and compares with rawValue, so the two directions cannot drift apart, but a mode left
 * out of allCases would never be parsed.
 */
#include "HerdrClient/Actions/AgentMode.h"

namespace velquin {

std::string_view rawValue(AgentMode mode)
{
    switch (mode) {
    case AgentMode::manual: return "manual";
    case AgentMode::acceptEdits: return "acceptEdits";
    case AgentMode::plan: return "plan";
    // "auto" here and "default" below differ from their enumerators because both words are C++
    // keywords.
    case AgentMode::autoMode: return "auto";
    case AgentMode::dontAsk: return "dontAsk";
    case AgentMode::bypassPermissions: return "bypassPermissions";
    case AgentMode::defaultMode: return "default";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "manual";
}

std::optional<AgentMode> agentModeFromRawValue(std::string_view text)
{
    for (AgentMode mode : allCases<AgentMode>)
        if (rawValue(mode) == text)
            return mode;
    return std::nullopt;
}

std::string_view displayName(AgentMode mode)
{
    switch (mode) {
    case AgentMode::manual: return "Manual";
    case AgentMode::acceptEdits: return "Accept Edits";
    case AgentMode::plan: return "Plan";
    case AgentMode::autoMode: return "Auto";
    case AgentMode::dontAsk: return "Don't Ask";
    case AgentMode::bypassPermissions: return "Bypass";
    case AgentMode::defaultMode: return "Default";
    }
    return "Manual";
}

} // namespace velquin
