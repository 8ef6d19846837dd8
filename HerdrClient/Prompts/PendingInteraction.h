#pragma once

#include "HerdrClient/Protocol/AgentStatus.h" // allCases

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The structured form of a prompt that an agent shows while it waits for the user, and its
// fingerprint. Every record is a plain value: make it with a designated initializer that names
// every field (the build treats a missing one as an error), copy it freely.
namespace velquin {

// Where the prompt was read: from the pane's text, or from the agent's own interface.
enum class InteractionSourceKind { screen, native };

// What the prompt asks for; `unknown` when the reader recognised no prompt.
enum class InteractionKind { approval, question, reviewSubmit, freeText, unknown };

// An answer option, a field for the user's own text, the submit entry, the cancel entry.
enum class InteractionChoiceKind { option, textEntry, submit, cancel };

// How the prompt takes an answer.
enum class InteractionMechanism {
    numberedShortcut,
    explicitShortcut,
    arrowNavigate,
    multiSelect,
    textEntry,
    ambiguous,
    manual,
};

enum class InteractionCapability {
    approve,
    deny,
    selectOne,
    selectMany,
    enterText,
    navigateSteps,
    manualTerminal,
};

// `fallback` is the generic reader's catch-all reading.
enum class InteractionConfidence { exact, inferred, fallback };

enum class InteractionDiffLineKind { context, removal, addition };

// Every reader produces `fresh`; the other states only take part in equality.
enum class InteractionSafetyState { fresh, responding, settled, stale };

template <>
inline constexpr std::array<InteractionSourceKind, 2> allCases<InteractionSourceKind>{InteractionSourceKind::screen,
                                                                                      InteractionSourceKind::native};
template <>
inline constexpr std::array<InteractionKind, 5> allCases<InteractionKind>{
    InteractionKind::approval, InteractionKind::question, InteractionKind::reviewSubmit, InteractionKind::freeText,
    InteractionKind::unknown};
template <>
inline constexpr std::array<InteractionChoiceKind, 4> allCases<InteractionChoiceKind>{
    InteractionChoiceKind::option, InteractionChoiceKind::textEntry, InteractionChoiceKind::submit,
    InteractionChoiceKind::cancel};
template <>
inline constexpr std::array<InteractionMechanism, 7> allCases<InteractionMechanism>{
    InteractionMechanism::numberedShortcut,
    InteractionMechanism::explicitShortcut,
    InteractionMechanism::arrowNavigate,
    InteractionMechanism::multiSelect,
    InteractionMechanism::textEntry,
    InteractionMechanism::ambiguous,
    InteractionMechanism::manual};
template <>
inline constexpr std::array<InteractionCapability, 7> allCases<InteractionCapability>{
    InteractionCapability::approve,       InteractionCapability::deny,      InteractionCapability::selectOne,
    InteractionCapability::selectMany,    InteractionCapability::enterText, InteractionCapability::navigateSteps,
    InteractionCapability::manualTerminal};
template <>
inline constexpr std::array<InteractionConfidence, 3> allCases<InteractionConfidence>{
    InteractionConfidence::exact, InteractionConfidence::inferred, InteractionConfidence::fallback};
template <>
inline constexpr std::array<InteractionDiffLineKind, 3> allCases<InteractionDiffLineKind>{
    InteractionDiffLineKind::context, InteractionDiffLineKind::removal, InteractionDiffLineKind::addition};
template <>
inline constexpr std::array<InteractionSafetyState, 4> allCases<InteractionSafetyState>{
    InteractionSafetyState::fresh, InteractionSafetyState::responding, InteractionSafetyState::settled,
    InteractionSafetyState::stale};

// Raw values are the case names; reading one back is exact and case-sensitive.
std::string_view rawValue(InteractionSourceKind value);
std::string_view rawValue(InteractionKind value);
std::string_view rawValue(InteractionChoiceKind value);
std::string_view rawValue(InteractionMechanism value);
std::string_view rawValue(InteractionCapability value);
std::string_view rawValue(InteractionConfidence value);
std::string_view rawValue(InteractionDiffLineKind value);
std::string_view rawValue(InteractionSafetyState value);

std::optional<InteractionSourceKind> interactionSourceKindFromRawValue(std::string_view text);
std::optional<InteractionKind> interactionKindFromRawValue(std::string_view text);
std::optional<InteractionChoiceKind> interactionChoiceKindFromRawValue(std::string_view text);
std::optional<InteractionMechanism> interactionMechanismFromRawValue(std::string_view text);
std::optional<InteractionCapability> interactionCapabilityFromRawValue(std::string_view text);
std::optional<InteractionConfidence> interactionConfidenceFromRawValue(std::string_view text);
std::optional<InteractionDiffLineKind> interactionDiffLineKindFromRawValue(std::string_view text);
std::optional<InteractionSafetyState> interactionSafetyStateFromRawValue(std::string_view text);

// One selectable answer.
struct InteractionChoice {
    InteractionChoiceKind kind;
    std::string label;                      // as shown
    std::optional<std::string> description; // the explanatory text shown with it
    std::vector<std::string> shortcutKeys;  // keys that pick it directly; may be empty
    std::optional<std::string> draft;       // text already typed into a textEntry choice

