/*
 * Converts a tab between its JSON object and the struct. Both directions spell out the same keys,
 * so a key renamed in one has to be renamed in the other.
 */
#include "HerdrClient/Protocol/TabInfo.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

TabInfo TabInfo::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "TabInfo");
    // Designated initialisers must keep the struct's declaration order, and they are evaluated in
    // that order.
    return TabInfo{
        .tabID = reader.requiredString("tab_id"),
        .workspaceID = reader.requiredString("workspace_id"),
        .number = reader.optionalInt("number"),
        .label = reader.optionalString("label"),
        .focused = reader.optionalBool("focused"),
        .paneCount = reader.optionalInt("pane_count"),
        .agentStatus = optionalAgentStatus(reader, "agent_status"),
    };
}

JSONValue TabInfo::encode() const
{
    // Both identifiers are written even when empty, while the optional fields go through
    // putIfPresent.
    JSONValue::Object object{
        {"tab_id", JSONValue(tabID)},
        {"workspace_id", JSONValue(workspaceID)},
    };
    putIfPresent(object, "number", number);
    putIfPresent(object, "label", label);
    putIfPresent(object, "focused", focused);
    putIfPresent(object, "pane_count", paneCount);
    putIfPresent(object, "agent_status", agentStatus);
    return JSONValue(std::move(object));
}

} // namespace velquin
