#include "HerdrClient/Prompts/PiScreenAdapter.h"

#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Support/Text/Text.h"

#include <algorithm>
#include <utility>

namespace velquin {

namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr std::string_view ruleCharacter = "\u2500";  // ─
constexpr std::string_view cursorMark = "\u276F";     // ❯
constexpr std::string_view unansweredTab = "\u25A1";  // □
constexpr std::string_view answeredTab = "\u25A0";    // ■
constexpr std::string_view submitTab = "\u2713";      // ✓
constexpr std::string_view rightArrow = "\u2192";     // →
constexpr std::string_view questionBullet = "\u25CF"; // ●
constexpr std::string_view typedMark = "\u2714";      // ✔
constexpr char32_t warningSign = U'\u26A0';           // ⚠
constexpr std::string_view multiSelectMarker = "Space to toggle";
constexpr std::string_view dialogCursor = "\u2192";           // →
constexpr std::string_view dialogHintArrows = "\u2191\u2193"; // ↑↓
constexpr std::string_view submitWord = "Submit";
constexpr std::string_view exampleCursorMark = ">";
constexpr std::string_view backgroundColour = "\x1B[48;";
constexpr std::size_t minimumRuleLength = 10;
constexpr std::size_t maximumWorkLength = 240;
constexpr std::size_t workParagraphLimit = 4;

// Where `needle` first occurs as whole characters of `text`: "é" (e + U+0301) holds no "e".
std::size_t findCharacters(std::string_view text, std::string_view needle)
{
    for (std::size_t at = text.find(needle); at != npos; at = text.find(needle, at + 1)) {
        if (text::isGraphemeBoundary(text, at) && text::isGraphemeBoundary(text, at + needle.size()))
            return at;
    }
    return npos;
}

bool containsCharacters(std::string_view text, std::string_view needle) { return findCharacters(text, needle) != npos; }

// The text after its first character, which the caller has matched as `first`.
std::string_view afterFirst(std::string_view text, std::string_view first) { return text.substr(first.size()); }

// At least ten characters, every one of them "─", once trimmed. A run of U+2500 alone never
// joins into larger characters, so the bytes settle it.
bool isRuleLine(std::string_view line)
{
    const std::string trimmedLine = text::trimmed(line);
    const std::string_view rest = trimmedLine;
    if (rest.size() < minimumRuleLength * ruleCharacter.size() || rest.size() % ruleCharacter.size() != 0)
        return false;
    for (std::size_t at = 0; at < rest.size(); at += ruleCharacter.size()) {
        if (rest.substr(at, ruleCharacter.size()) != ruleCharacter)
            return false;
    }
    return true;
}

bool isOptionLine(std::string_view line) { return PiScreenAdapter::optionMatch(line).has_value(); }

// Optional "+", then ASCII digits, not all of them zero: a decimal integer above 0 of any length.
bool isPositiveInteger(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    bool nonZero = false;
    for (const char byte : text) {
        if (byte < '0' || byte > '9')
            return false;
        nonZero = nonZero || byte != '0';
    }
    return nonZero;
}

bool isStepMarker(std::string_view character)
{
    return character == unansweredTab || character == answeredTab || character == submitTab;
}

bool isDraftTrimmed(char32_t codePoint)
{
    return text::isSpaceSeparator(codePoint) || text::isControlOrFormat(codePoint);
}

bool isWarningOrSpace(char32_t codePoint) { return codePoint == warningSign || codePoint == U' '; }

// Every character that is exactly "✔" removed; the sign inside a larger character stays.
std::string withoutTypedMarks(std::string_view text)
{
    if (text.find(typedMark) == npos)
        return std::string(text);
    std::string result;
    text::forEachGrapheme(text, [&result](std::string_view character) {
        if (character != typedMark)
            result.append(character);
        return true;
    });
    return result;
}

// An option while the block is being read: its continuation lines are still loose.
struct OptionDraft {
    std::string label;
    std::vector<std::string> continuation;
};

// A "(recommended)" that wrapped onto continuation lines belongs to the label, where the label's own
// wrapped lines cannot be told from its description's.
PiScreenAdapter::Option finishedOption(OptionDraft draft, bool labelsWrapApart = false)
{
    const auto isRecommended = [](std::string_view text) {
        return text::endsWith(text::lowercased(text), "(recommended)");
    };
    if (!labelsWrapApart && !isRecommended(draft.label)) {
        const auto found = std::find_if(draft.continuation.begin(), draft.continuation.end(),
                                        [&](const std::string &line) { return isRecommended(line); });
        if (found != draft.continuation.end()) {
            std::vector<std::string> labelParts{draft.label};
            labelParts.insert(labelParts.end(), draft.continuation.begin(), found + 1);
            draft.label = text::joined(labelParts, " ");
            draft.continuation.erase(draft.continuation.begin(), found + 1);
        }
    }
    std::optional<std::string> description;
    if (!draft.continuation.empty())
        description = text::joined(draft.continuation, " ");
    return PiScreenAdapter::Option{
        .label = std::move(draft.label),
        .description = std::move(description),
        .isTextEntry = false,
        .draft = std::nullopt,
    };
}

// The free-text row: whatever stands in its label or continuation is what the user typed.
PiScreenAdapter::Option textEntryOption(const PiScreenAdapter::Option &option)
{
    std::vector<std::string> parts;
    if (option.label != PiScreenAdapter::textEntrySentinel)
        parts.push_back(option.label);
    if (option.description)
        parts.push_back(*option.description);
    std::string typed = text::trimmedWhere(withoutTypedMarks(text::joined(parts, " ")), isDraftTrimmed);
    std::optional<std::string> draft;
    if (!typed.empty())
        draft = std::move(typed);
    return PiScreenAdapter::Option{
        .label = std::string(PiScreenAdapter::textEntrySentinel),
        .description = std::nullopt,
        .isTextEntry = true,
        .draft = std::move(draft),
    };
}

std::size_t leadingSpaces(std::string_view line) { return std::min(line.find_first_not_of(' '), line.size()); }

// Whether pi broke a word at the end of `row`. pi wraps its text at spaces, which it drops, and a
// word longer than a row it breaks where the row is full: the row holds that word alone and reaches
// the text's right edge, which stands as far in from the rule's end (`ruleWidth`) as the text does
// from its start.
bool endsInsideWord(std::string_view row, std::size_t ruleWidth)
{
    const std::size_t indent = leadingSpaces(row);
    const std::string content = text::trimmed(row);
    return text::splitAtWhitespace(content).size() == 1 && ruleWidth > 2 * indent &&
           indent + text::graphemeCount(content) == ruleWidth - indent;
}

// The lines of [begin, end) cut into paragraphs at empty lines, empty ones dropped; a paragraph's
// rows are joined as pi split them, with a space where it wrapped at one.
std::vector<std::string> paragraphs(const std::vector<std::string> &lines, std::size_t begin, std::size_t end,
                                    std::size_t ruleWidth)
{
    std::vector<std::string> result;
    std::optional<std::string> current;
    bool brokeWord = false;
    for (std::size_t index = begin; index < end; ++index) {
        std::string line = text::trimmed(lines[index]);
        if (line.empty()) {
            if (current)
                result.push_back(std::move(*current));
            current.reset();
            continue;
        }
        if (!current)
            current = std::move(line);
        else
            current->append(brokeWord ? "" : " ").append(line);
        brokeWord = endsInsideWord(lines[index], ruleWidth);
    }
    if (current)
        result.push_back(std::move(*current));
    return result;
}

// A rule's width: pi draws it across the pane.
std::size_t drawnWidth(std::string_view rule) { return leadingSpaces(rule) + text::graphemeCount(text::trimmed(rule)); }

// A dialog's title: with two paragraphs or more (and no step tabs), the first is its header; the
// rest, one per line, is the question.
struct DialogTitle {
    std::optional<std::string> header;
    std::optional<std::string> question;
};

DialogTitle dialogTitle(const std::vector<std::string> &found, bool mayHaveHeader)
{
    DialogTitle title;
    std::size_t first = 0;
    if (mayHaveHeader && found.size() >= 2) {
        title.header = found.front();
        first = 1;
    }
    std::vector<std::string> questionParagraphs(found.begin() + static_cast<std::ptrdiff_t>(first), found.end());
    if (!questionParagraphs.empty())
        title.question = text::joined(questionParagraphs, "\n");
    return title;
}

// "question: answer" for every "→" line under a "●" question, between `begin` and `end`.
std::vector<std::string> reviewAnswers(const std::vector<std::string> &lines, std::size_t begin, std::size_t end)
{
    std::vector<std::string> answers;
    std::optional<std::string> pendingQuestion;
    for (std::size_t index = begin; index < end; ++index) {
        const std::string line = text::trimmed(lines[index]);
        if (text::startsWith(line, questionBullet)) {
            pendingQuestion = text::trimmed(afterFirst(line, questionBullet));
        } else if (pendingQuestion && text::startsWith(line, rightArrow)) {
            answers.push_back(*pendingQuestion + ": " + text::trimmed(afterFirst(line, rightArrow)));
        }
    }
    return answers;
}

// The review screen's title from the lines between the lower rule and the footer.
std::string reviewTitle(const std::vector<std::string> &lines, std::size_t begin, std::size_t end)
{
    std::vector<std::string> tail;
    for (std::size_t index = begin; index < end; ++index)
        tail.push_back(text::trimmed(lines[index]));
    for (const std::string &line : tail) {
        if (containsCharacters(line, PiScreenAdapter::incompleteReviewMarker))
            return text::trimmedWhere(line, isWarningOrSpace);
    }
    for (const std::string &line : tail) {
        for (const std::string_view marker : PiScreenAdapter::reviewMarkers) {
            if (line == marker)
                return line;
        }
    }
    return std::string(PiScreenAdapter::reviewMarkers.front());
}

// The number of an option line, "12" of "  12. Label".
std::optional<std::string> optionNumber(std::string_view line)
{
    if (!PiScreenAdapter::optionMatch(line))
        return std::nullopt;
    std::string number = text::trimmed(line);
    for (const std::string_view mark : {cursorMark, exampleCursorMark}) {
        if (text::startsWith(number, mark)) {
            number = text::trimmed(afterFirst(number, mark));
            break;
        }
    }
    number.erase(number.find('.'));
    if (!number.empty() && number.front() == '+')
        number.erase(0, 1);
    number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
    return number;
}

bool isExamplePickerHint(std::string_view hint)
{
    if (containsCharacters(hint, multiSelectMarker))
        return false;
    return containsCharacters(hint, PiScreenAdapter::footerMarker) ||
           (containsCharacters(hint, dialogHintArrows) &&
            (containsCharacters(hint, "Enter select") || containsCharacters(hint, "Enter confirm")));
}

// pi's example pickers as they draw now: the hint, wrapped or not, right above the lower rule, the
// last rule on the screen; the options between the upper rule and the hint.
struct ExampleLayout {
    std::size_t upperRule;
    std::size_t hint;
    std::size_t lowerRule;
};

std::optional<ExampleLayout> exampleLayout(const std::vector<std::string> &lines)
{
    std::size_t lowerRule = npos;
    for (std::size_t index = lines.size(); index > 0; --index) {
        if (isRuleLine(lines[index - 1])) {
            lowerRule = index - 1;
            break;
        }
    }
    if (lowerRule == npos)
        return std::nullopt;
    std::size_t hint = lowerRule;
    while (hint > 0 && !text::trimmed(lines[hint - 1]).empty() && !isRuleLine(lines[hint - 1]))
        --hint;
    std::vector<std::string> hintLines;
    for (std::size_t index = hint; index < lowerRule; ++index)
        hintLines.push_back(text::trimmed(lines[index]));
    if (hintLines.empty() || !isExamplePickerHint(text::joined(hintLines, " ")))
        return std::nullopt;
    for (std::size_t index = hint; index > 0; --index) {
        if (isRuleLine(lines[index - 1]))
            return ExampleLayout{.upperRule = index - 1, .hint = hint, .lowerRule = lowerRule};
    }
    return std::nullopt;
}

// The options of an example picker. Options are numbered from 1 on, so a wrapped line that happens
// to begin with another number stays its option's. A label wraps onto lines indented like its
// number, two spaces; its description stands, and wraps, five spaces in.
struct ExampleOptions {
    std::vector<OptionDraft> drafts;
    std::optional<std::int64_t> cursor;
    std::size_t firstLine = npos;
};

ExampleOptions exampleOptions(const std::vector<std::string> &lines, std::size_t begin, std::size_t end)
{
    ExampleOptions found;
    bool inDescription = false;
    for (std::size_t index = begin; index < end; ++index) {
        const std::string &line = lines[index];
        if (optionNumber(line) == std::to_string(found.drafts.size() + 1)) {
            std::optional<PiScreenAdapter::OptionLine> match = PiScreenAdapter::optionMatch(line);
            if (found.firstLine == npos)
                found.firstLine = index;
            if (match->selected)
                found.cursor = static_cast<std::int64_t>(found.drafts.size());
            found.drafts.push_back(OptionDraft{.label = std::move(match->label), .continuation = {}});
            inDescription = false;
            continue;
        }
        std::string trimmedLine = text::trimmed(line);
        if (found.drafts.empty() || trimmedLine.empty())
            continue;
        if (leadingSpaces(line) >= 3) {
            found.drafts.back().continuation.push_back(std::move(trimmedLine));
            inDescription = true;
        } else if (inDescription) {
            found.drafts.back().continuation.push_back(std::move(trimmedLine));
        } else {
            found.drafts.back().label += " " + trimmedLine;
        }
    }
    return found;
}

// pi's note under a window of rows that scrolled, "  (7/12)": the cursor's place among all the
// options. It stands two spaces in, where a row stands three; its numbers are checked against the rows.
struct ScrollPlace {
    std::int64_t position;
    std::int64_t total;
};

std::optional<std::int64_t> smallCount(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != npos)
        return std::nullopt;
    return std::stoll(std::string(digits));
}

