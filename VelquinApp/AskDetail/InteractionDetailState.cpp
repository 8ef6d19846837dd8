#include "VelquinApp/AskDetail/InteractionDetailState.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "HerdrClient/Interaction/InteractionDisplayText.h"
#include "HerdrClient/Prompts/OmittedQuestionStart.h"
#include "HerdrClient/Support/Text/DisplayText.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "VelquinApp/AskDetail/EvidenceCardState.h"

#include <utility>
#include <variant>

namespace velquin {

bool drawsTheSame(const PendingInteraction &drawn, const PendingInteraction &next)
{
    if (drawn.evidence.paneRevision == next.evidence.paneRevision &&
        drawn.evidence.capturedText == next.evidence.capturedText)
        return drawn == next;
    PendingInteraction reRead = drawn;
    reRead.evidence.paneRevision = next.evidence.paneRevision;
    reRead.evidence.capturedText = next.evidence.capturedText;
    return reRead == next;
}

DetailRedraw detailRedraw(const InteractionDetailInput &drawn, const InteractionDetailInput &next)
{
    // Another prompt rebuilds whatever else changed: the rest of the input is not looked at.
    if (!drawsTheSame(drawn.interaction, next.interaction))
        return DetailRedraw::rebuild;
    InteractionDetailInput kept = drawn;
    kept.interaction = next.interaction;
    if (kept == next)
        return DetailRedraw::none;
    kept.settling = next.settling;
    return kept == next ? DetailRedraw::settling : DetailRedraw::rebuild;
}

TitleParts titleParts(const std::string &shownTitle)
{
    std::size_t characters = 0;
    std::size_t lines = 1;
    std::size_t cut = std::string::npos;
    std::size_t lastSpace = std::string::npos;
    std::size_t offset = 0;
    bool cutAtLineBreak = false;
    text::forEachGrapheme(shownTitle, [&](std::string_view character) {
        if (characters == titleMaxCharacters || (character == "\n" && lines == titleMaxLines)) {
            cut = offset;
            cutAtLineBreak = character == "\n";
            return false;
        }
        if (character == "\n")
            ++lines;
        if (character == " " || character == "\n") {
            if (characters >= titleMaxCharacters / 2)
                lastSpace = offset;
        }
        ++characters;
        offset += character.size();
        return true;
    });
    if (cut == std::string::npos)
        return {shownTitle, std::nullopt};
    // A title of several lines keeps its last line whole: the next one goes under it.
    if (lastSpace != std::string::npos && !cutAtLineBreak)
        cut = lastSpace;
    const std::string_view ellipsis = text::displayEllipsis;
    std::string head = text::trimmedFully(std::string_view(shownTitle).substr(0, cut));
    std::string rest = text::trimmedFully(std::string_view(shownTitle).substr(cut));
    if (rest.empty())
        return {shownTitle, std::nullopt};
    return {head.append(ellipsis), std::string(ellipsis).append(rest)};
}

namespace {

constexpr std::string_view gutter = "\u2502";

// A question read from a pane cut above it whose text runs on from the top of what was read: its
// start, and the heading above it, were among the lines left out. The read's first line, "…",
// stands for those lines; the question may begin right under it or after more of its own lines
// that the reader did not take into the title (they end a sentence, say). A blank line between the
// cut and the question means the question was read whole.
bool questionStartCutAway(const PendingInteraction &interaction)
{
    if (interaction.kind != InteractionKind::question || !interaction.evidence.cutAbove || !interaction.title ||
        !interaction.evidence.capturedText)
        return false;
    const std::string &title = *interaction.title;
    std::string_view rest = *interaction.evidence.capturedText;
    bool first = true;
    bool inText = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string line = text::trimmedFully(rest.substr(0, end));
        // A question of more than one row stands behind the agent's gutter.
        if (line.starts_with(gutter))
            line = text::trimmedFully(std::string_view(line).substr(gutter.size()));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (first) {
            if (line != text::displayEllipsis)
                return false;
            first = false;
        } else if (line.empty()) {
            if (inText)
                return false;
        } else if (title.starts_with(line)) {
            return true;
        } else {
            inText = true;
        }
    }
    return false;
}

// The floor's one line of evidence is the whole command, so the confirmation shows all of it.
bool floorEvidenceIsWholeContent(const PendingInteraction &interaction, const HardFloorVerdict &floor)
{
    const auto *command = std::get_if<InteractionCommandEvidence>(&*interaction.contentEvidence);
    return command && !command->omitted && text::trimmedFully(command->command) == text::trimmedFully(floor.evidence);
}

// How much of the agent's dialog its own note says is left out, as a sentence's middle.
std::string dialogLeavesOut(const InteractionOmission &omitted)
{
    const std::string note = "\u201C" + text::displayField(omitted.marker) + "\u201D";
    if (omitted.lines)
        return "the agent\u2019s own dialog leaves out " + groupedCount(*omitted.lines) +
               (*omitted.lines == 1 ? " line (" : " lines (") + note + ").";
    if (!omitted.marker.empty())
        return "the agent\u2019s own dialog cuts it short (" + note + ").";
    return "the start of the agent\u2019s own dialog is above its screen.";
}

// What the card cannot show of what the prompt is about; the dialog's own answers aside.
std::optional<std::string> leftOutContentNotice(const PendingInteraction &interaction)
{
    if (approvalHeadCutAway(interaction))
        return std::string(cutApprovalNotice);
    if (questionStartCutAway(interaction))
        return std::string(cutQuestionNotice);
    if (const std::optional<InteractionOmission> scrolled = omittedQuestionStart(interaction))
        return "Not all of this question is shown: " + dialogLeavesOut(*scrolled) +
               " Check the whole question in the terminal before you answer.";
    const std::optional<InteractionOmission> omitted = omittedContent(interaction);
    if (!omitted)
        return std::nullopt;
    const bool isCommand = std::holds_alternative<InteractionCommandEvidence>(*interaction.contentEvidence);
    std::string notice = isCommand ? "Not all of this command is shown: " : "Not all of this file change is shown: ";
    notice += dialogLeavesOut(*omitted);
    notice += isCommand ? " Check the whole command in the terminal before you approve."
                        : " Check the whole change in the terminal.";
    return notice;
}

} // namespace

