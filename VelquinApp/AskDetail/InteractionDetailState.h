#pragma once

#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/State/HardFloorVerdict.h"
#include "VelquinApp/AskDetail/AskDetailTone.h"
#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Everything the prompt detail view draws besides what it reads of the model each time.
struct InteractionDetailInput {
    PendingInteraction interaction;
    PaneInteractionPhase phase = PaneInteractionPhase::idle;
    // Present for question flows and explicit asks: selects the question-flow layout.
    std::optional<RecommendedChoiceOrder> recommended;
    std::optional<HardFloorVerdict> floor;
    // True when no floor applies or the typed confirmation arms it.
    bool floorArmed = true;
    // The prompt has not been on the screen for the settle time yet: its choices are drawn
    // disabled and Return answers none. A press on them still reaches the model's gate, which
    // refuses one aimed at a prompt that never reached the screen.
    bool settling = false;
    // The plain layout's row shown as the recommended answer, the one the send-recommended key sends.
    std::optional<std::int64_t> recommendedChoice = std::nullopt;

    // The caller's confirmation panel belongs in the view exactly then.
    bool showsFloorConfirm() const { return floor.has_value() && interaction.kind != InteractionKind::unknown; }

    friend bool operator==(const InteractionDetailInput &, const InteractionDetailInput &) = default;
};

// The same prompt as a view draws it: the record of the read that found it (the pane revision, the
// screen captured around it) is left out, so a re-read of an unchanged prompt compares equal.
bool drawsTheSame(const PendingInteraction &drawn, const PendingInteraction &next);

// A view's input that differs from the one it drew only by a re-read of the same prompt.
template <typename Input>
bool onlyReRead(const Input &drawn, const Input &next)
{
    if (!drawsTheSame(drawn.interaction, next.interaction))
        return false;
    Input kept = drawn;
    kept.interaction = next.interaction;
    return kept == next;
}

// What a view that drew `drawn` does to show `next`.
enum class DetailRedraw {
    // Nothing it draws changed (a re-read of the same prompt): every control stays, so a press
    // under way still lands on the control it began on.
    none,
    // Only whether the prompt still settles: the controls are restyled where they stand.
    settling,
    // The prompt or what gates its answers changed: the controls are built anew.
    rebuild,
};
DetailRedraw detailRedraw(const InteractionDetailInput &drawn, const InteractionDetailInput &next);

// The label of the user's shortcut that picks the choice at an index, if any.
using ChoiceShortcutLookup = std::function<std::optional<std::string>(std::int64_t choiceIndex)>;

// Said above the choices of an approval whose start the read left out.
inline constexpr std::string_view cutApprovalNotice =
    "Text was left out: only the last 256 KB of the pane can be read, so the start of this prompt, with what "
    "it asks to approve, is not shown. Check it in the terminal before you approve.";

// Said above the choices of a question whose start the read left out.
inline constexpr std::string_view cutQuestionNotice =
    "Text was left out: only the last 256 KB of the pane can be read, so the start of this question is not "
    "shown. Check it in the terminal before you answer.";

// Said above the choices of an approval whose dialog runs past the agent's screen.
inline constexpr std::string_view cutAnswersNotice =
    "Not all of this dialog is shown: some of the agent\u2019s answers are off its screen, so only the answers "
    "shown here can be picked. Check the rest in the terminal.";

// Said on the card of a pi agent that waits on the question it published while no dialog of it is
// on its screen: pi may not have drawn it yet.
inline constexpr std::string_view hiddenAskNotice =
    "pi\u2019s question is not on its screen yet, so it can\u2019t be answered from here. This card answers it once "
    "pi draws it.";

// The same while pi's first-start intro stands over the question: pi does not draw the question
// while the intro is up, and every key reaches the question unseen.
inline constexpr std::string_view introAskNotice =
    "pi\u2019s question is hidden under its intro: pi does not draw it while the intro is up, and every key goes to "
    "the question unseen, so nothing is sent from here. In the terminal, Escape dismisses the question (pi tells "
    "its model so) and a second Escape closes the intro.";

// The same while pi's dialog is on its screen but runs past its last row.
inline constexpr std::string_view tallAskNotice =
    "pi\u2019s question is on its screen but taller than its pane, so it can\u2019t be read whole here. Answer it "
    "in the terminal.";

// The same while pi's dialog is on its screen in a form this card does not read.
inline constexpr std::string_view unreadDialogAskNotice =
    "pi\u2019s question is on its screen in a dialog this card can\u2019t read. Answer it in the terminal.";

std::string_view unreadAskNotice(UnreadAskCause cause);

// What the card says of a dialog that draws a scrolling window of the agent's options: how many are
// off the agent's screen, and whether the card offers them (from the list the agent published) or
// they are answered in the terminal.
std::string choiceWindowNotice(const InteractionChoiceWindow &window);