std::optional<ScrollPlace> scrollPlace(std::string_view line)
{
    if (leadingSpaces(line) != 2)
        return std::nullopt;
    const std::string place = text::trimmed(line);
    if (place.size() < 5 || place.front() != '(' || place.back() != ')')
        return std::nullopt;
    const std::string_view inner = std::string_view(place).substr(1, place.size() - 2);
    const std::size_t slash = inner.find('/');
    if (slash == npos)
        return std::nullopt;
    const std::optional<std::int64_t> position = smallCount(inner.substr(0, slash));
    const std::optional<std::int64_t> total = smallCount(inner.substr(slash + 1));
    if (!position || !total)
        return std::nullopt;
    return ScrollPlace{.position = *position, .total = *total};
}

// How many characters a line holds, each of them one column wide as pi's dialogs draw them.
std::size_t characterCount(std::string_view line)
{
    return static_cast<std::size_t>(std::count_if(
        line.begin(), line.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

// The rows of pi's extension dialog between `begin` and `end`: a row is drawn "→ label" or indented
// past the cursor's place, and a line indented less is the row above it wrapped. pi wraps a label
// between words, and breaks a word wider than the dialog where its row is full: such a row, one
// unbroken run that fills the rule's width, goes on without a space.
struct DialogRows {
    std::vector<std::string> options;
    std::optional<std::int64_t> cursor;
    std::optional<ScrollPlace> place;
};

std::optional<DialogRows> dialogRows(const std::vector<std::string> &lines, std::size_t begin, std::size_t end,
                                     std::size_t width, bool mayEndWithPlace)
{
    DialogRows rows;
    std::string previous;
    for (std::size_t index = begin; index < end; ++index) {
        const std::string &line = lines[index];
        if (mayEndWithPlace && index + 1 == end && !rows.options.empty() && (rows.place = scrollPlace(line)))
            break;
        const std::string trimmedLine = text::trimmed(line);
        if (text::startsWith(trimmedLine, dialogCursor)) {
            if (rows.cursor)
                return std::nullopt;
            rows.cursor = static_cast<std::int64_t>(rows.options.size());
            rows.options.push_back(text::trimmed(afterFirst(trimmedLine, dialogCursor)));
        } else if (text::startsWith(line, "  ")) {
            rows.options.push_back(trimmedLine);
        } else if (!rows.options.empty()) {
            std::string &label = rows.options.back();
            const bool brokenWord = previous.find(' ') == npos && characterCount(previous) + 2 >= width;
            if (!label.empty() && !brokenWord)
                label += " ";
            label += trimmedLine;
        } else {
            return std::nullopt;
        }
        previous = trimmedLine;
    }
    if (!rows.cursor)
        return std::nullopt;
    return rows;
}

// The rule nearest above line `below`.
std::optional<std::size_t> ruleAbove(const std::vector<std::string> &lines, std::size_t below)
{
    for (std::size_t index = below; index > 0; --index) {
        if (isRuleLine(lines[index - 1]))
            return index - 1;
    }
    return std::nullopt;
}

std::optional<InteractionProgress> progress(const PiScreenAdapter::Picker &picker)
{
    std::int64_t total = 0;
    std::int64_t unanswered = 0;
    for (const InteractionStep &step : picker.steps) {
        if (step.isSubmit)
            continue;
        ++total;
        if (!step.isAnswered)
            ++unanswered;
    }
    if (total == 0)
        return std::nullopt;
    std::optional<std::int64_t> current;
    if (picker.isReview)
        current = total;
    else if (picker.activeStep)
        current = *picker.activeStep + 1; // indexes every tab, the submit tab included
    return InteractionProgress{.current = current, .total = total, .unanswered = unanswered};
}

InteractionChoiceKind choiceKind(const PiScreenAdapter::Option &option, bool isReview)
{
    if (option.isTextEntry)
        return InteractionChoiceKind::textEntry;
    if (isReview && option.label == "Submit answers")
        return InteractionChoiceKind::submit;
    if (isReview && option.label == "Cancel")
        return InteractionChoiceKind::cancel;
    return InteractionChoiceKind::option;
}

// The tab bar among [begin, end): the first line naming "Submit" with a step box.
std::optional<std::size_t> tabBarLine(const std::vector<std::string> &lines, std::size_t begin, std::size_t end)
{
    for (std::size_t index = begin; index < end; ++index) {
        const std::string &line = lines[index];
        if (containsCharacters(line, submitWord) &&
            (containsCharacters(line, unansweredTab) || containsCharacters(line, answeredTab)))
            return index;
    }
    return std::nullopt;
}

// An example picker's question screen. Its free-text row opens pi's own editor on Enter and takes no
// typing before that, so it is offered as the option it is.
std::optional<PiScreenAdapter::Picker> examplePicker(const std::vector<std::string> &lines, const ExampleLayout &layout,
                                                     const std::optional<std::string> &visibleANSI)
{
    ExampleOptions found = exampleOptions(lines, layout.upperRule + 1, layout.hint);
    if (found.drafts.empty())
        return std::nullopt;
    std::vector<PiScreenAdapter::Option> options;
    options.reserve(found.drafts.size());
    for (OptionDraft &draft : found.drafts)
        options.push_back(finishedOption(std::move(draft), true));

    std::vector<InteractionStep> steps;
    std::size_t questionStart = layout.upperRule + 1;
    if (const std::optional<std::size_t> bar = tabBarLine(lines, layout.upperRule + 1, found.firstLine)) {
        steps = PiScreenAdapter::parseSteps(lines[*bar]);
        questionStart = *bar + 1;
    }
    std::optional<std::int64_t> activeStep;
    if (!steps.empty())
        activeStep = PiScreenAdapter::activeStepIndex(steps, visibleANSI);
    DialogTitle title = dialogTitle(
        paragraphs(lines, questionStart, std::max(questionStart, found.firstLine), drawnWidth(lines[layout.upperRule])),
        steps.empty());

    std::vector<std::string> blockLines(lines.begin() + static_cast<std::ptrdiff_t>(layout.upperRule),
                                        lines.begin() + static_cast<std::ptrdiff_t>(layout.lowerRule) + 1);
    return PiScreenAdapter::Picker{
        .header = std::move(title.header),
        .question = std::move(title.question),
        .answers = {},
        .options = std::move(options),
        .cursor = found.cursor,
        .steps = std::move(steps),
        .activeStep = activeStep,
        .isReview = false,
        .lastWork = PiScreenAdapter::lastWork(lines, layout.upperRule),
        .block = text::joined(blockLines, "\n"),
    };
}

// pi's hint under its text entry, "enter submit  escape/ctrl+c cancel": each word after the keys
// that the person's bindings give it.
bool isInputHint(std::string_view line)
{
    const std::string hint = text::trimmed(line);
    const std::size_t gap = hint.find("  ");
    if (gap == npos)
        return false;
    const auto keysThen = [](std::string_view part, std::string_view word) {
        if (!text::endsWith(part, word))
            return false;
        const std::string_view keys = part.substr(0, part.size() - word.size());
        return !keys.empty() && keys.find(' ') == npos;
    };
    return keysThen(std::string_view(hint).substr(0, gap), " submit") &&
           keysThen(std::string_view(hint).substr(gap + 2), " cancel");
}

// The line the person types on: "> " at the pane's margin, then the text as far as it fits.
std::optional<std::string_view> inputLineText(std::string_view line)
{
    if (line == ">")
        return std::string_view();
    if (!text::startsWith(line, "> "))
        return std::nullopt;
    return line.substr(2);
}

// A question pi asks in a dialog of its own: one step, no body, answered from the cursor's row with
// the arrow keys, or dismissed.
PendingInteraction dialogQuestion(const ScreenAdapterInput &input, std::optional<std::string> header,
                                  std::optional<std::string> question, std::vector<InteractionChoice> choices,
                                  std::int64_t cursor, InteractionCapability answering, InteractionEvidence evidence,
                                  std::optional<std::string> lastWork)
{
    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::question,
        .title = std::move(question),
        .header = std::move(header),
        .body = std::nullopt,
        .progress = std::nullopt,
        .choices = std::move(choices),
        .steps = {},
        .presentation =
            InteractionPresentation(cursor, {}, std::nullopt, InteractionMechanism::arrowNavigate, std::nullopt),
        .capabilities = {answering, InteractionCapability::deny},
        .evidence = std::move(evidence),
        .contentEvidence = std::nullopt,
        .userPromptContext = std::move(lastWork),
        .safetyState = InteractionSafetyState::fresh,
    };
}
} // namespace

PiScreenAdapter::PiScreenAdapter() : adapterID_("pi-screen"), agentIDs_{"pi"} {}

PendingInteraction PiScreenAdapter::parse(const ScreenAdapterInput &input) const
{
    const std::string text = normalizedText(input);
    std::optional<Picker> picker = parsePicker(text, input.visibleANSIText);
    if (!picker) {
        if (std::optional<ExtensionDialog> dialog = parseExtensionDialog(text))
            return extensionDialogInteraction(input, std::move(*dialog));
        if (std::optional<InputDialog> dialog = parseInputDialog(text))
            return inputDialogInteraction(input, std::move(*dialog));
        if (std::optional<ExtensionDialog> dialog = parseTallExtensionDialog(text))
            return extensionDialogInteraction(input, std::move(*dialog));
        return GenericScreenAdapter().parse(input);
    }

    std::vector<InteractionChoice> choices;
    choices.reserve(picker->options.size());
    for (const Option &option : picker->options) {
        choices.push_back(InteractionChoice{
            .kind = choiceKind(option, picker->isReview),
            .label = option.label,
            .description = option.description,
            .shortcutKeys = {},
            .draft = option.draft,
        });
    }

    std::set<InteractionCapability> capabilities{InteractionCapability::selectOne, InteractionCapability::deny};
    if (!picker->options.empty() && picker->options.back().isTextEntry)
        capabilities.insert(InteractionCapability::enterText);
    if (picker->steps.size() > 1)
        capabilities.insert(InteractionCapability::navigateSteps);

    std::optional<std::string> body;
    if (!picker->answers.empty())
        body = text::joined(picker->answers, "\n");

    const InteractionMechanism mechanism =
        picker->cursor ? InteractionMechanism::arrowNavigate : InteractionMechanism::ambiguous;

    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = picker->isReview ? InteractionKind::reviewSubmit : InteractionKind::question,
        .title = picker->question,
        .header = picker->header,
        .body = std::move(body),
        .progress = progress(*picker),
        .choices = std::move(choices),
        .steps = picker->steps,
        .presentation = InteractionPresentation(picker->cursor, {}, picker->activeStep, mechanism, std::nullopt),
        .capabilities = std::move(capabilities),
        .evidence = screenEvidence(input, adapterID_, InteractionConfidence::exact, std::move(picker->block)),
        .contentEvidence = std::nullopt,
        .userPromptContext = std::move(picker->lastWork),
        .safetyState = InteractionSafetyState::fresh,
    };
}