std::string choiceWindowNotice(const InteractionChoiceWindow &window)
{
    const std::int64_t off = window.total - window.shown;
    std::string notice = groupedCount(off) + " of the agent\u2019s " + groupedCount(window.total) +
                         (off == 1 ? " options is off its screen" : " options are off its screen");
    if (window.completed)
        return notice + "; all " + groupedCount(window.total) +
               " are here from the list the agent published, and a press moves its cursor to the one you pick.";
    return notice + ", so only the " + groupedCount(window.shown) +
           " on it can be picked here. Answer in the terminal to choose one of the others.";
}

std::string_view unreadAskNotice(UnreadAskCause cause)
{
    switch (cause) {
    case UnreadAskCause::notDrawn: return hiddenAskNotice;
    case UnreadAskCause::underIntro: return introAskNotice;
    case UnreadAskCause::tallerThanPane: return tallAskNotice;
    case UnreadAskCause::unreadDialog: return unreadDialogAskNotice;
    }
    return hiddenAskNotice;
}

std::optional<std::string> leftOutNotice(const PendingInteraction &interaction)
{
    if (const std::optional<UnreadAskCause> unread = interaction.evidence.publishedAskUnread)
        return std::string(unreadAskNotice(*unread));
    std::vector<std::string> notices;
    if (std::optional<std::string> content = leftOutContentNotice(interaction))
        notices.push_back(std::move(*content));
    if (interaction.evidence.answersCut)
        notices.emplace_back(cutAnswersNotice);
    if (interaction.evidence.choiceWindow)
        notices.push_back(choiceWindowNotice(*interaction.evidence.choiceWindow));
    if (notices.empty())
        return std::nullopt;
    return text::joined(notices, " ");
}

