/*
 * Converts a workspace between its JSON object and the struct, using the same keys in both
 * directions. Decoding builds the whole struct in one expression, so a field that throws leaves no
 * half-filled record behind.
 */
#include "HerdrClient/Protocol/WorkspaceInfo.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

WorkspaceInfo WorkspaceInfo::decode(const JSONValue &value)
{
    // Shared by the reader and optionalStringMap, which both take the record name.
    static constexpr std::string_view record = "WorkspaceInfo";
    const JSONRecordReader reader(value, record);
    return WorkspaceInfo{
        .workspaceID = reader.requiredString("workspace_id"),
        .number = reader.optionalInt("number"),
        .label = reader.optionalString("label"),
        .focused = reader.optionalBool("focused"),
        .paneCount = reader.optionalInt("pane_count"),
        .tabCount = reader.optionalInt("tab_count"),
        .activeTabID = reader.optionalString("active_tab_id"),
        .agentStatus = optionalAgentStatus(reader, "agent_status"),
        .tokens = optionalStringMap(reader, record, "tokens"),
    };
}

JSONValue WorkspaceInfo::encode() const
{
    // The identifier is the one key written unconditionally; a workspace with nothing else set
    // encodes as an object holding just workspace_id.
    JSONValue::Object object{
        {"workspace_id", JSONValue(workspaceID)},
    };
    putIfPresent(object, "number", number);
    putIfPresent(object, "label", label);
    putIfPresent(object, "focused", focused);
    putIfPresent(object, "pane_count", paneCount);
    putIfPresent(object, "tab_count", tabCount);
    putIfPresent(object, "active_tab_id", activeTabID);
    putIfPresent(object, "agent_status", agentStatus);
    putIfPresent(object, "tokens", tokens);
    return JSONValue(std::move(object));
}

} // namespace velquin
