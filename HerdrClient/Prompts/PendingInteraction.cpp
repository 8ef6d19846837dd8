#include "HerdrClient/Prompts/PendingInteraction.h"

#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Protocol/SHA256Digest.h"
#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/EnumText.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <algorithm>

namespace velquin {

namespace {

constexpr std::array<std::string_view, 2> sourceKindTexts{"screen", "native"};
constexpr std::array<std::string_view, 5> kindTexts{"approval", "question", "reviewSubmit", "freeText", "unknown"};
constexpr std::array<std::string_view, 4> choiceKindTexts{"option", "textEntry", "submit", "cancel"};
constexpr std::array<std::string_view, 7> mechanismTexts{
    "numberedShortcut", "explicitShortcut", "arrowNavigate", "multiSelect", "textEntry", "ambiguous", "manual"};
constexpr std::array<std::string_view, 7> capabilityTexts{"approve",   "deny",          "selectOne",     "selectMany",
                                                          "enterText", "navigateSteps", "manualTerminal"};
constexpr std::array<std::string_view, 3> confidenceTexts{"exact", "inferred", "fallback"};
constexpr std::array<std::string_view, 3> diffLineKindTexts{"context", "removal", "addition"};
constexpr std::array<std::string_view, 4> safetyStateTexts{"fresh", "responding", "settled", "stale"};

// The canonical text: each part framed as "<UTF-8 byte length>:<part>", joined with "|". The
// length prefix keeps a "|" or ":" inside a text from making two part lists join alike.
class CanonicalText {
public:
    void append(std::string_view part)
    {
        if (!text_.empty())
            text_ += '|';
        text_ += std::to_string(part.size());
        text_ += ':';
        text_ += part;
    }

    void appendNormalized(const std::optional<std::string> &part) { append(PendingInteraction::normalize(part)); }

    void appendNumber(const std::optional<std::int64_t> &number)
    {
        append(number ? std::to_string(*number) : std::string());
    }

