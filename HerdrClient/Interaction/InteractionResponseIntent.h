#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velquin {

// What the user chose to do with a prompt. A plain value: build it with one of the factories,
// compare with ==. Payloads a case does not carry stay at their defaults, so equality is "same
// case, equal payloads".
class InteractionResponseIntent {
public:
    enum class Kind {
        previewChoice,    // move the cursor onto a choice without confirming it (index)
        selectChoice,     // pick a choice (index)
        setChoice,        // make a multi-select choice checked or unchecked (index, checked)
        enterText,        // type into the active text field without confirming (text)
        submitText,       // type into the active text field and confirm (text)
        submitChoiceText, // move onto a text-entry choice, type and confirm (index, text)
        navigateToStep,   // move the step bar to a step (index)
        beginTextEntry,
        clearTextEntry,
        navigatePrevious,
        navigateNext,
        submit,
        approve,
        deny,
        cancel,
    };

    static InteractionResponseIntent previewChoice(std::int64_t choiceIndex);
    static InteractionResponseIntent selectChoice(std::int64_t choiceIndex);
    static InteractionResponseIntent setChoice(std::int64_t choiceIndex, bool checked);
    static InteractionResponseIntent enterText(std::string text);
    static InteractionResponseIntent submitText(std::string text);
    static InteractionResponseIntent submitChoiceText(std::int64_t choiceIndex, std::string text);
    static InteractionResponseIntent navigateToStep(std::int64_t stepIndex);
    static InteractionResponseIntent beginTextEntry();
    static InteractionResponseIntent clearTextEntry();
    static InteractionResponseIntent navigatePrevious();
    static InteractionResponseIntent navigateNext();
    static InteractionResponseIntent submit();
    static InteractionResponseIntent approve();
    static InteractionResponseIntent deny();
    static InteractionResponseIntent cancel();

    Kind kind() const { return m_kind; }
    // The choice index of previewChoice, selectChoice, setChoice and submitChoiceText, or the step
    // index of navigateToStep; 0 for the other cases.
    std::int64_t index() const { return m_index; }
    // setChoice only; false for the other cases.
    bool checked() const { return m_checked; }
    // enterText, submitText and submitChoiceText; empty for the other cases.
    const std::string &text() const { return m_text; }

    friend bool operator==(const InteractionResponseIntent &, const InteractionResponseIntent &) = default;

private:
    InteractionResponseIntent(Kind kind, std::int64_t index, bool checked, std::string text);

    Kind m_kind;
    std::int64_t m_index;
    bool m_checked;
    std::string m_text;
};

// The case name, e.g. "selectChoice".
std::string_view rawValue(InteractionResponseIntent::Kind kind);
// Plain textual form: the case name with its labelled payloads, e.g.
// `setChoice(2, checked: true)` or `submitText("yes")`.
std::string describe(const InteractionResponseIntent &intent);

} // namespace velquin
