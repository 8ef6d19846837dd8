/*
 * Converts pane annotations to and from a JSON object. Decoding goes through one JSONRecordReader,
 * with two local helpers for the shapes checked here: a list of whole numbers and a map from
 * intent to steps. Encoding writes the required members first and then adds the optionals that
 * hold a value. Both directions must use the same key strings, and PaneFixtureExtractor hashes the
 * encoded form, so a changed key also changes artifact digests.
 */
#include "HerdrClient/Capture/PaneFixtureAnnotations.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

namespace {

// Prefix of the paths in error messages, as in
// "PaneFixtureAnnotations.observed_checked_indexes[2]: expected a whole number".
constexpr std::string_view record = "PaneFixtureAnnotations";

std::vector<std::int64_t> requiredIntList(const JSONRecordReader &reader, std::string_view key)
{
    const JSONValue::Array &elements = reader.requiredArray(key);
    std::vector<std::int64_t> list;
    list.reserve(elements.size());
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const std::optional<double> number = elements[index].doubleValue();
        const std::optional<std::int64_t> integer = elements[index].intValue();
        // Both readings must exist and agree. A value such as 2.5 has no integer equal to it, so
        // it is refused and not rounded into a wrong index.
        if (!number || !integer || static_cast<double>(*integer) != *number)
            throw JSONError(JSONError::Kind::typeMismatch, std::string(record) + '.' + std::string(key) + '[' +
                                                               std::to_string(index) + "]: expected a whole number");
        list.push_back(*integer);
    }
    return list;
}

// Errors name the intent but not the position of the bad step, unlike requiredIntList. An intent
// with an empty array is kept, with an empty list of steps.
std::map<std::string, std::vector<std::string>> requiredPlanMap(const JSONRecordReader &reader, std::string_view key)
{
    const JSONValue::Object &members = reader.requiredObject(key);
    std::map<std::string, std::vector<std::string>> plans;
    for (const auto &[intent, steps] : members) {
        const std::string path = std::string(record) + '.' + std::string(key) + '.' + intent;
        const JSONValue::Array *elements = steps.arrayValue();
        if (!elements)
            throw JSONError(JSONError::Kind::typeMismatch, path + ": expected an array of strings");
        std::vector<std::string> list;
        list.reserve(elements->size());
        for (const JSONValue &element : *elements) {
            const std::string *text = element.stringValue();
            if (!text)
                throw JSONError(JSONError::Kind::typeMismatch, path + ": expected an array of strings");
            list.push_back(*text);
        }
        // std::map orders the intents by key, so the order of members in the JSON does not affect
        // comparison of two decoded annotations.
        plans.emplace(intent, std::move(list));
    }
    return plans;
}

} // namespace

PaneFixtureAnnotations PaneFixtureAnnotations::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, record);
    // Initializers in braces run from top to bottom, so when several members are bad, the first in
    // this order decides which error is thrown.
    return PaneFixtureAnnotations{
        .name = reader.requiredString("name"),
        .interactionKind = reader.requiredString("interaction_kind"),
        .progress = reader.optionalString("progress"),
        .title = reader.optionalString("title"),
        .optionLabels = requiredStringList(reader, record, "option_labels"),
        .optionDescriptions = requiredStringList(reader, record, "option_descriptions"),
        .selectedChoicePreview = reader.optionalString("selected_choice_preview"),
        .observedCursorIndex = reader.optionalInt("observed_cursor_index"),
        .observedCheckedIndexes = requiredIntList(reader, "observed_checked_indexes"),
        .responseMechanism = reader.requiredString("response_mechanism"),
        .expectedResponsePlans = requiredPlanMap(reader, "expected_response_plans"),
        .manifestRule = reader.optionalString("manifest_rule"),
        .notes = requiredStringList(reader, record, "notes"),
    };
}

JSONValue PaneFixtureAnnotations::encode() const
{
    JSONValue::Object plans;
    for (const auto &[intent, steps] : expectedResponsePlans)
        plans.emplace(intent, encodeStringList(steps));
    JSONValue::Array checked;
    checked.reserve(observedCheckedIndexes.size());
    for (const std::int64_t index : observedCheckedIndexes)
        checked.emplace_back(index);

    // Empty lists and an empty plan map are written too, because decode requires their keys.
    JSONValue::Object object{
        {"name", JSONValue(name)},
        {"interaction_kind", JSONValue(interactionKind)},
        {"option_labels", encodeStringList(optionLabels)},
        {"option_descriptions", encodeStringList(optionDescriptions)},
        {"observed_checked_indexes", JSONValue(std::move(checked))},
        {"response_mechanism", JSONValue(responseMechanism)},
        {"expected_response_plans", JSONValue(std::move(plans))},
        {"notes", encodeStringList(notes)},
    };
    // The key is left out for an absent optional, which decode reads back as absent, so a round
    // trip gives an equal value.
    putIfPresent(object, "progress", progress);
    putIfPresent(object, "title", title);
    putIfPresent(object, "selected_choice_preview", selectedChoicePreview);
    putIfPresent(object, "observed_cursor_index", observedCursorIndex);
    putIfPresent(object, "manifest_rule", manifestRule);
    return JSONValue(std::move(object));
}

} // namespace velquin
