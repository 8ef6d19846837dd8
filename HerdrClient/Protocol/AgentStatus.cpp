/*
 * Translates two status enumerations to and from their wire texts through one table each. Strict
 * lookup gives nothing for a foreign text; the lenient decoders build on it and turn that nothing
 * into unknown, but throw when the value is no string at all.
 */
#include "HerdrClient/Protocol/AgentStatus.h"

#include "HerdrClient/Support/Text/EnumText.h"

namespace velquin {

namespace {

// The order must match the enumerators, because rawValue uses the enumerator's number as the
// index: blocked is 2 and gives "blocked". The tables are not interchangeable, as unknown is 4
// here but 3 in the pane table, which has no "done".
constexpr std::array<std::string_view, 5> agentStatusTexts{"idle", "working", "blocked", "done", "unknown"};
constexpr std::array<std::string_view, 4> paneAgentStateTexts{"idle", "working", "blocked", "unknown"};

[[noreturn]] void throwNotAString(std::string_view typeName)
{
    std::string description(typeName);
    description += ": expected a string";
    throw JSONError(JSONError::Kind::typeMismatch, std::move(description));
}

} // namespace

std::optional<AgentStatus> agentStatusFromRawValue(std::string_view text)
{
    return text::enumFromText<AgentStatus>(agentStatusTexts, text);
}

std::string_view rawValue(AgentStatus status) { return agentStatusTexts[static_cast<std::size_t>(status)]; }

AgentStatus decodeAgentStatusLeniently(const JSONValue &value)
{
    const std::string *text = value.stringValue();
    if (!text)
        throwNotAString("AgentStatus");
    return agentStatusFromRawValue(*text).value_or(AgentStatus::unknown);
}

JSONValue encode(AgentStatus status) { return JSONValue(rawValue(status)); }

std::optional<PaneAgentState> paneAgentStateFromRawValue(std::string_view text)
{
    return text::enumFromText<PaneAgentState>(paneAgentStateTexts, text);
}

std::string_view rawValue(PaneAgentState state) { return paneAgentStateTexts[static_cast<std::size_t>(state)]; }

PaneAgentState decodePaneAgentStateLeniently(const JSONValue &value)
{
    const std::string *text = value.stringValue();
    if (!text)
        throwNotAString("PaneAgentState");
    return paneAgentStateFromRawValue(*text).value_or(PaneAgentState::unknown);
}

JSONValue encode(PaneAgentState state) { return JSONValue(rawValue(state)); }

} // namespace velquin