    friend bool operator==(const InteractionChoice &, const InteractionChoice &) = default;
};

// One tab of a multi-question wizard.
struct InteractionStep {
    std::string label;
    bool isAnswered;
    bool isSubmit;

    friend bool operator==(const InteractionStep &, const InteractionStep &) = default;
};

// The wizard's position.
struct InteractionProgress {
    std::optional<std::int64_t> current;    // number of the question shown
    std::optional<std::int64_t> total;      // number of questions
    std::optional<std::int64_t> unanswered; // questions still unanswered

    friend bool operator==(const InteractionProgress &, const InteractionProgress &) = default;
};

// How the prompt is drawn at the moment of reading and how it takes an answer. Not part of the
// fingerprint.
struct InteractionPresentation {
    // Stores the checked indexes in ascending order (duplicates stay).
    InteractionPresentation(std::optional<std::int64_t> selectedChoiceIndex,
                            std::vector<std::int64_t> checkedChoiceIndexes, std::optional<std::int64_t> activeStepIndex,
                            InteractionMechanism mechanism, std::optional<std::string> selectedChoicePreview);

    std::optional<std::int64_t> selectedChoiceIndex; // the cursor, an index into choices
    std::vector<std::int64_t> checkedChoiceIndexes;  // ascending
    std::optional<std::int64_t> activeStepIndex;     // index into steps
    InteractionMechanism mechanism;
    std::optional<std::string> selectedChoicePreview;

    friend bool operator==(const InteractionPresentation &, const InteractionPresentation &) = default;
};

// The agent draws only a window of its options, which scrolls with its cursor: the choices are its
// options `first` to `first + shown - 1` of `total`, or all `total` of them where `completed` says the
// labels of those off its screen came from the list the agent published.
struct InteractionChoiceWindow {
    std::int64_t first = 0;
    std::int64_t shown = 0;
    std::int64_t total = 0;
    bool completed = false;

    friend bool operator==(const InteractionChoiceWindow &, const InteractionChoiceWindow &) = default;
};

// Why a question the agent published cannot be answered from what its screen shows.
enum class UnreadAskCause {
    // No dialog of the agent's is on its screen (it may not have drawn it yet).
    notDrawn,
    // pi's first-start intro stands over it: pi does not draw the question while the intro is up,
    // and every key reaches the hidden question.
    underIntro,
    // The agent's dialog is on its screen but runs past its last row, so it cannot be read whole.
    tallerThanPane,
    // The agent's dialog is on its screen in a form no reader knows.
    unreadDialog,
};

// Where the reading came from.
struct InteractionEvidence {
    InteractionSourceKind source;
    std::string providerID; // "claude-screen", "codex-screen", "pi-screen", "generic-screen", ...
    std::optional<std::string> agentID;
    std::optional<std::int64_t> paneRevision;
    InteractionConfidence confidence;
    std::optional<std::string> capturedText;
    // The pane held more than a read keeps: lines above capturedText were left out.
    bool cutAbove = false;
    // The agent's dialog runs past its screen: some of its answers are not drawn, and the prompt
    // offers only those that are.
    bool answersCut = false;
    // Some of the agent's options are off its screen, in a window that scrolls; absent when the
    // dialog draws them all.
    std::optional<InteractionChoiceWindow> choiceWindow = std::nullopt;
    // The agent published a question that cannot be answered from its screen, and why; absent when
    // no question is published or its dialog was read.
    std::optional<UnreadAskCause> publishedAskUnread = std::nullopt;

    friend bool operator==(const InteractionEvidence &, const InteractionEvidence &) = default;
};

// Part of a long command or file that the agent's own dialog does not show: it scrolled it away or
// cut it short. `marker` is the agent's own note of it as drawn ("↑ 175 more lines", "[… 207
// lines]"), empty where only the dialog's missing head tells; `lines` is how many lines the note says
// are not shown, where it says so.
struct InteractionOmission {
    std::string marker;
    std::optional<std::int64_t> lines;