std::optional<PiScreenAdapter::Picker> PiScreenAdapter::parsePicker(std::string_view text,
                                                                    const std::optional<std::string> &visibleANSI)
{
    const std::vector<std::string> lines = text::splitAtLineFeeds(text);
    if (const std::optional<ExampleLayout> example = exampleLayout(lines)) {
        if (std::optional<Picker> picker = examplePicker(lines, *example, visibleANSI))
            return picker;
    }

    std::size_t footer = npos;
    for (std::size_t index = lines.size(); index > 0; --index) {
        if (containsCharacters(lines[index - 1], footerMarker)) {
            footer = index - 1;
            break;
        }
    }
    if (footer == npos || containsCharacters(lines[footer], multiSelectMarker))
        return std::nullopt;

    std::size_t lowerRule = npos;
    std::size_t upperRule = npos;
    for (std::size_t index = footer; index > 0; --index) {
        if (!isRuleLine(lines[index - 1]))
            continue;
        if (lowerRule == npos) {
            lowerRule = index - 1;
        } else {
            upperRule = index - 1;
            break;
        }
    }
    if (upperRule == npos)
        return std::nullopt;

    bool isReview = false;
    for (std::size_t index = lowerRule + 1; index < footer && !isReview; ++index)
        isReview = isOptionLine(lines[index]);
    const std::size_t blockBegin = isReview ? lowerRule + 1 : upperRule + 1;
    const std::size_t blockEnd = isReview ? footer : lowerRule;
    if (blockBegin >= blockEnd)
        return std::nullopt;

    std::vector<OptionDraft> drafts;
    std::optional<std::int64_t> cursor;
    std::size_t firstOptionLine = npos;
    for (std::size_t index = blockBegin; index < blockEnd; ++index) {
        const std::string &line = lines[index];
        if (std::optional<OptionLine> match = optionMatch(line)) {
            if (firstOptionLine == npos)
                firstOptionLine = index;
            if (match->selected)
                cursor = static_cast<std::int64_t>(drafts.size());
            drafts.push_back(OptionDraft{.label = std::move(match->label), .continuation = {}});
            continue;
        }
        // A line that is not indented is passed over without ending the option above it.
        std::string trimmedLine = text::trimmed(line);
        if (!drafts.empty() && !trimmedLine.empty() && text::startsWith(line, "   "))
            drafts.back().continuation.push_back(std::move(trimmedLine));
    }
    if (drafts.empty())
        return std::nullopt;

    std::vector<Option> options;
    options.reserve(drafts.size());
    for (OptionDraft &draft : drafts)
        options.push_back(finishedOption(std::move(draft)));
    if (!isReview)
        options.back() = textEntryOption(options.back());

    std::vector<InteractionStep> steps;
    std::size_t questionStart = upperRule + 1;
    if (const std::optional<std::size_t> bar = tabBarLine(lines, upperRule + 1, firstOptionLine)) {
        steps = parseSteps(lines[*bar]);
        questionStart = *bar + 1;
    }
    std::optional<std::int64_t> activeStep;
    if (!steps.empty())
        activeStep = activeStepIndex(steps, visibleANSI);

    std::optional<std::string> header;
    std::optional<std::string> question;
    std::vector<std::string> answers;
    if (isReview) {
        // A tab bar below the lower rule leaves no lines for answers.
        if (questionStart < lowerRule)
            answers = reviewAnswers(lines, questionStart, lowerRule);
        question = reviewTitle(lines, lowerRule + 1, footer);
    } else {
        DialogTitle title = dialogTitle(
            paragraphs(lines, questionStart, std::max(questionStart, firstOptionLine), drawnWidth(lines[upperRule])),
            steps.empty());
        header = std::move(title.header);
        question = std::move(title.question);
    }

    std::vector<std::string> blockLines(lines.begin() + static_cast<std::ptrdiff_t>(upperRule),
                                        lines.begin() + static_cast<std::ptrdiff_t>(footer) + 1);
    return Picker{
        .header = std::move(header),
        .question = std::move(question),
        .answers = std::move(answers),
        .options = std::move(options),
        .cursor = cursor,
        .steps = std::move(steps),
        .activeStep = activeStep,
        .isReview = isReview,
        .lastWork = lastWork(lines, upperRule),
        .block = text::joined(blockLines, "\n"),
    };
}

