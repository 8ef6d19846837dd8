#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <optional>
#include <string>

namespace velquin {

// The "read" member of a pane.read reply. `source` and `format` stay free text so that a value
// herdr adds later never fails the read.
struct PaneReadResult {
    std::string text;
    std::optional<std::string> source;
    std::optional<std::string> format;
    std::optional<std::string> paneID;

    friend bool operator==(const PaneReadResult &, const PaneReadResult &) = default;

    // "text" required; throws JSONError.
    static PaneReadResult decode(const JSONValue &value);
    JSONValue encode() const; // absent optionals left out
};

// The text of a pane.read reply, {"read": <pane read>}; nothing when the reply is not an object
// or its "read" does not decode. Every reader of pane text decides itself how to report that.
std::optional<std::string> paneReadText(const JSONValue &reply);

} // namespace velquin
