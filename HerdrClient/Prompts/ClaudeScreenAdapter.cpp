#include "HerdrClient/Prompts/ClaudeScreenAdapter.h"

#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Support/Text/Text.h"

#include <charconv>
#include <utility>

namespace velquin {

namespace {

// A dashed separator of the edit preview: at least 8 characters, every one U+254C.
bool isDiffSeparator(std::string_view line)
{
    const std::string trimmedLine = text::trimmedFully(line);
    std::size_t count = 0;
    bool dashesOnly = true;
    text::forEachGrapheme(trimmedLine, [&](std::string_view character) {
        dashesOnly = character == "\u254C";
        ++count;
        return dashesOnly;
    });
    return dashesOnly && count >= 8;
}

const GenericScreenAdapter &genericAdapter()
{
    static const GenericScreenAdapter adapter;
    return adapter;
}

} // namespace

ClaudeScreenAdapter::ClaudeScreenAdapter() : adapterID_("claude-screen"), agentIDs_{"claude"} {}

const std::vector<std::string> &ClaudeScreenAdapter::blockMarkers()
{
    static const std::vector<std::string> markers{
        "do you want to proceed?",
        "do you want to make this edit",
        "esc to cancel",
        "enter to select",
        "tab/arrow keys to navigate",
        "enter to select \u00B7",
        "ready to submit",
        "you have not answered",
    };
    return markers;
}

const std::vector<std::string> &ClaudeScreenAdapter::approvalMarkers()
{
    static const std::vector<std::string> markers{"do you want to"};
    return markers;
}

const std::vector<std::string> &ClaudeScreenAdapter::denyMarkers()
{
    static const std::vector<std::string> markers{"esc to cancel", "(esc)"};
    return markers;
}

const std::vector<std::string> &ClaudeScreenAdapter::navigationMarkers()
{
    static const std::vector<std::string> markers{"to navigate", "\u2191/\u2193", "tab to amend"};
    return markers;
}

PendingInteraction ClaudeScreenAdapter::parse(const ScreenAdapterInput &input) const
{
    std::string text = normalizedText(input);
    const std::optional<std::string> region = PromptClassifier::latestInteractionRegion(text);
    if (!region) {
        return genericAdapter().parse(input);
    }
    const std::string lower = text::lowercased(*region);
    if (!text::containsAny(lower, blockMarkers())) {
        return genericAdapter().parse(input);
    }
    const std::vector<ParsedTerminalOption> options = PromptClassifier::parseNumberedOptions(*region);
    if (options.empty()) {
        return genericAdapter().parse(input);
    }

    const bool isApproval = text::containsAny(lower, approvalMarkers());
    std::optional<std::string> title = PromptClassifier::parseQuestionTitle(*region);
    const std::vector<ParsedTerminalStep> steps =
        PromptClassifier::parseWizardSteps(*region, input.currentTabLabel);

    std::optional<std::size_t> currentStep;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        if (steps[index].isCurrent) {
            currentStep = index;
            break;
        }
    }
    bool hasSubmitAnswers = false;
    bool hasCheckBox = false;
    bool hasSelected = false;
    bool hasTextEntry = false;
    for (const ParsedTerminalOption &option : options) {
        hasSubmitAnswers = hasSubmitAnswers || text::equalsIgnoringCase(option.label, "Submit answers");
        hasCheckBox = hasCheckBox || option.isChecked.has_value();
        hasSelected = hasSelected || option.isSelected;
        hasTextEntry = hasTextEntry || option.isTextEntry;
    }
    const bool isReview = currentStep && steps[*currentStep].isSubmit && hasSubmitAnswers;

    InteractionMechanism mechanism = InteractionMechanism::numberedShortcut;
    InteractionCapability baseCapability = InteractionCapability::selectOne;
    if (hasCheckBox) {
        mechanism = InteractionMechanism::multiSelect;
        baseCapability = InteractionCapability::selectMany;
    } else if (text::containsAny(lower, navigationMarkers()) && hasSelected) {
        mechanism = InteractionMechanism::arrowNavigate;
    }

    std::set<InteractionCapability> capabilities{baseCapability};
    if (text::containsAny(lower, denyMarkers())) {
        capabilities.insert(InteractionCapability::deny);
    }
    if (hasTextEntry) {
        capabilities.insert(InteractionCapability::enterText);
    }
    if (steps.size() >= 2) {
        capabilities.insert(InteractionCapability::navigateSteps);
    }
    if (isApproval) {
        capabilities.insert(InteractionCapability::approve);
    }

    // The submit tab is no question of its own.
    std::optional<InteractionProgress> progress;
    std::int64_t questionSteps = 0;
    std::int64_t unanswered = 0;
    for (const ParsedTerminalStep &step : steps) {
        if (!step.isSubmit) {
            ++questionSteps;
            unanswered += step.isAnswered ? 0 : 1;
        }
    }
    if (questionSteps > 0) {
        std::optional<std::int64_t> current;
        if (isReview) {
            current = questionSteps;
        } else if (currentStep) {
            current = static_cast<std::int64_t>(*currentStep) + 1;
        }
        progress = InteractionProgress{.current = current, .total = questionSteps,
                                       .unanswered = unanswered};
    }

    InteractionKind kind = InteractionKind::question;
    std::optional<std::string> body;
    if (isApproval) {
        kind = InteractionKind::approval;
        body = PromptClassifier::interactionBody(*region, title);
    } else if (isReview) {
        kind = InteractionKind::reviewSubmit;
    }