std::optional<PiScreenAdapter::ExtensionDialog> PiScreenAdapter::parseExtensionDialog(std::string_view text)
{
    const std::vector<std::string> lines = text::splitAtLineFeeds(text);
    std::size_t hint = npos;
    for (std::size_t index = lines.size(); index > 0; --index) {
        const std::string &line = lines[index - 1];
        if (containsCharacters(line, dialogHintArrows) && containsCharacters(line, "navigate") &&
            containsCharacters(line, "select")) {
            hint = index - 1;
            break;
        }
    }
    if (hint == npos)
        return std::nullopt;

    // The rows stand together right above the hint, one empty line between.
    std::size_t rowsEnd = hint;
    while (rowsEnd > 0 && text::trimmed(lines[rowsEnd - 1]).empty())
        --rowsEnd;
    std::size_t rowsBegin = rowsEnd;
    while (rowsBegin > 0 && !text::trimmed(lines[rowsBegin - 1]).empty() && !isRuleLine(lines[rowsBegin - 1]))
        --rowsBegin;
    if (rowsBegin == rowsEnd)
        return std::nullopt;

    const std::optional<std::size_t> upperRule = ruleAbove(lines, rowsBegin);
    if (!upperRule)
        return std::nullopt;
    std::optional<DialogRows> rows =
        dialogRows(lines, rowsBegin, rowsEnd, characterCount(text::trimmed(lines[*upperRule])), true);
    if (!rows)
        return std::nullopt;
    // The window's rows are options first to first + rows - 1 of the total; a place that cannot be
    // so is no window of pi's.
    std::optional<InteractionChoiceWindow> window;
    if (const std::optional<ScrollPlace> &place = rows->place) {
        const auto shown = static_cast<std::int64_t>(rows->options.size());
        const std::int64_t first = place->position - 1 - *rows->cursor;
        if (place->position < 1 || place->position > place->total || first < 0 || first + shown > place->total ||
            shown >= place->total)
            return std::nullopt;
        window = InteractionChoiceWindow{.first = first, .shown = shown, .total = place->total, .completed = false};
    }

    // pi puts an extension's "header\n\nquestion" title on lines of its own.
    DialogTitle title = dialogTitle(paragraphs(lines, *upperRule + 1, rowsBegin, drawnWidth(lines[*upperRule])), true);

    std::vector<std::string> blockLines(lines.begin() + static_cast<std::ptrdiff_t>(*upperRule),
                                        lines.begin() + static_cast<std::ptrdiff_t>(hint) + 1);
    return ExtensionDialog{
        .header = std::move(title.header),
        .question = std::move(title.question),
        .options = std::move(rows->options),
        .cursor = *rows->cursor,
        .window = window,
        .lastWork = lastWork(lines, *upperRule),
        .block = text::joined(blockLines, "\n"),
    };
}