    friend bool operator==(const InteractionOmission &, const InteractionOmission &) = default;
};

// The command that an approval asks to run.
struct InteractionCommandEvidence {
    std::optional<std::string> environment;
    std::optional<std::string> reason;
    std::string command; // every line of it the agent shows
    std::optional<InteractionOmission> omitted = std::nullopt;

    friend bool operator==(const InteractionCommandEvidence &, const InteractionCommandEvidence &) = default;
};

struct InteractionDiffLine {
    std::optional<std::int64_t> lineNumber;
    InteractionDiffLineKind kind;
    std::string text;

    friend bool operator==(const InteractionDiffLine &, const InteractionDiffLine &) = default;
};

// The file edit that an approval asks to make.
struct InteractionDiffEvidence {
    std::string filePath;
    std::vector<InteractionDiffLine> lines; // screen order
    std::optional<InteractionOmission> omitted = std::nullopt;

    std::int64_t additions() const;
    std::int64_t removals() const;

    friend bool operator==(const InteractionDiffEvidence &, const InteractionDiffEvidence &) = default;
};

// One argument of a tool call as the agent shows it: its name and its value as text.
struct InteractionToolArgument {
    std::string name;
    std::string value;

    friend bool operator==(const InteractionToolArgument &, const InteractionToolArgument &) = default;
};

// The tool of an MCP server that an approval asks to call, with the arguments it would get.
struct InteractionToolCallEvidence {
    std::string server;
    std::string tool;
    std::vector<InteractionToolArgument> arguments; // screen order

    friend bool operator==(const InteractionToolCallEvidence &, const InteractionToolCallEvidence &) = default;
};

// The command, the edit or the tool call that an approval is about.
using InteractionContentEvidence =
    std::variant<InteractionCommandEvidence, InteractionDiffEvidence, InteractionToolCallEvidence>;

// The identity of a prompt. Made from any text; those made by PendingInteraction::fingerprint
// are 64 lowercase hexadecimal characters.
struct InteractionFingerprint {
    std::string rawValue;

    friend bool operator==(const InteractionFingerprint &, const InteractionFingerprint &) = default;
};

// The prompt.
struct PendingInteraction {
    std::string paneID;
    std::optional<std::string> interactionID; // the source's own id, when it has one
    InteractionKind kind;
    std::optional<std::string> title;  // the question or headline
    std::optional<std::string> header; // a short heading above the question
    std::optional<std::string> body;
    std::optional<InteractionProgress> progress;
    std::vector<InteractionChoice> choices; // screen order; every choice index indexes this
    std::vector<InteractionStep> steps;     // wizard tabs in screen order
    InteractionPresentation presentation;
    std::set<InteractionCapability> capabilities;
    InteractionEvidence evidence;
    std::optional<InteractionContentEvidence> contentEvidence;
    std::optional<std::string> userPromptContext; // the user's own request shown with the prompt
    InteractionSafetyState safetyState;

    // SHA-256 over a canonical text of what the user sees as the question: kind, title, body,
    // progress, choices, steps and content. Presentation, header, capabilities, evidence, the
    // user's request and the safety state stay out, and so do escapes and layout white space.
    // Computed on every call.
    InteractionFingerprint fingerprint() const;

    // Escapes stripped, white space trimmed and each inner run collapsed to one space; an
    // absent text gives the empty text.
    static std::string normalize(const std::optional<std::string> &text);

    friend bool operator==(const PendingInteraction &, const PendingInteraction &) = default;
};

// An approval read from a pane cut above it, with neither the header nor the command or edit it is
// about: what it approves was among the lines left out.
bool approvalHeadCutAway(const PendingInteraction &interaction);

// What the agent's own dialog leaves out of the command or file change that the prompt is about.
std::optional<InteractionOmission> omittedContent(const PendingInteraction &interaction);

// An approval of a command that the agent itself shows only in part: approving it is a deliberate
// step, as for any approval whose subject is not wholly shown.
bool approvalOfPartlyShownCommand(const PendingInteraction &interaction);

} // namespace velquin

template <>
struct std::hash<velquin::InteractionFingerprint> {
    std::size_t operator()(const velquin::InteractionFingerprint &fingerprint) const noexcept
    {
        return std::hash<std::string>{}(fingerprint.rawValue);
    }
};
