/*
 * Converts an agent record between JSON and the struct. Decoding reads members by their snake_case
 * wire names, and encoding writes the same names back, so a key changed on one side must change on
 * the other to keep the round trip intact.
 */
#include "HerdrClient/Protocol/AgentInfo.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

AgentInfo AgentInfo::decode(const JSONValue &value)
{
    static constexpr std::string_view record = "AgentInfo";
    const JSONRecordReader reader(value, record);
    // Braced initializers run in the order written, so when several members are bad, the first one
    // listed decides which error is thrown.
    return AgentInfo{
        .terminalID = reader.optionalString("terminal_id"),
        .paneID = reader.optionalString("pane_id"),
        .tabID = reader.optionalString("tab_id"),
        .workspaceID = reader.optionalString("workspace_id"),
        .agent = reader.optionalString("agent"),
        .displayAgent = reader.optionalString("display_agent"),
        .agentStatus = optionalAgentStatus(reader, "agent_status"),
        .customStatus = reader.optionalString("custom_status"),
        .focused = reader.optionalBool("focused"),
        .cwd = reader.optionalString("cwd"),
        .foregroundCwd = reader.optionalString("foreground_cwd"),
        .revision = optionalUnsignedInt(reader, record, "revision"),
    };
}

JSONValue AgentInfo::encode() const
{
    // An absent field leaves no key behind rather than a null, so a record with only pane_id set
    // encodes to an object with that single member.
    JSONValue::Object object;
    putIfPresent(object, "terminal_id", terminalID);
    putIfPresent(object, "pane_id", paneID);
    putIfPresent(object, "tab_id", tabID);
    putIfPresent(object, "workspace_id", workspaceID);
    putIfPresent(object, "agent", agent);
    putIfPresent(object, "display_agent", displayAgent);
    putIfPresent(object, "agent_status", agentStatus);
    putIfPresent(object, "custom_status", customStatus);
    putIfPresent(object, "focused", focused);
    putIfPresent(object, "cwd", cwd);
    putIfPresent(object, "foreground_cwd", foregroundCwd);
    putIfPresent(object, "revision", revision);
    return JSONValue(std::move(object));
}

} // namespace velquin
