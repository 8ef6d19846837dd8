/*
 * Folds a log of JSON lines into its open escalations in one pass and a final filter. Each usable
 * line stores a question record, adds its id to sets of announced, confirmed, resolving or closed
 * ids, or changes a stored owner. The sets are joined with the questions only after the last line,
 * so an "answered" line closes its question even when it comes first.
 */
#include "HerdrClient/State/PiHarnessJournal.h"

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/State/EpochSeconds.h"
#include "HerdrClient/Support/Text/Trimming.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace velquin {

namespace {

// The string under `key`, or nothing when the value is no object, the key is missing or holds
// another type.
const std::string *stringMember(const JSONValue *object, std::string_view key)
{
    if (object == nullptr)
        return nullptr;
    const JSONValue *member = object->member(key);
    return member ? member->stringValue() : nullptr;
}

const std::string *nonBlankString(const JSONValue *object, std::string_view key)
{
    const std::string *text = stringMember(object, key);
    if (text == nullptr || text::trimmedFully(*text).empty())
        return nullptr;
    return text;
}

// An owner pane and a child are required, and without them there is no record. The remaining
// fields fall back to a default or stay unset, so a sparse record still shows up.
std::optional<EscalatedQuestion> questionRecord(const JSONValue &record, const std::string &id)
{
    EscalatedQuestion question;
    question.id = id;

    const std::string *owner = stringMember(record.member("owner"), "paneId");
    if (owner == nullptr)
        return std::nullopt;
    question.ownerPaneID = *owner;

    const JSONValue *child = record.member("child");
    const std::string *childKind = stringMember(child, "kind");
    const std::string *childPane = stringMember(child, "paneId");
    // Only this kind may be identified by its own id: {"kind":"pi-subagent","id":"a1"} gives
    // childPaneID "a1", while the same object with another kind and no "paneId" is rejected.
    if (childPane == nullptr && childKind != nullptr && *childKind == "pi-subagent")
        childPane = stringMember(child, "id");
    if (childPane == nullptr)
        return std::nullopt;
    question.childPaneID = *childPane;
    if (childKind != nullptr)
        question.childKind = *childKind;

    question.question = "Escalated question";
    const JSONValue *questions = record.member("questions");
    // Only the first entry supplies the text, header and options; later entries are ignored.
    const JSONValue *first = questions && questions->arrayValue() ? questions->element(0) : nullptr;
    if (first != nullptr && first->objectValue() != nullptr) {
        if (const std::string *text = stringMember(first, "question"))
            question.question = *text;
        if (const std::string *header = stringMember(first, "header"))
            question.header = *header;
        const JSONValue *options = first->member("options");
        if (options != nullptr && options->arrayValue() != nullptr) {
            for (const JSONValue &option : *options->arrayValue()) {
                if (const std::string *label = option.stringValue()) {
                    question.options.push_back(*label);
                    // Both lists grow together, so index i of optionDescriptions belongs to index
                    // i of options. An entry that is neither a string nor an object with a string
                    // "label" is left out of both.
                    question.optionDescriptions.emplace_back();
                } else if (const std::string *objectLabel = stringMember(&option, "label")) {
                    question.options.push_back(*objectLabel);
                    const std::string *description = stringMember(&option, "description");
                    question.optionDescriptions.push_back(description ? std::optional<std::string>(*description)
                                                                      : std::nullopt);
                }
            }
        }
    }

    // The first usable candidate is kept as written, untrimmed.
    const std::string *origin = nonBlankString(record.member("origin"), "paneId");
    if (origin == nullptr)
        origin = nonBlankString(record.member("work"), "originPane");
    if (origin != nullptr)
        question.originPaneID = *origin;

    // Milliseconds; a missing, non-numeric or unrepresentable value reads as 1970.
    const JSONValue *createdAt = record.member("createdAt");
    const std::optional<double> milliseconds = createdAt ? createdAt->doubleValue() : std::nullopt;
    const std::optional<TimePoint> since = milliseconds ? timePointFromEpochMilliseconds(*milliseconds) : std::nullopt;
    question.since = since.value_or(TimePoint{});
    return question;
}

} // namespace

PiHarnessJournal::PiHarnessJournal(std::string_view data)
{
    std::map<std::string, EscalatedQuestion> questions;
    std::set<std::string> announced;
    std::set<std::string> confirmed;
    std::set<std::string> resolving;
    std::set<std::string> closed;

    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        // A last line without a newline is still read; `start` then becomes data.size() + 1, which
        // ends the loop.
        if (end == std::string_view::npos)
            end = data.size();
        const std::string_view line = data.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;

        std::optional<JSONValue> value;
        try {
            value = JSONValue::parse(line);
        } catch (const JSONError &) {
            // A line cut off in the middle of a write costs only itself, not the rest of the
            // journal.
            continue;
        }
        if (value->objectValue() == nullptr)
            continue;
        const std::string *id = stringMember(&*value, "questionId");
        if (id == nullptr)
            continue;

        const JSONValue *type = value->member("type");
        // A line without "type" is a question record. A later one with the same id replaces the
        // whole earlier record, including an owner set by "rebound".
        if (type == nullptr) {
            if (std::optional<EscalatedQuestion> question = questionRecord(*value, *id))
                questions.insert_or_assign(*id, std::move(*question));
            continue;
        }
        const std::string *typeName = type->stringValue();
        if (typeName == nullptr)
            continue;
        if (*typeName == "escalate-intent") {
            // The intent alone is enough to list the question; it then appears with
            // notificationConfirmed false until an "escalated" line is found.
            announced.insert(*id);
        } else if (*typeName == "escalated") {
            announced.insert(*id);
            confirmed.insert(*id);
        } else if (*typeName == "resolve-intent") {
            resolving.insert(*id);
        } else if (*typeName == "answered" || *typeName == "escalation-resolved") {
            // Closing is final: no line takes an id out of this set, so a repeated question record
            // or a new "escalated" does not reopen it.
            closed.insert(*id);
        } else if (*typeName == "rebound") {
            // Acts only on a question recorded before it.
            const std::string *owner = stringMember(value->member("owner"), "paneId");
            const auto question = questions.find(*id);
            if (owner != nullptr && question != questions.end())
                question->second.ownerPaneID = *owner;
        }
    }

    // The map keeps ids ascending, which is the order of the result.
    for (auto &[id, question] : questions) {
        // For example, "escalated" and "resolve-intent" list the question with both flags true; an
        // added "answered" drops it.
        if (!announced.contains(id) || closed.contains(id))
            continue;
        question.notificationConfirmed = confirmed.contains(id);
        question.resolutionStarted = resolving.contains(id);
        escalations.push_back(std::move(question));
    }
}

} // namespace velquin