PlainDetailLayout plainDetailLayout(const InteractionDetailInput &input)
{
    using Element = PlainDetailLayout::Element;
    const PendingInteraction &interaction = input.interaction;
    const InteractionDisplayModel display(interaction);

    PlainDetailLayout layout;
    layout.framed = interaction.kind == InteractionKind::approval;
    layout.headerTag = withDisplayTexts(interaction).header;
    if (layout.headerTag && layout.headerTag->empty())
        layout.headerTag.reset();
    layout.promptTextIsScreen = interaction.kind == InteractionKind::unknown;
    if (display.progressText || !interaction.steps.empty())
        layout.elements.push_back(Element::progressHeader);
    std::optional<std::string> titleRest;
    if (display.title) {
        TitleParts parts = titleParts(*display.title);
        layout.title = std::move(parts.title);
        titleRest = std::move(parts.rest);
    }
    if (layout.title || layout.headerTag)
        layout.elements.push_back(Element::title);
    if (display.userContextLine)
        layout.elements.push_back(Element::userContext);
    // A cut approval says so above its command; a cut question under all of its text, above its choices.
    layout.cutNotice = leftOutNotice(interaction);
    const bool noticeAboveContent = layout.cutNotice && interaction.kind != InteractionKind::question;
    if (noticeAboveContent)
        layout.elements.push_back(Element::cutNotice);
    // A tool call has no card of its own: the prompt's text lists its arguments as the agent does.
    const bool evidenceCard = interaction.contentEvidence &&
                              !std::holds_alternative<InteractionToolCallEvidence>(*interaction.contentEvidence);
    // The confirmation shows one line of evidence: a command or change of more than that line is
    // shown above it too, so the card never shows less of what an answer approves than the agent does.
    const bool floorConfirm = input.showsFloorConfirm();
    if (evidenceCard && (!floorConfirm || !floorEvidenceIsWholeContent(interaction, *input.floor)))
        layout.elements.push_back(Element::evidenceCard);
    if (floorConfirm)
        layout.elements.push_back(Element::floorConfirm);
    std::vector<std::string> promptText;
    if (titleRest)
        promptText.push_back(std::move(*titleRest));
    if (!evidenceCard && display.body && !display.body->empty())
        promptText.push_back(*display.body);
    if (!promptText.empty()) {
        layout.promptText = text::joined(promptText, "\n\n");
        layout.elements.push_back(Element::promptText);
    }
    if (layout.cutNotice && !noticeAboveContent)
        layout.elements.push_back(Element::cutNotice);
    if (!(input.floor && interaction.kind == InteractionKind::approval))
        layout.elements.push_back(Element::choiceRows);
    return layout;
}

std::string screenTail(const std::string &screen, std::size_t maxLines)
{
    std::vector<std::string> lines = text::splitAtLineFeeds(screen);
    // A terminal pads its rows with blanks; kept, they would wrap into lines of their own.
    for (std::string &line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    while (!lines.empty() && text::trimmedFully(lines.back()).empty())
        lines.pop_back();
    const std::size_t first = lines.size() > maxLines ? lines.size() - maxLines : 0;
    return text::joined(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()),
                        "\n");
}

AskDetailTone stepTone(const PendingInteraction &interaction, const InteractionStep &step, std::int64_t index)
{
    if (interaction.presentation.activeStepIndex == index)
        return {AskDetailColour::primaryText, 1.0};
    if (step.isAnswered)
        return {AskDetailColour::done, 0.78};
    return {AskDetailColour::disabledText, 1.0};
}

std::optional<std::string> questionFlowCounter(const PendingInteraction &interaction)
{
    if (!interaction.progress || !interaction.progress->total)
        return std::nullopt;
    const std::int64_t total = *interaction.progress->total;
    if (interaction.kind == InteractionKind::reviewSubmit)
        return "Review \u00B7 " + std::to_string(total) + (total == 1 ? " answer" : " answers");
    const std::int64_t current = interaction.progress->current.value_or(1);
    return "Question " + std::to_string(current) + " of " + std::to_string(total);
}

