#pragma once

#include "HerdrClient/Interaction/InteractionDisplayChoice.h"
#include "HerdrClient/Prompts/PendingInteraction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// What the prompt detail and its answer shelf show for one prompt: its texts, the choice rows and
// which answer controls to offer. A pure projection of the prompt, rebuilt whenever it is drawn.
// Its texts are bounded and show controls as markers; answers use the prompt's own texts.
struct InteractionDisplayModel {
    explicit InteractionDisplayModel(const PendingInteraction &interaction);

    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<std::string> progressText;
    std::vector<InteractionDisplayChoice> choices;
    bool showsTextEntry;
    bool showsBeginTextEntry;  // a button that starts typing an own answer to a question
    bool choicesAreActionable; // a click on a choice can answer the prompt
    bool showsCancel;
    bool showsManualControls; // always offered
    bool exposesStructuredSubmit;
    bool showsExplicitSubmit;
    bool approvalOnceAvailable;
    std::optional<std::int64_t> approvalPersistChoiceIndex;
    std::optional<std::string> supportMessage;
    std::optional<std::string> userContextLine; // "You: " and the user's request on one line
    std::optional<std::string> selectedChoicePreview;

    // The wording of a progress (named apart from the field it fills): "Question 2/5 (3 unanswered)", "1 unanswered
    // questions", or none.
    static std::optional<std::string> progressTextOf(const std::optional<InteractionProgress> &progress);

    // The text cut at white space and line breaks, the pieces joined with single spaces.
    static std::string oneLine(std::string_view text);

    // oneLine ready to show: bounded to a field's length and with its controls marked.
    static std::string shownLine(std::string_view text);

    // Why pi's published question cannot be answered from its screen, in one sentence.
    static std::string_view unreadAskLine(UnreadAskCause cause);

    friend bool operator==(const InteractionDisplayModel &, const InteractionDisplayModel &) = default;
};

} // namespace velquin
