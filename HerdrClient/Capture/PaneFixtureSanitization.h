#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <optional>
#include <string_view>

namespace velquin {

// How a fixture's texts relate to the capture they were cut from.
enum class PaneFixtureSanitization {
    none,                // the captured texts, or a region of them
    explicitReplacement, // at least one text was supplied by hand in place of the captured one
};

// Strict: "none" and "explicit_replacement" give their cases, anything else gives nothing.
std::optional<PaneFixtureSanitization> paneFixtureSanitizationFromRawValue(std::string_view text);
std::string_view rawValue(PaneFixtureSanitization sanitization);
// Any string other than the two raw values, or a value that is not a string, throws JSONError.
PaneFixtureSanitization decodePaneFixtureSanitization(const JSONValue &value);
JSONValue encode(PaneFixtureSanitization sanitization);

} // namespace velquin
