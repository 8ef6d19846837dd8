/*
 * Reads herdr events in two steps. An envelope is first made from any value with a string "event"
 * member, keeping the payload as raw JSON; accessors then pick single facts out of that payload
 * and return nothing when one is missing or malformed. The status change event is instead decoded
 * strictly as a whole, and throws when a required member is missing.
 */
#include "HerdrClient/Protocol/EventEnvelope.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"

namespace velquin {

namespace {

const std::string *stringMember(const JSONValue *object, std::string_view key)
{
    // Accepting null lets paneID pass the result of a member lookup straight in, without checking
    // that "pane" exists.
    if (!object)
        return nullptr;
    const JSONValue *member = object->member(key);
    return member ? member->stringValue() : nullptr;
}

} // namespace

std::optional<EventEnvelope> EventEnvelope::from(const JSONValue &value)
{
    const std::string *event = stringMember(&value, "event");
    if (!event)
        return std::nullopt;
    const JSONValue *data = value.member("data");
    return EventEnvelope(*event, data ? *data : JSONValue());
}

std::optional<std::string> EventEnvelope::paneID() const
{
    // A pane_id directly in the payload wins over the one inside a nested pane object.
    if (const std::string *pane = stringMember(&data, "pane_id"))
        return *pane;
    if (const std::string *pane = stringMember(data.member("pane"), "pane_id"))
        return *pane;
    return std::nullopt;
}

std::optional<AgentStatus> EventEnvelope::agentStatus() const
{
    const JSONValue *status = data.member("agent_status");
    // The lenient decoder throws on a value that is not a string, so that case is filtered out
    // first.
    if (!status || !status->stringValue())
        return std::nullopt;
    return decodeAgentStatusLeniently(*status);
}

std::optional<PaneInfo> EventEnvelope::pane() const
{
    const JSONValue *pane = data.member("pane");
    if (!pane || pane->isNull())
        return std::nullopt;
    // A malformed pane costs only this accessor's result; the envelope stays usable.
    try {
        return pane->decode<PaneInfo>();
    } catch (const JSONError &) {
        return std::nullopt;
    }
}

PaneAgentStatusChangedEvent PaneAgentStatusChangedEvent::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "PaneAgentStatusChangedEvent");
    PaneAgentStatusChangedEvent event;
    event.paneID = reader.requiredString("pane_id");
    event.workspaceID = reader.optionalString("workspace_id");
    event.agentStatus = decodeAgentStatusLeniently(reader.requiredValue("agent_status"));
    event.agent = reader.optionalString("agent");
    event.displayAgent = reader.optionalString("display_agent");
    event.customStatus = reader.optionalString("custom_status");
    return event;
}

JSONValue PaneAgentStatusChangedEvent::encode() const
{
    // The qualified name is needed because inside this member function plain encode would find the
    // member, which takes no argument.
    JSONValue::Object members{{"pane_id", paneID}, {"agent_status", velquin::encode(agentStatus)}};
    const auto addOptional = [&members](const char *key, const std::optional<std::string> &text) {
        if (text)
            members.emplace(key, *text);
    };
    addOptional("workspace_id", workspaceID);
    addOptional("agent", agent);
    addOptional("display_agent", displayAgent);
    addOptional("custom_status", customStatus);
    return members;
}

} // namespace velquin
