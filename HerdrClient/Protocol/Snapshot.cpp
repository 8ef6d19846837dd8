/*
 * Turns a session snapshot from JSON into typed lists and back, and offers its panes without
 * repeats. decode reads the scalars as optionals and the lists through recordListOrEmpty; encode
 * writes the same keys, with each record encoding itself. uniquePanes filters a copy and leaves
 * the snapshot as it was.
 */
#include "HerdrClient/Protocol/Snapshot.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

#include <string_view>
#include <unordered_set>

namespace velquin {

namespace {

// Keeps the order of the records; an empty list becomes an empty array, not null.
template <typename Record>
JSONValue encodeList(const std::vector<Record> &records)
{
    JSONValue::Array elements;
    elements.reserve(records.size());
    for (const Record &record : records)
        elements.push_back(record.encode());
    return JSONValue(std::move(elements));
}

} // namespace

std::vector<PaneInfo> Snapshot::uniquePanes() const
{
    std::vector<PaneInfo> result;
    result.reserve(panes.size());
    // The views point into `panes`, which outlives the walk.
    std::unordered_set<std::string_view> seen;
    seen.reserve(panes.size());
    for (const PaneInfo &pane : panes) {
        // insert reports true only for an id not met before, so ids A, B, A yield the first A and
        // then B, in their original order.
        if (seen.insert(pane.paneID).second)
            result.push_back(pane);
    }
    return result;
}

Snapshot Snapshot::decode(const JSONValue &value)
{
    static constexpr std::string_view record = "Snapshot";
    const JSONRecordReader reader(value, record);
    return Snapshot{
        .version = reader.optionalString("version"),
        .protocol = reader.optionalInt("protocol"),
        .focusedWorkspaceID = reader.optionalString("focused_workspace_id"),
        .focusedTabID = reader.optionalString("focused_tab_id"),
        .focusedPaneID = reader.optionalString("focused_pane_id"),
        .workspaces = recordListOrEmpty<WorkspaceInfo>(reader, record, "workspaces"),
        .tabs = recordListOrEmpty<TabInfo>(reader, record, "tabs"),
        .panes = recordListOrEmpty<PaneInfo>(reader, record, "panes"),
        .agents = recordListOrEmpty<AgentInfo>(reader, record, "agents"),
    };
}

JSONValue Snapshot::encode() const
{
    // decode reads a missing list as empty, so a snapshot that came without "tabs" is written back
    // with an empty "tabs" array.
    JSONValue::Object object{
        {"workspaces", encodeList(workspaces)},
        {"tabs", encodeList(tabs)},
        {"panes", encodeList(panes)},
        {"agents", encodeList(agents)},
    };
    putIfPresent(object, "version", version);
    putIfPresent(object, "protocol", protocol);
    putIfPresent(object, "focused_workspace_id", focusedWorkspaceID);
    putIfPresent(object, "focused_tab_id", focusedTabID);
    putIfPresent(object, "focused_pane_id", focusedPaneID);
    return JSONValue(std::move(object));
}

} // namespace velquin