std::optional<PiScreenAdapter::ExtensionDialog> PiScreenAdapter::parseTallExtensionDialog(std::string_view text)
{
    std::vector<std::string> lines = text::splitAtLineFeeds(text);
    while (!lines.empty() && text::trimmed(lines.back()).empty())
        lines.pop_back();
    for (const std::string &line : lines) {
        if (containsCharacters(line, dialogHintArrows))
            return std::nullopt;
    }
    // Under the dialog pi keeps at most the first row of its footer, the working folder, which starts
    // in the first column where every row of the dialog is indented.
    std::size_t rowsEnd = lines.size();
    if (rowsEnd > 0 && !text::startsWith(lines[rowsEnd - 1], " "))
        --rowsEnd;
    std::size_t rowsBegin = rowsEnd;
    while (rowsBegin > 0 && text::startsWith(lines[rowsBegin - 1], " ") &&
           !text::trimmed(lines[rowsBegin - 1]).empty() && !isRuleLine(lines[rowsBegin - 1]))
        --rowsBegin;
    if (rowsBegin == rowsEnd || rowsBegin == 0 || !text::trimmed(lines[rowsBegin - 1]).empty())
        return std::nullopt;
    const std::optional<std::size_t> upperRule = ruleAbove(lines, rowsBegin);
    if (!upperRule)
        return std::nullopt;
    std::optional<DialogRows> rows =
        dialogRows(lines, rowsBegin, rowsEnd, characterCount(text::trimmed(lines[*upperRule])), false);
    if (!rows)
        return std::nullopt;
    DialogTitle title = dialogTitle(paragraphs(lines, *upperRule + 1, rowsBegin, drawnWidth(lines[*upperRule])), true);
    if (!title.question)
        return std::nullopt;

    std::vector<std::string> blockLines(lines.begin() + static_cast<std::ptrdiff_t>(*upperRule),
                                        lines.begin() + static_cast<std::ptrdiff_t>(rowsEnd));
    return ExtensionDialog{
        .header = std::move(title.header),
        .question = std::move(title.question),
        .options = std::move(rows->options),
        .cursor = *rows->cursor,
        .window = std::nullopt,
        .lastWork = lastWork(lines, *upperRule),
        .block = text::joined(blockLines, "\n"),
        .runsPastScreen = true,
    };
}

