#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What a person observed on a captured prompt screen and what the system is expected to make of
// it. Stored and hashed unchanged; nothing here interprets the fields. Build it with designated
// initializers in declaration order.
struct PaneFixtureAnnotations {
    std::string name;
    std::string interactionKind;
    std::optional<std::string> progress;
    std::optional<std::string> title;
    std::vector<std::string> optionLabels;
    std::vector<std::string> optionDescriptions;
    std::optional<std::string> selectedChoicePreview;
    std::optional<std::int64_t> observedCursorIndex;
    std::vector<std::int64_t> observedCheckedIndexes;
    std::string responseMechanism;
    // Response intent -> expected plan steps.
    std::map<std::string, std::vector<std::string>> expectedResponsePlans;
    std::optional<std::string> manifestRule;
    std::vector<std::string> notes;

    friend bool operator==(const PaneFixtureAnnotations &, const PaneFixtureAnnotations &) = default;

    // The eight non-optional members are required; the optional ones may be missing or null.
    // Throws JSONError.
    static PaneFixtureAnnotations decode(const JSONValue &value);
    // Absent optionals are left out.
    JSONValue encode() const;
};

} // namespace velquin
