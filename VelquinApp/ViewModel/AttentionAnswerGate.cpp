#include "VelquinApp/ViewModel/AttentionAnswerGate.h"

#include "HerdrClient/Interaction/InteractionPlanningError.h"
#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/Normalization.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"

#include <algorithm>
#include <array>

namespace velquin::AttentionAnswerGate {

namespace {

using Kind = InteractionResponseIntent::Kind;

bool isSpaceOrPunctuation(char32_t codePoint)
{
    return text::isWhitespaceOrNewline(codePoint) || text::isPunctuation(codePoint);
}

bool carriesChoiceIndex(Kind kind)
{
    return kind == Kind::previewChoice || kind == Kind::selectChoice || kind == Kind::setChoice ||
           kind == Kind::submitChoiceText;
}

// The intent presses a choice of the prompt: one it names, or the one that approves. An unread
// prompt (no adapter knew it) has nothing to say no with either.
bool pressesAChoice(Kind kind, const PendingInteraction &prompt)
{
    if (carriesChoiceIndex(kind) || kind == Kind::approve)
        return true;
    return prompt.kind == InteractionKind::unknown && (kind == Kind::deny || kind == Kind::cancel);
}

bool isInside(std::int64_t index, const PendingInteraction &prompt)
{
    return index >= 0 && static_cast<std::size_t>(index) < prompt.choices.size();
}

} // namespace

bool isArmed(const HardFloorVerdict &verdict, std::string_view typedConfirmation)
{
    return text::canonicallyEqual(typedConfirmation, verdict.target);
}

std::optional<std::string> armRefusal(const HardFloorVerdict &verdict, std::string_view typedConfirmation)
{
    if (isArmed(verdict, typedConfirmation))
        return std::nullopt;
    return "Type " + verdict.target + " to arm this " + text::lowercased(title(verdict.category)) +
           " action. Nothing was sent.";
}

bool isRefusal(std::string_view label)
{
    static constexpr std::array<std::string_view, 5> words{"deny", "cancel", "reject", "decline", "abort"};
    const std::string word =
        text::trimmedWhere(text::lowercased(RecommendedChoiceOrder::displayLabel(label)), &isSpaceOrPunctuation);
    for (const std::string_view refusal : words) {
        if (word == refusal)
            return true;
    }
    return false;
}

bool isDecliningChoice(std::string_view label)
{
    static constexpr std::array<std::string_view, 6> words{"no", "deny", "cancel", "reject", "decline", "abort"};
    const std::string lowered = text::lowercased(RecommendedChoiceOrder::displayLabel(label));
    const std::string trimmed = text::trimmedWhere(lowered, &isSpaceOrPunctuation);
    const std::size_t wordEnd = trimmed.find_first_of(" \t,.;:!?()");
    const std::string_view first = std::string_view(trimmed).substr(0, wordEnd);
    return std::find(words.begin(), words.end(), first) != words.end();
}

bool needsArming(const InteractionResponseIntent &intent)
{
    switch (intent.kind()) {
    case Kind::navigateToStep:
    case Kind::clearTextEntry:
    case Kind::navigatePrevious:
    case Kind::navigateNext:
    case Kind::deny:
    case Kind::cancel: return false;
    case Kind::previewChoice:
    case Kind::selectChoice:
    case Kind::setChoice:
    case Kind::enterText:
    case Kind::submitText:
    case Kind::submitChoiceText:
    case Kind::beginTextEntry:
    case Kind::submit:
    case Kind::approve: return true;
    }
    return true;
}

std::optional<std::string> answerRefusal(const Input &input, const InteractionResponseIntent &intent)
{
    if (!input.hasSelection)
        return std::nullopt;
    const bool blocked = input.status == RollupStatus::blocked;
    if (!blocked && input.escalationCanAnswer == false)
        return std::string(escalationCardRefusal);
    // A dialog of pi's that is drawn but not read is the terminal's to answer, by hand; where no dialog
    // is drawn, any key would reach the question unseen.
    if (const std::optional<UnreadAskCause> unread =
            input.prompt ? input.prompt->evidence.publishedAskUnread : std::nullopt) {
        if (*unread == UnreadAskCause::underIntro)
            return std::string(introAskRefusal);
        if (*unread == UnreadAskCause::notDrawn)
            return std::string(hiddenAskRefusal);
    }
    if (intent.kind() == Kind::submitChoiceText && input.prompt && isInside(intent.index(), *input.prompt)) {
        const InteractionChoice &choice = input.prompt->choices[static_cast<std::size_t>(intent.index())];
        if (choice.draft && !choice.draft->empty())
            return InteractionPlanningError(InteractionPlanningError::Kind::terminalDraft).description().value_or("");
    }
    // Nothing on such a prompt is Velquin's to press: the person answers it by hand.
    if (input.prompt && input.prompt->choices.empty() && pressesAChoice(intent.kind(), *input.prompt))
        return std::string(noChoicesRefusal);
    // A stale view or the automation channel may name a choice the prompt does not have.
    if (carriesChoiceIndex(intent.kind()) && input.prompt && !isInside(intent.index(), *input.prompt))
        return std::string(choiceOutOfRangeRefusal);
    if (!input.isRoot)
        return std::string(workerRefusal);
    // Saying no to the prompt is never locked behind arming, whichever row says it.
    const bool declines = intent.kind() == Kind::selectChoice && input.prompt &&
                          isInside(intent.index(), *input.prompt) &&
                          isDecliningChoice(input.prompt->choices[static_cast<std::size_t>(intent.index())].label);
    if (input.floor && needsArming(intent) && !declines)
        return armRefusal(*input.floor, input.typedConfirmation);
    return std::nullopt;
}

std::string askKey(std::optional<RollupStatus> status, const std::optional<std::string> &escalationQuestionID,
                   const std::optional<NeedsHumanSignal> &signal, const std::optional<PendingInteraction> &prompt)
{
    if (status != RollupStatus::blocked && escalationQuestionID)
        return "escalation:" + *escalationQuestionID;
    if (signal)
        return "nh:" + signal->id;
    if (prompt)
        return "screen:" + prompt->fingerprint().rawValue;
    return "screen:none";
}

} // namespace velquin::AttentionAnswerGate