// Said above the choices when the card cannot show all of what the prompt is about: the read left
// out the start of an approval or a question, or the agent's own dialog shows only part of the
// question, command or file (how much, as the agent says it), or some of the dialog's answers or options
// are off the agent's screen, or the agent's published question is not on its screen at all. Absent when
// everything is shown.
std::optional<std::string> leftOutNotice(const PendingInteraction &interaction);

// A question drawn as its title keeps a few lines there; the rest goes under it as prompt text,
// so a long question never pushes the choices out of sight.
inline constexpr std::size_t titleMaxCharacters = 120;
inline constexpr std::size_t titleMaxLines = 3;

struct TitleParts {
    std::string title;                              // ends with "…" when the rest follows
    std::optional<std::string> rest = std::nullopt; // starts with "…"

    friend bool operator==(const TitleParts &, const TitleParts &) = default;
};

// The shown title cut after titleMaxLines lines or titleMaxCharacters characters, at the last
// space in its second half where there is one.
TitleParts titleParts(const std::string &shownTitle);

// The plain layout: its elements top to bottom, and whether it is framed as an approval card.
struct PlainDetailLayout {
    enum class Element {
        progressHeader,
        title,
        userContext,
        cutNotice,
        floorConfirm,
        evidenceCard,
        promptText,
        choiceRows
    };

    bool framed = false;
    std::vector<Element> elements;
    // The question's short heading, drawn as a chip in the title row.
    std::optional<std::string> headerTag;
    // The title's first lines, and the prompt text: the rest of the title, then the body.
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> promptText = std::nullopt;
    // The prompt text is the pane's screen, whose live part is at the bottom.
    bool promptTextIsScreen = false;
    // The text of the cutNotice element.
    std::optional<std::string> cutNotice = std::nullopt;

    friend bool operator==(const PlainDetailLayout &, const PlainDetailLayout &) = default;
};

PlainDetailLayout plainDetailLayout(const InteractionDetailInput &input);

// The last `maxLines` lines of a pane's screen text, blank lines at its end left out: a prompt no
// reader recognised is drawn where the agent waits, at the bottom.
std::string screenTail(const std::string &screen, std::size_t maxLines);

// One chip of the question flow's step strip.
struct StepChip {
    std::int64_t index = 0;
    std::string text; // marker, one space, the label
    bool isActive = false;
    AskDetailTone textTone;
    AskDetailTone fill;

    friend bool operator==(const StepChip &, const StepChip &) = default;
};

// One numbered answer button of the question flow.
struct QuestionChoiceButton {
    std::int64_t index = 0; // into the prompt's choices
    std::string identifier; // "pi-choice-<index>"
    std::int64_t number = 0;
    std::string label;
    std::optional<std::string> description;
    bool isRecommended = false;
    std::optional<std::string> shortcut;
    // Drawn as answerable: off while a read or an answer is under way, an unarmed floor applies or
    // the prompt is settling.
    bool isEnabled = false;
    // The button takes a press (a settling prompt's still does, for the gate to judge).
    bool takesPress = false;
    // Return triggers it.
    bool isDefault = false;

    friend bool operator==(const QuestionChoiceButton &, const QuestionChoiceButton &) = default;
};

struct ReviewSection {
    std::vector<std::string> answerLines;
    std::string notice;
    // The notice names unanswered steps (blocked colour, warning symbol).
    bool noticeWarns = false;

    friend bool operator==(const ReviewSection &, const ReviewSection &) = default;
};

struct QuestionFlowLayout {
    bool showsStepStrip = false;
    std::vector<StepChip> chips;
    std::optional<std::string> counter;
    std::optional<std::string> headerTag;
    std::optional<std::string> title;
    // The rest of a long title, under it.
    std::optional<std::string> titleRest = std::nullopt;
    std::optional<std::string> cutNotice = std::nullopt;
    bool showsFloorConfirm = false;
    // Present on a review-and-submit screen, in place of the choice buttons.
    std::optional<ReviewSection> review;
    std::vector<QuestionChoiceButton> buttons;

    friend bool operator==(const QuestionFlowLayout &, const QuestionFlowLayout &) = default;
};

// Needs `input.recommended`; without it the layout holds only the header row.
QuestionFlowLayout questionFlowLayout(const InteractionDetailInput &input, const ChoiceShortcutLookup &choiceShortcut);

// The counter at the end of the step strip; none without a total.
std::optional<std::string> questionFlowCounter(const PendingInteraction &interaction);

// The colour of the step at `index`: active, answered or neither.
AskDetailTone stepTone(const PendingInteraction &interaction, const InteractionStep &step, std::int64_t index);

} // namespace velquin