namespace {

std::vector<StepChip> stepChips(const PendingInteraction &interaction)
{
    std::vector<StepChip> chips;
    for (std::size_t i = 0; i < interaction.steps.size(); ++i) {
        const InteractionStep &step = interaction.steps[i];
        if (step.isSubmit)
            continue;
        const auto index = static_cast<std::int64_t>(i);
        StepChip chip;
        chip.index = index;
        chip.isActive = interaction.presentation.activeStepIndex == index;
        const std::string marker = step.isAnswered && !chip.isActive ? "\u2713" : std::to_string(index + 1);
        chip.text = marker + " " + step.label;
        chip.textTone = chip.isActive     ? AskDetailTone{AskDetailColour::primaryText}
                        : step.isAnswered ? AskDetailTone{AskDetailColour::done}
                                          : AskDetailTone{AskDetailColour::secondaryText};
        chip.fill = {chip.isActive ? AskDetailColour::selected : AskDetailColour::elevated};
        chips.push_back(std::move(chip));
    }
    return chips;
}

ReviewSection reviewSection(const PendingInteraction &interaction)
{
    ReviewSection review;
    for (std::string &line : text::splitAtLineFeeds(interaction.body.value_or(""))) {
        if (!line.empty())
            review.answerLines.push_back(std::move(line));
    }
    std::vector<std::string> unanswered;
    for (const InteractionStep &step : interaction.steps) {
        if (!step.isAnswered && !step.isSubmit)
            unanswered.push_back(step.label);
    }
    if (unanswered.empty()) {
        review.notice = "Every answer is picked. Submit sends them all after a fresh read.";
    } else {
        review.notice =
            "Not answered yet: " + text::joined(unanswered, ", ") + ". Submit would send the rest without it.";
        review.noticeWarns = true;
    }
    return review;
}

} // namespace

QuestionFlowLayout questionFlowLayout(const InteractionDetailInput &input, const ChoiceShortcutLookup &choiceShortcut)
{
    // Texts only: indexes and kinds are the same as the prompt's, and answers go by index.
    const PendingInteraction interaction = withDisplayTexts(input.interaction);
    QuestionFlowLayout layout;
    layout.showsStepStrip = !interaction.steps.empty();
    if (layout.showsStepStrip) {
        layout.chips = stepChips(interaction);
        layout.counter = questionFlowCounter(interaction);
    }
    layout.headerTag = interaction.header;
    if (interaction.title) {
        TitleParts parts = titleParts(*interaction.title);
        layout.title = std::move(parts.title);
        layout.titleRest = std::move(parts.rest);
    }
    layout.cutNotice = leftOutNotice(input.interaction);
    layout.showsFloorConfirm = input.showsFloorConfirm();
    if (interaction.kind == InteractionKind::reviewSubmit) {
        layout.review = reviewSection(interaction);
        return layout;
    }
    if (!input.recommended)
        return layout;
    const bool noFloor = !input.floor.has_value();
    const bool takesPress = input.phase == PaneInteractionPhase::idle && (noFloor || input.floorArmed);
    const bool isEnabled = takesPress && !input.settling;
    // Rows of a window of the agent's options carry the numbers of their places among all of them.
    const std::optional<InteractionChoiceWindow> &window = input.interaction.evidence.choiceWindow;
    const std::int64_t numberOffset = window && !window->completed ? window->first : 0;
    for (const std::int64_t k : input.recommended->order) {
        if (k < 0 || static_cast<std::size_t>(k) >= interaction.choices.size())
            continue; // the model never orders an index outside the prompt
        const InteractionChoice &choice = interaction.choices[static_cast<std::size_t>(k)];
        QuestionChoiceButton button;
        button.index = k;
        button.identifier = "pi-choice-" + std::to_string(k);
        button.number = numberOffset + k + 1;
        button.label = RecommendedChoiceOrder::displayLabel(choice.label);
        button.description = choice.description;
        button.isRecommended = noFloor && input.recommended->recommended == k;
        if (noFloor && k < 9 && choiceShortcut)
            button.shortcut = choiceShortcut(k);
        button.isEnabled = isEnabled;
        button.takesPress = takesPress;
        button.isDefault = button.isRecommended && isEnabled;
        layout.buttons.push_back(std::move(button));
    }
    return layout;
}

} // namespace velquin
