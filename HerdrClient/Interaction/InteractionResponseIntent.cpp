/*
 * Builds intents and turns them into text. The factories all go through one private constructor
 * that takes a case, an index, a checked flag and a text, and they pass 0, false or an empty
 * string for what their case does not carry. Those fixed fillers are what makes the defaulted
 * comparison reliable. For output, describe starts from the name rawValue gives and adds the
 * payloads of that case.
 */
#include "HerdrClient/Interaction/InteractionResponseIntent.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <utility>

namespace velquin {

// Stores what it is given without checking it: a negative index or an empty text is kept as is, so
// range checks belong to whoever uses the intent.
InteractionResponseIntent::InteractionResponseIntent(Kind kind, std::int64_t index, bool checked, std::string text)
    : m_kind(kind), m_index(index), m_checked(checked), m_text(std::move(text))
{
}

InteractionResponseIntent InteractionResponseIntent::previewChoice(std::int64_t choiceIndex)
{
    // The braced return calls the private constructor implicitly; marking that constructor
    // explicit would stop these factories from compiling.
    return {Kind::previewChoice, choiceIndex, false, {}};
}

InteractionResponseIntent InteractionResponseIntent::selectChoice(std::int64_t choiceIndex)
{
    return {Kind::selectChoice, choiceIndex, false, {}};
}

InteractionResponseIntent InteractionResponseIntent::setChoice(std::int64_t choiceIndex, bool checked)
{
    // Carries the wanted state, not a flip: setChoice(2, true) holds index 2 and checked true
    // whatever the box shows now.
    return {Kind::setChoice, choiceIndex, checked, {}};
}

InteractionResponseIntent InteractionResponseIntent::enterText(std::string text)
{
    // The 0 is a filler, not a reference to the first choice; the kind has to be looked at before
    // the index is used.
    return {Kind::enterText, 0, false, std::move(text)};
}

InteractionResponseIntent InteractionResponseIntent::submitText(std::string text)
{
    return {Kind::submitText, 0, false, std::move(text)};
}

InteractionResponseIntent InteractionResponseIntent::submitChoiceText(std::int64_t choiceIndex, std::string text)
{
    return {Kind::submitChoiceText, choiceIndex, false, std::move(text)};
}

InteractionResponseIntent InteractionResponseIntent::navigateToStep(std::int64_t stepIndex)
{
    return {Kind::navigateToStep, stepIndex, false, {}};
}

InteractionResponseIntent InteractionResponseIntent::beginTextEntry() { return {Kind::beginTextEntry, 0, false, {}}; }
InteractionResponseIntent InteractionResponseIntent::clearTextEntry() { return {Kind::clearTextEntry, 0, false, {}}; }
InteractionResponseIntent InteractionResponseIntent::navigatePrevious()
{
    return {Kind::navigatePrevious, 0, false, {}};
}
InteractionResponseIntent InteractionResponseIntent::navigateNext() { return {Kind::navigateNext, 0, false, {}}; }
InteractionResponseIntent InteractionResponseIntent::submit() { return {Kind::submit, 0, false, {}}; }
InteractionResponseIntent InteractionResponseIntent::approve() { return {Kind::approve, 0, false, {}}; }
InteractionResponseIntent InteractionResponseIntent::deny() { return {Kind::deny, 0, false, {}}; }
InteractionResponseIntent InteractionResponseIntent::cancel() { return {Kind::cancel, 0, false, {}}; }

std::string_view rawValue(InteractionResponseIntent::Kind kind)
{
    using Kind = InteractionResponseIntent::Kind;
    // Without a default label, a compiler that warns about unhandled enumerators can point here
    // when a case is added. The return after the switch serves values outside the enumeration.
    switch (kind) {
    case Kind::previewChoice: return "previewChoice";
    case Kind::selectChoice: return "selectChoice";
    case Kind::setChoice: return "setChoice";
    case Kind::enterText: return "enterText";
    case Kind::submitText: return "submitText";
    case Kind::submitChoiceText: return "submitChoiceText";
    case Kind::navigateToStep: return "navigateToStep";
    case Kind::beginTextEntry: return "beginTextEntry";
    case Kind::clearTextEntry: return "clearTextEntry";
    case Kind::navigatePrevious: return "navigatePrevious";
    case Kind::navigateNext: return "navigateNext";
    case Kind::submit: return "submit";
    case Kind::approve: return "approve";
    case Kind::deny: return "deny";
    case Kind::cancel: return "cancel";
    }
    return "unknown";
}

std::string describe(const InteractionResponseIntent &intent)
{
    using Kind = InteractionResponseIntent::Kind;
    std::string out(rawValue(intent.kind()));
    const std::string index = std::to_string(intent.index());
    switch (intent.kind()) {
    case Kind::previewChoice:
    case Kind::selectChoice:
    // The index is printed as stored, counting from 0, unlike the error sentences that add 1.
    case Kind::navigateToStep: return out + "(" + index + ")";
    case Kind::setChoice: return out + "(" + index + ", checked: " + (intent.checked() ? "true" : "false") + ")";
    case Kind::enterText:
    // Serializing as JSON adds the quotes and escapes quotes and line breaks inside the text, so
    // the payload's end stays clear and the result stays on one line.
    case Kind::submitText: return out + "(" + JSONValue(intent.text()).serialized() + ")";
    case Kind::submitChoiceText: return out + "(" + index + ", " + JSONValue(intent.text()).serialized() + ")";
    // Cases without a payload print their bare name. A new case that carries one also lands here,
    // without its payload, until it gets its own label.
    default: return out;
    }
}

} // namespace velquin