PendingInteraction PiScreenAdapter::extensionDialogInteraction(const ScreenAdapterInput &input,
                                                               ExtensionDialog dialog) const
{
    // The last row drawn of a dialog that runs past the screen may go on below it: only the rows
    // above it are offered whole.
    if (dialog.runsPastScreen)
        dialog.options.pop_back();
    std::vector<InteractionChoice> choices;
    choices.reserve(dialog.options.size());
    for (std::string &label : dialog.options) {
        choices.push_back(InteractionChoice{
            .kind = InteractionChoiceKind::option,
            .label = std::move(label),
            .description = std::nullopt,
            .shortcutKeys = {},
            .draft = std::nullopt,
        });
    }
    InteractionEvidence evidence =
        screenEvidence(input, adapterID_, InteractionConfidence::exact, std::move(dialog.block));
    evidence.choiceWindow = dialog.window;
    evidence.answersCut = dialog.runsPastScreen;
    return dialogQuestion(input, std::move(dialog.header), std::move(dialog.question), std::move(choices),
                          dialog.cursor, InteractionCapability::selectOne, std::move(evidence),
                          std::move(dialog.lastWork));
}

std::optional<PiScreenAdapter::InputDialog> PiScreenAdapter::parseInputDialog(std::string_view text)
{
    const std::vector<std::string> lines = text::splitAtLineFeeds(text);
    std::size_t hint = npos;
    for (std::size_t index = lines.size(); index > 0; --index) {
        if (isInputHint(lines[index - 1])) {
            hint = index - 1;
            break;
        }
    }
    if (hint == npos)
        return std::nullopt;
    const auto blank = [&](std::size_t index) { return text::trimmed(lines[index]).empty(); };

    // Under the hint only the dialog's lower rule, above it only the line typed on.
    std::size_t lowerRule = hint + 1;
    while (lowerRule < lines.size() && blank(lowerRule))
        ++lowerRule;
    if (lowerRule == lines.size() || !isRuleLine(lines[lowerRule]))
        return std::nullopt;
    std::size_t field = hint;
    while (field > 0 && blank(field - 1))
        --field;
    if (field == 0 || field == hint)
        return std::nullopt;
    --field;
    const std::optional<std::string_view> typed = inputLineText(lines[field]);
    if (!typed)
        return std::nullopt;

    std::size_t upperRule = npos;
    for (std::size_t index = field; index > 0; --index) {
        if (isRuleLine(lines[index - 1])) {
            upperRule = index - 1;
            break;
        }
    }
    if (upperRule == npos)
        return std::nullopt;

    // As pi's select puts it, an extension's "header\n\nquestion" on lines of its own.
    DialogTitle title = dialogTitle(paragraphs(lines, upperRule + 1, field, drawnWidth(lines[upperRule])), true);
    std::optional<std::string> draft = text::trimmedWhere(*typed, isDraftTrimmed);
    if (draft->empty())
        draft.reset();

    std::vector<std::string> blockLines(lines.begin() + static_cast<std::ptrdiff_t>(upperRule),
                                        lines.begin() + static_cast<std::ptrdiff_t>(lowerRule) + 1);
    return InputDialog{
        .header = std::move(title.header),
        .question = std::move(title.question),
        .draft = std::move(draft),
        .lastWork = lastWork(lines, upperRule),
        .block = text::joined(blockLines, "\n"),
    };
}

