#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <optional>
#include <string>

namespace velquin {

// Why an intent could not be planned against a prompt. Nothing is ever partially planned.
// what() is the text to show: the user-facing sentence for the cases that have one, otherwise the
// plain form "InteractionPlanningError.<case>".
class InteractionPlanningError : public VelquinError {
public:
    enum class Kind {
        unsupportedIntent,  // the prompt does not offer this intent
        invalidChoice,      // a choice index outside the prompt's choices
        missingCursor,      // arrow navigation needed, but no row is shown selected
        ambiguousMechanism, // the prompt's way of answering is unclear
        emptyText,          // the text to send is empty
        terminalDraft,      // the terminal already holds typed text for that choice
        controlCharacters,  // the user's text holds characters that would act as key presses
    };

    explicit InteractionPlanningError(Kind kind);

    // The user-facing sentence; only terminalDraft and controlCharacters have one.
    std::optional<std::string> description() const;
    // A sentence for every case, for wherever the failure reaches a person.
    std::string userMessage() const override;

    friend bool operator==(const InteractionPlanningError &lhs, const InteractionPlanningError &rhs)
    {
        return lhs.kind == rhs.kind;
    }

    Kind kind;
};

std::string_view rawValue(InteractionPlanningError::Kind kind);

} // namespace velquin