    std::vector<InteractionChoice> choices;
    std::optional<std::int64_t> selectedChoiceIndex;
    std::vector<std::int64_t> checkedChoiceIndexes;
    for (std::size_t index = 0; index < options.size(); ++index) {
        const ParsedTerminalOption &option = options[index];
        InteractionChoiceKind choiceKind = InteractionChoiceKind::option;
        if (option.isTextEntry) {
            choiceKind = InteractionChoiceKind::textEntry;
        } else if (isReview && text::equalsIgnoringCase(option.label, "Submit answers")) {
            choiceKind = InteractionChoiceKind::submit;
        } else if (isReview && text::equalsIgnoringCase(option.label, "Cancel")) {
            choiceKind = InteractionChoiceKind::cancel;
        }
        choices.push_back({.kind = choiceKind,
                           .label = option.label,
                           .description = option.description,
                           .shortcutKeys = {},
                           .draft = std::nullopt});
        if (option.isSelected && !selectedChoiceIndex) {
            selectedChoiceIndex = static_cast<std::int64_t>(index);
        }
        if (option.isChecked == true) {
            checkedChoiceIndexes.push_back(static_cast<std::int64_t>(index));
        }
    }

    std::vector<InteractionStep> interactionSteps;
    for (const ParsedTerminalStep &step : steps) {
        interactionSteps.push_back(
            {.label = step.label, .isAnswered = step.isAnswered, .isSubmit = step.isSubmit});
    }
    std::optional<std::int64_t> activeStepIndex;
    if (currentStep) {
        activeStepIndex = static_cast<std::int64_t>(*currentStep);
    }

    std::optional<InteractionContentEvidence> contentEvidence = parseDiffEvidence(*region);
    InteractionEvidence evidence{.source = InteractionSourceKind::screen,
                                 .providerID = adapterID_,
                                 .agentID = input.agentID,
                                 .paneRevision = evidenceRevision(input.paneRevision),
                                 .confidence = InteractionConfidence::exact,
                                 .capturedText = std::move(text)};
    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = kind,
        .title = std::move(title),
        .header = std::nullopt,
        .body = std::move(body),
        .progress = progress,
        .choices = std::move(choices),
        .steps = std::move(interactionSteps),
        .presentation = InteractionPresentation(selectedChoiceIndex, std::move(checkedChoiceIndexes),
                                                activeStepIndex, mechanism,
                                                PromptClassifier::selectedChoicePreview(*region)),
        .capabilities = std::move(capabilities),
        .evidence = std::move(evidence),
        .contentEvidence = std::move(contentEvidence),
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

std::optional<InteractionContentEvidence>
ClaudeScreenAdapter::parseDiffEvidence(const std::string &region)
{
    const std::vector<std::string> lines = text::splitAtLineFeeds(region);

    std::optional<std::size_t> editLine;
    for (std::size_t index = lines.size(); index-- > 0;) {
        if (text::trimmedFully(lines[index]) == "Edit file") {
            editLine = index;
            break;
        }
    }
    if (!editLine || *editLine + 1 >= lines.size()) {
        return std::nullopt;
    }
    std::string filePath = text::trimmedFully(lines[*editLine + 1]);
    if (filePath.empty()) {
        return std::nullopt;
    }

    std::optional<std::size_t> opening;
    std::optional<std::size_t> closing;
    for (std::size_t index = *editLine + 2; index < lines.size(); ++index) {
        if (!isDiffSeparator(lines[index])) {
            continue;
        }
        if (!opening) {
            opening = index;
        } else {
            closing = index;
            break;
        }
    }
    if (!closing) {
        return std::nullopt;
    }

    InteractionDiffEvidence diff{.filePath = std::move(filePath), .lines = {}};
    bool changes = false;
    for (std::size_t index = *opening + 1; index < *closing; ++index) {
        if (std::optional<InteractionDiffLine> line = parseDiffLine(lines[index])) {
            changes = changes || line->kind != InteractionDiffLineKind::context;
            diff.lines.push_back(std::move(*line));
        }
    }
    if (!changes) {
        return std::nullopt;
    }
    return InteractionContentEvidence{std::move(diff)};
}

std::optional<InteractionDiffLine> ClaudeScreenAdapter::parseDiffLine(std::string_view line)
{
    static const std::optional<text::ICURegex> pattern = []() -> std::optional<text::ICURegex> {
        try {
            return text::ICURegex(R"(^\s*(\d+)\s+([+-]?)(.*)$)");
        } catch (const text::RegexError &) {
            return std::nullopt; // every line then counts as unparsable
        }
    }();
    if (!pattern) {
        return std::nullopt;
    }
    std::optional<text::RegexMatch> match;
    try {
        match = pattern->search(line);
    } catch (const text::RegexError &) {
        return std::nullopt;
    }
    if (!match) {
        return std::nullopt;
    }
    const std::string number = match->group(1).value_or("");
    const std::string sign = match->group(2).value_or("");
    std::string lineText = match->group(3).value_or("");

    // \d also takes other scripts' digits; only ASCII digits within 64 bits read as a number.
    std::int64_t lineNumber = 0;
    const char *end = number.data() + number.size();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const auto [stop, error] = std::from_chars(number.data(), end, lineNumber);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }

    InteractionDiffLineKind kind = InteractionDiffLineKind::context;
    if (sign == "-") {
        kind = InteractionDiffLineKind::removal;
    } else if (sign == "+") {
        kind = InteractionDiffLineKind::addition;
    }
    return InteractionDiffLine{.lineNumber = lineNumber, .kind = kind, .text = std::move(lineText)};
}

} // namespace velquin