// One field that takes the person's text and Enter; Escape dismisses the dialog. It is the only
// choice, so the cursor already stands on it and no key moves it.
PendingInteraction PiScreenAdapter::inputDialogInteraction(const ScreenAdapterInput &input, InputDialog dialog) const
{
    std::vector<InteractionChoice> choices{InteractionChoice{
        .kind = InteractionChoiceKind::textEntry,
        .label = std::string(textEntrySentinel),
        .description = std::nullopt,
        .shortcutKeys = {},
        .draft = std::move(dialog.draft),
    }};
    return dialogQuestion(input, std::move(dialog.header), std::move(dialog.question), std::move(choices), 0,
                          InteractionCapability::enterText,
                          screenEvidence(input, adapterID_, InteractionConfidence::exact, std::move(dialog.block)),
                          std::move(dialog.lastWork));
}

std::optional<PiScreenAdapter::OptionLine> PiScreenAdapter::optionMatch(std::string_view line)
{
    std::string trimmedLine = text::trimmed(line);
    bool selected = false;
    if (text::startsWith(trimmedLine, cursorMark)) {
        selected = true;
        trimmedLine = text::trimmed(afterFirst(trimmedLine, cursorMark));
    } else if (text::startsWith(trimmedLine, std::string(exampleCursorMark) + " ")) {
        // pi's example pickers mark the cursor so.
        selected = true;
        trimmedLine = text::trimmed(afterFirst(trimmedLine, exampleCursorMark));
    }
    const std::string_view rest = trimmedLine;
    const std::size_t stop = findCharacters(rest, ".");
    if (stop == npos || !isPositiveInteger(rest.substr(0, stop)))
        return std::nullopt;
    // "1.5 GB" is a number, not an option.
    const std::string_view after = rest.substr(stop + 1);
    if (!after.empty() && !text::startsWith(after, " "))
        return std::nullopt;
    return OptionLine{.selected = selected, .label = text::trimmed(after)};
}

