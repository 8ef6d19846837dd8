#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <optional>
#include <string>

namespace velquin {

// The whole lines of the captured texts that a fixture keeps: from the line of the last start
// marker to the line of the first end marker after it, or to the end without an end marker.
struct PaneFixtureRegion {
    std::string startMarker;
    std::optional<std::string> endMarker;

    friend bool operator==(const PaneFixtureRegion &, const PaneFixtureRegion &) = default;

    // "start_marker" required; "end_marker" missing or null reads as absent. Throws JSONError.
    static PaneFixtureRegion decode(const JSONValue &value);
    // "end_marker" left out when absent.
    JSONValue encode() const;
};

} // namespace velquin
