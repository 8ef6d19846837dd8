/*
 * Gives each planning failure its wording. The sentence helper covers the two kinds that have a
 * fixed sentence, and the constructor, description() and userMessage() all ask it first, so those
 * two read the same everywhere. For the other kinds the three differ: a plain case name, none, and
 * a full sentence.
 */
#include "HerdrClient/Interaction/InteractionPlanningError.h"

#include "HerdrClient/Actions/UserTextScreening.h"

namespace velquin {

namespace {

std::optional<std::string> sentence(InteractionPlanningError::Kind kind)
{
    switch (kind) {
    case InteractionPlanningError::Kind::terminalDraft:
        return "There's a draft in the terminal; answer there or clear it. Nothing was sent.";
    case InteractionPlanningError::Kind::controlCharacters: return std::string(keyPressControlsRefusal);
    // A new kind lands here without a compiler warning and then counts as having no sentence.
    default: return std::nullopt;
    }
}

std::string shownText(InteractionPlanningError::Kind kind)
{
    if (auto text = sentence(kind))
        return *text;
    // For example, invalidChoice gives "InteractionPlanningError.invalidChoice".
    return "InteractionPlanningError." + std::string(rawValue(kind));
}

} // namespace

// The base is built before the kind member, so shownText must work from the parameter, which hides
// the member here.
InteractionPlanningError::InteractionPlanningError(Kind kind) : VelquinError(shownText(kind)), kind(kind) {}

std::optional<std::string> InteractionPlanningError::description() const { return sentence(kind); }

std::string InteractionPlanningError::userMessage() const
{
    if (std::optional<std::string> text = sentence(kind))
        return *text;
    switch (kind) {
    case Kind::unsupportedIntent: return "This prompt doesn't take that answer. Nothing was sent.";
    case Kind::invalidChoice: return "That choice isn't on the prompt. Nothing was sent.";
    case Kind::missingCursor:
        return "Couldn't tell which row of the prompt is selected, so the answer can't be steered. Nothing was sent.";
    case Kind::ambiguousMechanism:
        return "Couldn't tell how this prompt takes an answer; answer it in the terminal. Nothing was sent.";
    case Kind::emptyText: return "There's no text to send. Nothing was sent.";
    // Both have already returned above; they are listed to keep the switch complete without a
    // default.
    case Kind::terminalDraft:
    case Kind::controlCharacters: break;
    }
    return what();
}

std::string_view rawValue(InteractionPlanningError::Kind kind)
{
    using Kind = InteractionPlanningError::Kind;
    switch (kind) {
    case Kind::unsupportedIntent: return "unsupportedIntent";
    case Kind::invalidChoice: return "invalidChoice";
    case Kind::missingCursor: return "missingCursor";
    case Kind::ambiguousMechanism: return "ambiguousMechanism";
    case Kind::emptyText: return "emptyText";
    case Kind::terminalDraft: return "terminalDraft";
    case Kind::controlCharacters: return "controlCharacters";
    }
    return "unknown";
}

} // namespace velquin
