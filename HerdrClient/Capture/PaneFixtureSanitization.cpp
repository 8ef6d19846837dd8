/*
 * Converts the sanitization enum to and from its two raw strings. The string goes into both
 * metadata.json and the artifact digest, so changing one breaks existing fixtures.
 */
#include "HerdrClient/Capture/PaneFixtureSanitization.h"

#include <string>

namespace velquin {

// The match is exact, including case; the caller decides what an unknown text means.
std::optional<PaneFixtureSanitization> paneFixtureSanitizationFromRawValue(std::string_view text)
{
    if (text == "none")
        return PaneFixtureSanitization::none;
    if (text == "explicit_replacement")
        return PaneFixtureSanitization::explicitReplacement;
    return std::nullopt;
}

std::string_view rawValue(PaneFixtureSanitization sanitization)
{
    switch (sanitization) {
    case PaneFixtureSanitization::none: return "none";
    case PaneFixtureSanitization::explicitReplacement: return "explicit_replacement";
    }
    // Reached only by a value that is none of the enumerators.
    return "none";
}

PaneFixtureSanitization decodePaneFixtureSanitization(const JSONValue &value)
{
    // A value that is not a string is a typeMismatch, while an unknown string is dataCorrupted.
    const std::string *text = value.stringValue();
    if (!text)
        throw JSONError(JSONError::Kind::typeMismatch, "PaneFixtureSanitization: expected a string");
    if (const auto sanitization = paneFixtureSanitizationFromRawValue(*text))
        return *sanitization;
    throw JSONError(JSONError::Kind::dataCorrupted, "PaneFixtureSanitization: unknown value " + value.serialized());
}

JSONValue encode(PaneFixtureSanitization sanitization) { return JSONValue(rawValue(sanitization)); }

} // namespace velquin
