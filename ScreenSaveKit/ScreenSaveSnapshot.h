#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveStatus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One agent's record in the status file. Every field is written under its own name; the three
// optional ones are left out when absent, never written as null.
struct ScreenSaveAgentSnapshot {
    std::string id; // "<session id>/<pane id>", unique within one file
    std::optional<std::string> sessionLabel;
    bool isRemote = false;
    std::string taskTitle;
    std::string agentName;
    std::optional<std::string> modelName;
    std::string workspaceLabel;
    std::string tabTitle;
    ScreenSaveStatus status = ScreenSaveStatus::unknown;
    std::string stateText;
    std::optional<TimePoint> activeSince;

    JSONValue encode() const;
    // Strict: the eight other keys are required with their JSON types, a status must be a raw value
    // exactly; the optional ones may be missing or null. Throws JSONError.
    static ScreenSaveAgentSnapshot decode(const JSONValue &value);

    friend bool operator==(const ScreenSaveAgentSnapshot &, const ScreenSaveAgentSnapshot &) = default;
};

// The whole status file: what every agent is doing, and when the application said so.
class ScreenSaveSnapshot {
public:
    static constexpr std::int64_t schemaVersion = 1;

    // Always of the current schema; only decoding yields another.
    ScreenSaveSnapshot(TimePoint generatedAt, ScreenSaveConnection connection,
                       std::vector<ScreenSaveAgentSnapshot> agents);
    // The picture of no data: unavailable, no agents.
    static ScreenSaveSnapshot unavailable(TimePoint at);

    std::int64_t schema() const { return m_schema; }

    // This snapshot, or unavailable(now) when its schema is another, it is stamped after `now`, or
    // it is older than `maximumAge` seconds (an age of exactly maximumAge still counts).
    ScreenSaveSnapshot hidingStaleData(TimePoint now, double maximumAge) const;

    JSONValue encode() const;
    // Strict: every key required, enumerations exact, dates numbers. Throws JSONError.
    static ScreenSaveSnapshot decode(const JSONValue &value);

    TimePoint generatedAt;
    ScreenSaveConnection connection;
    std::vector<ScreenSaveAgentSnapshot> agents; // in the publisher's order

    friend bool operator==(const ScreenSaveSnapshot &, const ScreenSaveSnapshot &) = default;

private:
    std::int64_t m_schema = schemaVersion;
};

} // namespace velquin
