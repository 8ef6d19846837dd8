/*
 * Converts a pane and its scroll position between JSON and typed records. Decoding reads through a
 * JSONRecordReader and throws JSONError when a member does not fit, so a caller gets a whole
 * record or none. Statuses, revisions, nested records and text maps go through the
 * RecordFieldCoding helpers. Encoding repeats the member names as literals, so a key changed on
 * one side must change on the other.
 */
#include "HerdrClient/Protocol/PaneInfo.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

PaneScrollInfo PaneScrollInfo::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "PaneScrollInfo");
    return PaneScrollInfo{
        .offsetFromBottom = reader.requiredInt("offset_from_bottom"),
        .maxOffsetFromBottom = reader.requiredInt("max_offset_from_bottom"),
        .viewportRows = reader.requiredInt("viewport_rows"),
    };
}

JSONValue PaneScrollInfo::encode() const
{
    return JSONValue::object({
        {"max_offset_from_bottom", JSONValue(maxOffsetFromBottom)},
        {"offset_from_bottom", JSONValue(offsetFromBottom)},
        {"viewport_rows", JSONValue(viewportRows)},
    });
}

PaneInfo PaneInfo::decode(const JSONValue &value)
{
    // The helpers build their own error paths, so they need the record name that the reader also
    // gets; a bad revision is reported as "PaneInfo.revision".
    static constexpr std::string_view record = "PaneInfo";
    const JSONRecordReader reader(value, record);
    // Braced initializers run in order: when several members are bad, the error names the first
    // one listed here.
    return PaneInfo{
        .paneID = reader.requiredString("pane_id"),
        .terminalID = reader.requiredString("terminal_id"),
        .workspaceID = reader.requiredString("workspace_id"),
        .tabID = reader.requiredString("tab_id"),
        .focused = reader.requiredBool("focused"),
        .agentStatus = requiredAgentStatus(reader, "agent_status"),
        .revision = requiredUnsignedInt(reader, record, "revision"),
        .agent = reader.optionalString("agent"),
        .displayAgent = reader.optionalString("display_agent"),
        .customStatus = reader.optionalString("custom_status"),
        .label = reader.optionalString("label"),
        .title = reader.optionalString("title"),
        .cwd = reader.optionalString("cwd"),
        .foregroundCwd = reader.optionalString("foreground_cwd"),
        .scroll = optionalRecord<PaneScrollInfo>(reader, record, "scroll"),
        .tokens = optionalStringMap(reader, record, "tokens"),
    };
}

JSONValue PaneInfo::encode() const
{
    // The status call is qualified because the member encode() would hide the free function. A
    // status text that decode did not recognise was stored as unknown, so it does not come back
    // out.
    JSONValue::Object object{
        {"pane_id", JSONValue(paneID)},           {"terminal_id", JSONValue(terminalID)},
        {"workspace_id", JSONValue(workspaceID)}, {"tab_id", JSONValue(tabID)},
        {"focused", JSONValue(focused)},          {"agent_status", velquin::encode(agentStatus)},
        {"revision", JSONValue(revision)},
    };
    putIfPresent(object, "agent", agent);
    putIfPresent(object, "display_agent", displayAgent);
    putIfPresent(object, "custom_status", customStatus);
    putIfPresent(object, "label", label);
    putIfPresent(object, "title", title);
    putIfPresent(object, "cwd", cwd);
    putIfPresent(object, "foreground_cwd", foregroundCwd);
    putIfPresent(object, "scroll", scroll);
    // Only absence drops the member: a present but empty map is still written, as an empty object.
    putIfPresent(object, "tokens", tokens);
    return JSONValue(std::move(object));
}

} // namespace velquin
