#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One pending permission request of an OpenCode server.
struct OpenCodePermissionRequest {
    std::string id;        // the answer is addressed to it
    std::string sessionID; // the OpenCode session that asks
    std::string permission;
    std::optional<std::string> title;
    std::vector<std::string> patterns; // what the permission would cover
    JSONValue::Object metadata;        // kept, not used
    std::vector<std::string> always;   // what an "always" answer would cover

    friend bool operator==(const OpenCodePermissionRequest &, const OpenCodePermissionRequest &) = default;

    // Null members count as absent; a member of the wrong type throws JSONError. "permission"
    // falls back to "type", then the title, then "permission"; "patterns" to "pattern" (a list
    // or one string); "always" to the patterns.
    static OpenCodePermissionRequest decode(const JSONValue &value);
    // A JSON array of requests; one bad element fails the whole list.
    static std::vector<OpenCodePermissionRequest> decodeList(const JSONValue &value);
};

} // namespace velquin