std::vector<InteractionStep> PiScreenAdapter::parseSteps(std::string_view line)
{
    const std::vector<std::size_t> bounds = text::graphemeBoundaries(line);
    const std::size_t count = bounds.size() - 1;
    const auto character = [&](std::size_t index) {
        return line.substr(bounds[index], bounds[index + 1] - bounds[index]);
    };

    std::vector<InteractionStep> steps;
    std::size_t index = 0;
    while (index < count) {
        const std::string_view marker = character(index);
        if (!isStepMarker(marker)) {
            ++index;
            continue;
        }
        // The label ends at the next marker, an arrow or a gap of two spaces.
        std::size_t end = index + 1;
        while (end < count) {
            const std::string_view next = character(end);
            if (isStepMarker(next) || next == rightArrow ||
                (next == " " && end + 1 < count && character(end + 1) == " "))
                break;
            ++end;
        }
        std::string label = text::trimmed(line.substr(bounds[index + 1], bounds[end] - bounds[index + 1]));
        if (!label.empty()) {
            steps.push_back(InteractionStep{
                .label = std::move(label),
                .isAnswered = marker == answeredTab,
                .isSubmit = marker == submitTab,
            });
        }
        index = end;
    }
    return steps;
}

std::optional<std::int64_t> PiScreenAdapter::activeStepIndex(const std::vector<InteractionStep> &steps,
                                                             const std::optional<std::string> &visibleANSI)
{
    if (!visibleANSI)
        return std::nullopt;
    for (const std::string &line : text::splitAtLineFeeds(*visibleANSI)) {
        if (line.empty() || !containsCharacters(line, submitWord))
            continue;
        const std::size_t highlight = findCharacters(line, backgroundColour);
        if (highlight == npos)
            continue;
        const std::string tab = text::trimmed(PromptClassifier::stripAnsi(std::string_view(line).substr(highlight)));
        // Past the tab's marker.
        const std::string label = text::trimmed(text::graphemeSlice(tab, 1));
        for (std::size_t index = 0; index < steps.size(); ++index) {
            if (text::startsWith(label, steps[index].label))
                return static_cast<std::int64_t>(index);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> PiScreenAdapter::lastWork(const std::vector<std::string> &lines, std::size_t above)
{
    // Walking upwards, so each paragraph's lines arrive last line first.
    std::vector<std::vector<std::string>> closed;
    std::vector<std::string> current;
    for (std::size_t index = std::min(above, lines.size()); index > 0; --index) {
        const std::string &line = lines[index - 1];
        std::string trimmedLine = text::trimmed(line);
        if (!trimmedLine.empty() && !isRuleLine(line)) {
            current.push_back(std::move(trimmedLine));
            continue;
        }
        if (current.empty())
            continue;
        closed.push_back(std::move(current));
        current.clear();
        if (closed.size() == workParagraphLimit)
            break;
    }
    if (!current.empty())
        closed.push_back(std::move(current));

    for (std::vector<std::string> &paragraph : closed) {
        std::reverse(paragraph.begin(), paragraph.end());
        std::string candidate = text::joined(paragraph, " ");
        if (isMeaningfulWork(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool PiScreenAdapter::isMeaningfulWork(std::string_view text)
{
    std::size_t characters = 0;
    std::size_t straightQuotes = 0;
    std::size_t backquotes = 0;
    std::size_t openingQuotes = 0;
    std::size_t closingQuotes = 0;
    std::size_t wordyWords = 0;
    bool pathLike = false;
    std::string_view last;

    // The word being read: its characters so far, letters and slashes.
    std::size_t wordLength = 0;
    std::size_t wordLetters = 0;
    std::size_t wordSlashes = 0;
    std::string_view firstOfWord;
    std::string_view secondOfWord;
    const auto endWord = [&] {
        if (wordLength == 0)
            return;
        if (wordLetters >= 2)
            ++wordyWords;
        if (firstOfWord == "/" || (secondOfWord == "/" && (firstOfWord == "~" || firstOfWord == ".")) ||
            wordSlashes > 1)
            pathLike = true;
        wordLength = wordLetters = wordSlashes = 0;
        firstOfWord = secondOfWord = {};
    };

    text::forEachGrapheme(text, [&](std::string_view character) {
        ++characters;
        last = character;
        if (character == "\"")
            ++straightQuotes;
        else if (character == "`")
            ++backquotes;
        else if (character == "\u201C")
            ++openingQuotes;
        else if (character == "\u201D")
            ++closingQuotes;
        if (character == " ") {
            endWord();
            return true;
        }
        if (wordLength == 0)
            firstOfWord = character;
        else if (wordLength == 1)
            secondOfWord = character;
        ++wordLength;
        if (text::isLetter(character))
            ++wordLetters;
        if (character == "/")
            ++wordSlashes;
        return true;
    });
    endWord();

    if (characters > maximumWorkLength || wordyWords < 3 || pathLike)
        return false;
    if (straightQuotes % 2 != 0 || backquotes % 2 != 0 || openingQuotes != closingQuotes)
        return false;
    for (const std::string_view open : {":", "\u2026", "(", "[", "{", ","}) {
        if (last == open)
            return false;
    }
    return true;
}

bool PiScreenAdapter::showsIntro(std::string_view text)
{
    // Its caption and hints decode from moving dots, so any one of them that has settled tells.
    for (const std::string_view mark : {"Radius extends your Pi", "enter to sign up", "escape to return"}) {
        if (containsCharacters(text, mark))
            return true;
    }
    return false;
}

bool PiScreenAdapter::showsDialogHint(std::string_view text)
{
    // Every dialog of pi's ends in a hint naming its keys: "↑↓ navigate  enter select  escape/ctrl+c
    // cancel" under a select, "enter submit  escape/ctrl+c cancel" under a text entry.
    for (const std::string &line : text::splitAtLineFeeds(text)) {
        if (containsCharacters(line, "escape/ctrl+c cancel") ||
            (containsCharacters(line, dialogHintArrows) && containsCharacters(line, "navigate")))
            return true;
    }
    return false;
}

} // namespace velquin
