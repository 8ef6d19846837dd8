/*
 * Turns one prompt into what the detail view and answer shelf draw. The constructor passes the
 * prompt's texts through the display helpers, builds one row per choice, then derives the control
 * flags from the prompt's kind, mechanism, capabilities and source. The static helpers hold shared
 * wording: unreadAskLine also supplies the start of two shelf warnings, and shownLine builds on
 * oneLine.
 */
#include "HerdrClient/Interaction/InteractionDisplayModel.h"

#include "HerdrClient/Support/Text/DisplayText.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Trimming.h"

#include <algorithm>
#include <set>

namespace velquin {

namespace {

// The shelf's warning while the manual controls are all a person has: where a key would reach pi's
// question unseen, nothing is sent from here at all.
std::string unreadAskSupport(UnreadAskCause cause)
{
    switch (cause) {
    case UnreadAskCause::notDrawn:
        return "pi\u2019s question is not on its screen, so nothing is sent from here until pi draws it.";
    case UnreadAskCause::underIntro:
        return "pi\u2019s question is hidden under its intro, so nothing is sent from here.";
    // These two causes leave the switch to share the line below, which gives for example "pi’s
    // question is taller than its pane. Answer it in the terminal."
    case UnreadAskCause::tallerThanPane:
    case UnreadAskCause::unreadDialog: break;
    }
    return std::string(InteractionDisplayModel::unreadAskLine(cause)) + " Answer it in the terminal.";
}

bool contains(const std::set<InteractionCapability> &capabilities, InteractionCapability capability)
{
    return capabilities.count(capability) != 0;
}

// Whether a click on a choice can be carried out as keys (or, natively, as a reply).
bool choicesAreReachable(const PendingInteraction &interaction, bool isNative)
{
    // A native prompt is answered by a reply, so neither shortcut keys nor a drawn cursor matter.
    if (isNative)
        return true;
    switch (interaction.presentation.mechanism) {
    case InteractionMechanism::numberedShortcut:
    case InteractionMechanism::explicitShortcut:
        // One choice without keys makes the whole list unreachable, since rows are not enabled one
        // by one.
        return std::all_of(interaction.choices.begin(), interaction.choices.end(),
                           [](const InteractionChoice &choice) { return !choice.shortcutKeys.empty(); });
    case InteractionMechanism::arrowNavigate:
    // Arrow steps are counted from the selected row, so without a known row there is no starting
    // point. Only its presence is checked here, not its range.
    case InteractionMechanism::multiSelect: return interaction.presentation.selectedChoiceIndex.has_value();
    case InteractionMechanism::textEntry:
    case InteractionMechanism::ambiguous:
    case InteractionMechanism::manual: return false;
    }
    return false;
}

} // namespace

std::string InteractionDisplayModel::oneLine(std::string_view text)
{
    return text::joined(text::splitAtWhitespace(text), " ");
}

std::string_view InteractionDisplayModel::unreadAskLine(UnreadAskCause cause)
{
    // The views returned point at string literals, so callers may keep them for as long as they
    // like.
    switch (cause) {
    case UnreadAskCause::notDrawn: return "pi\u2019s question is not on its screen yet.";
    case UnreadAskCause::underIntro: return "pi\u2019s question is hidden under its intro.";
    case UnreadAskCause::tallerThanPane: return "pi\u2019s question is taller than its pane.";
    case UnreadAskCause::unreadDialog:
        return "pi\u2019s question is on its screen in a dialog Velquin can\u2019t read.";
    }
    return "pi\u2019s question is not on its screen yet.";
}

std::string InteractionDisplayModel::shownLine(std::string_view text)
{
    // Bounded before joining, so a huge text is never split into pieces as a whole.
    const text::DisplayLimits field = text::DisplayLimits::field();
    // The line limit is deliberately the field's character limit, not 1: line breaks are still to
    // become spaces, and a limit of one line would drop everything after the first break before
    // oneLine could join it.
    const std::string bounded = text::boundedText(text, {.maxLines = field.maxLineCharacters,
                                                         .maxLineCharacters = field.maxLineCharacters,
                                                         .maxCombiningMarks = field.maxCombiningMarks});
    // The first cut can leave many lines, which joined may exceed the field's length, so the
    // single line is cut again.
    return text::displayText(
        oneLine(bounded),
        {.maxLines = 1, .maxLineCharacters = field.maxLineCharacters, .maxCombiningMarks = field.maxCombiningMarks});
}

std::optional<std::string> InteractionDisplayModel::progressTextOf(const std::optional<InteractionProgress> &progress)
{
    if (!progress)
        return std::nullopt;
    // Both numbers are needed for the "Question" form. With current 2, no total and 3 unanswered,
    // this is skipped and the result is "3 unanswered questions".
    if (progress->current && progress->total) {
        std::string text = "Question " + std::to_string(*progress->current) + "/" + std::to_string(*progress->total);
        if (progress->unanswered)
            text += " (" + std::to_string(*progress->unanswered) + " unanswered)";
        return text;
    }
    if (progress->unanswered)
        return std::to_string(*progress->unanswered) + " unanswered questions";
    return std::nullopt;
}

// The bool fields have no default values in the header, so the body must assign each of them on
// every path; a new flag needs the same, or the defaulted comparison reads an indeterminate value.
InteractionDisplayModel::InteractionDisplayModel(const PendingInteraction &interaction)
    : title(text::displayText(interaction.title)), body(text::displayText(interaction.body)),
      progressText(progressTextOf(interaction.progress)),
      selectedChoicePreview(text::displayText(interaction.presentation.selectedChoicePreview))
{
    const InteractionKind kind = interaction.kind;
    const InteractionMechanism mechanism = interaction.presentation.mechanism;
    const auto &capabilities = interaction.capabilities;
    const auto &selected = interaction.presentation.selectedChoiceIndex;
    const bool isNative = interaction.evidence.source == InteractionSourceKind::native;
    const bool takesMany = contains(capabilities, InteractionCapability::selectMany);
    // A set makes the lookup per row cheap and absorbs duplicates; an index that matches no row
    // simply has no effect.
    const std::set<std::int64_t> checked(interaction.presentation.checkedChoiceIndexes.begin(),
                                         interaction.presentation.checkedChoiceIndexes.end());

    choices.reserve(interaction.choices.size());
    for (std::size_t position = 0; position < interaction.choices.size(); ++position) {
        const InteractionChoice &choice = interaction.choices[position];
        // Signed, to compare directly with the selected and checked indexes, which count from 0 in
        // the prompt's own choice order. A selected index outside the list marks no row.
        const auto index = static_cast<std::int64_t>(position);
        choices.push_back(InteractionDisplayChoice{
            .index = index,
            .kind = choice.kind,
            .label = text::displayField(choice.label),
            .description = text::displayText(choice.description),
            .shortcutKeys = choice.shortcutKeys,
            .isSelected = selected.has_value() && *selected == index,
            // The submit row of a multi-select has no box.
            .isChecked = takesMany && choice.kind != InteractionChoiceKind::submit
                             ? std::optional<bool>(checked.count(index) != 0)
                             : std::nullopt,
        });
    }

    const bool entersText = contains(capabilities, InteractionCapability::enterText);
    // At most one of these two flags is true, because they test the mechanism in opposite ways. A
    // prompt that takes text but is neither in text entry nor a question gets neither.
    showsTextEntry = entersText && mechanism == InteractionMechanism::textEntry;
    showsBeginTextEntry =
        entersText && mechanism != InteractionMechanism::textEntry && kind == InteractionKind::question;
    // Permission and means are both required: a selectOne prompt steered by arrows with no
    // selected row stays unclickable.
    choicesAreActionable = (contains(capabilities, InteractionCapability::selectOne) || takesMany) &&
                           choicesAreReachable(interaction, isNative);
    showsCancel = contains(capabilities, InteractionCapability::deny);
    showsManualControls = true;
    // A native source is enough by itself, even for an unknown kind; other prompts need a clear
    // mechanism and a recognized kind.
    exposesStructuredSubmit =
        isNative || (mechanism != InteractionMechanism::ambiguous && mechanism != InteractionMechanism::manual &&
                     kind != InteractionKind::unknown);
    const bool hasSubmitStep = std::any_of(interaction.steps.begin(), interaction.steps.end(),
                                           [](const InteractionStep &step) { return step.isSubmit; });
    const bool hasSubmitRow =
        std::any_of(interaction.choices.begin(), interaction.choices.end(),
                    [](const InteractionChoice &choice) { return choice.kind == InteractionChoiceKind::submit; });
    // A multi-select with a submit step but no submit row also needs an active step, the position
    // from which the submit step would be reached. A review prompt qualifies whatever its
    // mechanism.
    showsExplicitSubmit = kind == InteractionKind::reviewSubmit ||
                          (mechanism == InteractionMechanism::multiSelect &&
                           (hasSubmitRow || (hasSubmitStep && interaction.presentation.activeStepIndex.has_value())));

    // Approvals that are neither native nor answered by explicit shortcuts keep these values, so
    // neither approval control is offered for them.
    approvalOnceAvailable = false;
    approvalPersistChoiceIndex = std::nullopt;
    if (kind == InteractionKind::approval) {
        if (isNative) {
            approvalOnceAvailable = true;
            // Native approvals go by position: with three choices the second one, index 1, is the
            // persisting one, while with two there is none.
            if (interaction.choices.size() >= 3)
                approvalPersistChoiceIndex = 1;
        } else if (mechanism == InteractionMechanism::explicitShortcut) {
            // Whole key lists are compared, so {"y"} matches but {"y", "enter"} does not. The
            // "once" key counts only on the first choice, whereas "persist" may sit on any row and
            // the first match wins.
            const std::vector<std::string> once{"y"};
            const std::vector<std::string> persist{"p"};
            approvalOnceAvailable = !interaction.choices.empty() && interaction.choices.front().shortcutKeys == once;
            for (std::size_t position = 0; position < interaction.choices.size(); ++position) {
                if (interaction.choices[position].shortcutKeys == persist) {
                    approvalPersistChoiceIndex = static_cast<std::int64_t>(position);
                    break;
                }
            }
        }
    }

    // Order decides which message wins: an unread question comes before an ambiguous mechanism,
    // and that before an unknown kind, so a prompt that is both ambiguous and unknown shows the
    // ambiguous text.
    if (const std::optional<UnreadAskCause> unread = interaction.evidence.publishedAskUnread)
        supportMessage = unreadAskSupport(*unread);
    else if (mechanism == InteractionMechanism::ambiguous)
        supportMessage = "Response mechanism is ambiguous — use manual controls.";
    else if (kind == InteractionKind::unknown)
        supportMessage = "Unrecognized prompt — use manual controls.";
    else
        supportMessage = "Responses are revalidated against the live prompt before sending.";

    // The prefix is added after bounding, so the limit covers the request alone.
    if (interaction.userPromptContext)
        userContextLine = "You: " + shownLine(*interaction.userPromptContext);
}

} // namespace velquin