    const std::string &text() const { return text_; }

private:
    std::string text_;
};

std::int64_t countOfKind(const std::vector<InteractionDiffLine> &lines, InteractionDiffLineKind kind)
{
    return std::count_if(lines.begin(), lines.end(),
                         [kind](const InteractionDiffLine &line) { return line.kind == kind; });
}

// Only a prompt whose content the agent cut short adds to the text, so every other prompt keeps
// the fingerprint it had.
void appendOmission(CanonicalText &canonical, const std::optional<InteractionOmission> &omitted)
{
    if (!omitted)
        return;
    canonical.append("omitted");
    canonical.appendNormalized(omitted->marker);
    canonical.appendNumber(omitted->lines);
}

} // namespace

std::string_view rawValue(InteractionSourceKind value) { return sourceKindTexts[static_cast<std::size_t>(value)]; }
std::string_view rawValue(InteractionKind value) { return kindTexts[static_cast<std::size_t>(value)]; }
std::string_view rawValue(InteractionChoiceKind value) { return choiceKindTexts[static_cast<std::size_t>(value)]; }
std::string_view rawValue(InteractionMechanism value) { return mechanismTexts[static_cast<std::size_t>(value)]; }
std::string_view rawValue(InteractionCapability value) { return capabilityTexts[static_cast<std::size_t>(value)]; }
std::string_view rawValue(InteractionConfidence value) { return confidenceTexts[static_cast<std::size_t>(value)]; }
std::string_view rawValue(InteractionDiffLineKind value) { return diffLineKindTexts[static_cast<std::size_t>(value)]; }
std::string_view rawValue(InteractionSafetyState value) { return safetyStateTexts[static_cast<std::size_t>(value)]; }

std::optional<InteractionSourceKind> interactionSourceKindFromRawValue(std::string_view text)
{
    return text::enumFromText<InteractionSourceKind>(sourceKindTexts, text);
}
std::optional<InteractionKind> interactionKindFromRawValue(std::string_view text)
{
    return text::enumFromText<InteractionKind>(kindTexts, text);
}
std::optional<InteractionChoiceKind> interactionChoiceKindFromRawValue(std::string_view text)
{
    return text::enumFromText<InteractionChoiceKind>(choiceKindTexts, text);
}
std::optional<InteractionMechanism> interactionMechanismFromRawValue(std::string_view text)
{
    return text::enumFromText<InteractionMechanism>(mechanismTexts, text);
}
std::optional<InteractionCapability> interactionCapabilityFromRawValue(std::string_view text)
{
    return text::enumFromText<InteractionCapability>(capabilityTexts, text);
}
std::optional<InteractionConfidence> interactionConfidenceFromRawValue(std::string_view text)
{
    return text::enumFromText<InteractionConfidence>(confidenceTexts, text);
}
std::optional<InteractionDiffLineKind> interactionDiffLineKindFromRawValue(std::string_view text)
{
    return text::enumFromText<InteractionDiffLineKind>(diffLineKindTexts, text);
}
std::optional<InteractionSafetyState> interactionSafetyStateFromRawValue(std::string_view text)
{
    return text::enumFromText<InteractionSafetyState>(safetyStateTexts, text);
}

InteractionPresentation::InteractionPresentation(std::optional<std::int64_t> selectedChoiceIndex,
                                                 std::vector<std::int64_t> checkedChoiceIndexes,
                                                 std::optional<std::int64_t> activeStepIndex,
                                                 InteractionMechanism mechanism,
                                                 std::optional<std::string> selectedChoicePreview)
    : selectedChoiceIndex(selectedChoiceIndex), checkedChoiceIndexes(std::move(checkedChoiceIndexes)),
      activeStepIndex(activeStepIndex), mechanism(mechanism), selectedChoicePreview(std::move(selectedChoicePreview))
{
    std::sort(this->checkedChoiceIndexes.begin(), this->checkedChoiceIndexes.end());
}

std::int64_t InteractionDiffEvidence::additions() const
{
    return countOfKind(lines, InteractionDiffLineKind::addition);
}

std::int64_t InteractionDiffEvidence::removals() const { return countOfKind(lines, InteractionDiffLineKind::removal); }

std::string PendingInteraction::normalize(const std::optional<std::string> &text)
{
    if (!text)
        return {};
    const std::string stripped = PromptClassifier::stripAnsi(*text);
    std::string result;
    result.reserve(stripped.size());
    bool pendingSpace = false;
    // A character is white space by its first code point, and is dropped whole (marks attached
    // to a space go with it). The White_Space property equals category Z plus U+0009..U+000D and
    // U+0085, the kit's isWhitespaceOrNewline set.
    text::forEachGrapheme(stripped, [&](std::string_view character) {
        if (text::isWhitespaceOrNewline(text::decodeCodePoint(character, 0).codePoint)) {
            pendingSpace = !result.empty();
            return true;
        }
        if (pendingSpace) {
            result += ' ';
            pendingSpace = false;
        }
        result += character;
        return true;
    });
    return result;
}

bool approvalHeadCutAway(const PendingInteraction &interaction)
{
    return interaction.kind == InteractionKind::approval && interaction.evidence.cutAbove &&
           !interaction.contentEvidence && !interaction.header;
}

std::optional<InteractionOmission> omittedContent(const PendingInteraction &interaction)
{
    if (!interaction.contentEvidence)
        return std::nullopt;
    if (const auto *command = std::get_if<InteractionCommandEvidence>(&*interaction.contentEvidence))
        return command->omitted;
    if (const auto *diff = std::get_if<InteractionDiffEvidence>(&*interaction.contentEvidence))
        return diff->omitted;
    return std::nullopt;
}

bool approvalOfPartlyShownCommand(const PendingInteraction &interaction)
{
    return interaction.kind == InteractionKind::approval && interaction.contentEvidence &&
           std::holds_alternative<InteractionCommandEvidence>(*interaction.contentEvidence) &&
           omittedContent(interaction).has_value();
}

InteractionFingerprint PendingInteraction::fingerprint() const
{
    CanonicalText canonical;
    canonical.append(paneID);
    canonical.append(interactionID.value_or(std::string()));
    canonical.append(rawValue(kind));
    canonical.appendNormalized(title);
    canonical.appendNormalized(body);
    if (progress) {
        canonical.appendNumber(progress->current);
        canonical.appendNumber(progress->total);
        canonical.appendNumber(progress->unanswered);
    } else {
        for (int index = 0; index < 3; ++index)
            canonical.append({});
    }
    for (const InteractionChoice &choice : choices) {
        canonical.append(rawValue(choice.kind));
        canonical.appendNormalized(choice.label);
        canonical.appendNormalized(choice.description);
        std::string keys;
        for (std::size_t index = 0; index < choice.shortcutKeys.size(); ++index) {
            if (index > 0)
                keys += '\x1F';
            keys += choice.shortcutKeys[index];
        }
        canonical.append(keys);
        canonical.appendNormalized(choice.draft);
    }
    for (const InteractionStep &step : steps) {
        canonical.appendNormalized(step.label);
        canonical.append(step.isAnswered ? "1" : "0");
        canonical.append(step.isSubmit ? "1" : "0");
    }
    if (!contentEvidence) {
        canonical.append("content:none");
    } else if (const auto *diff = std::get_if<InteractionDiffEvidence>(&*contentEvidence)) {
        canonical.append("diff");
        canonical.appendNormalized(diff->filePath);
        for (const InteractionDiffLine &line : diff->lines) {
            canonical.appendNumber(line.lineNumber);
            canonical.append(rawValue(line.kind));
            canonical.appendNormalized(line.text);
        }
        appendOmission(canonical, diff->omitted);
    } else if (const auto *command = std::get_if<InteractionCommandEvidence>(&*contentEvidence)) {
        canonical.append("command");
        canonical.appendNormalized(command->environment);
        canonical.appendNormalized(command->reason);
        canonical.appendNormalized(command->command);
        appendOmission(canonical, command->omitted);
    } else {
        const auto &call = std::get<InteractionToolCallEvidence>(*contentEvidence);
        canonical.append("tool");
        canonical.appendNormalized(call.server);
        canonical.appendNormalized(call.tool);
        for (const InteractionToolArgument &argument : call.arguments) {
            canonical.appendNormalized(argument.name);
            canonical.appendNormalized(argument.value);
        }
    }
    return InteractionFingerprint{SHA256Digest::hex(canonical.text())};
}

} // namespace velquin
