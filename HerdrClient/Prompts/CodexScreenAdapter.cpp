#include "HerdrClient/Prompts/CodexScreenAdapter.h"

#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Support/Text/Text.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace velquin {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Codex's cursor marks, tested in this order at the start of an option line.
constexpr std::string_view cursorMarks[] = {"\u276F", "\u203A", ">"};

std::optional<text::ICURegex> compile(std::string_view pattern, text::RegexOptions options = {})
{
    try {
        return text::ICURegex(pattern, options);
    } catch (const text::RegexError &) {
        return std::nullopt; // every step that needs it then finds no match
    }
}

// A pattern that failed to compile, or a search that ran out of time, finds nothing.
std::optional<text::RegexMatch> search(const std::optional<text::ICURegex> &regex, std::string_view subject)
{
    if (!regex) {
        return std::nullopt;
    }
    try {
        return regex->search(subject);
    } catch (const text::RegexError &) {
        return std::nullopt;
    }
}

std::string removeMatches(const std::optional<text::ICURegex> &regex, std::string subject)
{
    if (!regex) {
        return subject;
    }
    try {
        return regex->replaceAll(subject, "");
    } catch (const text::RegexError &) {
        return subject;
    }
}

// The first occurrence of `needle` that starts and ends on character boundaries, so that a
// full stop or backquote carrying a combining mark is not taken for the plain character.
std::size_t findCharacter(std::string_view haystack, std::string_view needle, std::size_t from = 0)
{
    for (std::size_t at = haystack.find(needle, from); at != npos; at = haystack.find(needle, at + 1)) {
        if (text::isGraphemeBoundary(haystack, at) && text::isGraphemeBoundary(haystack, at + needle.size())) {
            return at;
        }
    }
    return npos;
}

// A decimal integer as a whole text: an optional sign and ASCII digits, within 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view digits)
{
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
    }
    // Parse with the sign so that the most negative value still fits.
    std::string signedDigits = negative ? "-" : "";
    signedDigits.append(digits);
    std::int64_t value = 0;
    const char *end = signedDigits.data() + signedDigits.size();
    const auto [stop, error] = std::from_chars(signedDigits.data(), end, value);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The line trimmed and rid of its cursor marks; a mark found makes it selected.
std::string withoutCursorMarks(std::string_view line, bool &selected)
{
    std::string result = text::trimmedFully(line);
    for (const std::string_view mark : cursorMarks) {
        if (text::startsWith(result, mark)) {
            result = text::trimmedFully(std::string_view(result).substr(mark.size()));
            selected = true;
        }
    }
    return result;
}

// A numbered line read as number and trimmed remainder: at least 1 and something after the
// full stop.
struct NumberedLine {
    std::int64_t number;
    bool selected;
    std::string remainder;
};

std::optional<NumberedLine> numberedLine(std::string_view line)
{
    bool selected = false;
    const std::string text = withoutCursorMarks(line, selected);
    const std::size_t stop = findCharacter(text, ".");
    if (stop == npos) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> number = decimalInteger(std::string_view(text).substr(0, stop));
    if (!number || *number < 1) {
        return std::nullopt;
    }
    std::string remainder = text::trimmedFully(std::string_view(text).substr(stop + 1));
    if (remainder.empty()) {
        return std::nullopt;
    }
    return NumberedLine{*number, selected, std::move(remainder)};
}

// The blanks (U+0020) a line begins with.
std::size_t leadingBlanks(std::string_view line) { return std::min(line.find_first_not_of(' '), line.size()); }

// The first line of an approval's answer row: its number within the first columns, after the cursor
// mark only when the mark opens the line. Codex indents a command's lines and a row's wrapped label
// further, so neither carries the mark there.
std::optional<NumberedLine> answerStart(std::string_view line)
{
    bool selected = false;
    for (const std::string_view mark : cursorMarks) {
        if (text::startsWith(line, mark)) {
            line.remove_prefix(mark.size());
            selected = true;
            break;
        }
    }
    const std::size_t blanks = leadingBlanks(line);
    if ((selected ? 1 : 0) + blanks > 3 || blanks == line.size() || line[blanks] < '0' || line[blanks] > '9') {
        return std::nullopt;
    }
    std::optional<NumberedLine> numbered = numberedLine(line.substr(blanks));
    if (numbered) {
        numbered->selected = selected;
    }
    return numbered;
}

constexpr std::string_view moreAboveMark = "\u2191";
constexpr std::string_view moreBelowMark = "\u2193";

// A line holding only Codex's mark of answer rows scrolled out of its dialog, which stands at the
// dialog's edge: a row of a wrapped label that holds only the arrow is indented under the label.
bool isScrollMark(std::string_view line, std::string_view mark)
{
    return leadingBlanks(line) <= 3 && text::trimmedFully(line) == mark;
}

// A line of a wrapped answer label, indented under the label's text.
bool isAnswerContinuation(std::string_view line)
{
    return leadingBlanks(line) >= 4 && !text::trimmedFully(line).empty();
}

// A radio row without a number, "( ) label" or "(•) label". Only the cursor mark makes it
// selected: the filled circle is the value picked so far, not where the cursor stands. Its number
// is left at 1; the callers go by the rows' order.
std::optional<NumberedLine> radioLine(std::string_view line)
{
    static const auto radio = compile(R"(^\((?:\s|\u2022|\u25CF|\u25C9|\*|x|X)\)\s+(\S.*)$)");
    bool selected = false;
    const std::string text = withoutCursorMarks(line, selected);
    const std::optional<text::RegexMatch> match = search(radio, text);
    if (!match) {
        return std::nullopt;
    }
    std::string remainder = text::trimmedFully(std::string_view(text).substr(text.find(')') + 1));
    if (remainder.empty()) {
        return std::nullopt;
    }
    return NumberedLine{1, selected, std::move(remainder)};
}

std::size_t backquoteCount(std::string_view label)
{
    std::size_t count = 0;
    text::forEachGrapheme(label, [&count](std::string_view character) {
        if (character == "`") {
            ++count;
        }
        return true;
    });
    return count;
}

std::optional<std::int64_t> selectedIndex(const auto &options)
{
    for (std::size_t index = 0; index < options.size(); ++index) {
        if (options[index].selected) {
            return static_cast<std::int64_t>(index);
        }
    }
    return std::nullopt;
}

// The approval titles Codex draws, lowercased, the shell command's first.
const std::vector<std::string> &lowercasedApprovalTitles()
{
    static const std::vector<std::string> titles{text::lowercased(CodexScreenAdapter::Markers::approvalTitle),
                                                 text::lowercased(CodexScreenAdapter::Markers::editsApprovalTitle)};
    return titles;
}

// The approval title `line` is, as Codex spells it; nothing for any other line.
std::optional<std::string_view> approvalTitleOf(std::string_view line)
{
    const std::string lowered = text::lowercased(text::trimmedFully(line));
    if (lowered == lowercasedApprovalTitles()[0])
        return CodexScreenAdapter::Markers::approvalTitle;
    if (lowered == lowercasedApprovalTitles()[1])
        return CodexScreenAdapter::Markers::editsApprovalTitle;
    return std::nullopt;
}

// Whether `line` is the footer of Codex's approval dialog, whole.
bool isApprovalFooter(std::string_view line)
{
    return text::lowercased(text::trimmedFully(line)) == CodexScreenAdapter::Markers::approvalFooter;
}

// The screen's lines with an approval title or footer that a narrow pane wrapped over two lines put
// back on one, where its first line stood.
std::vector<std::string> withApprovalLinesJoined(std::vector<std::string> lines)
{
    for (std::size_t index = 0; index + 1 < lines.size(); ++index) {
        const std::string first = text::trimmedFully(lines[index]);
        // A blank line above the footer or the title is no part of it.
        if (first.empty() || approvalTitleOf(first) || isApprovalFooter(first))
            continue;
        const std::string joined = first + " " + text::trimmedFully(lines[index + 1]);
        if (approvalTitleOf(joined) || isApprovalFooter(joined)) {
            lines[index] = joined;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index) + 1);
        }
    }
    return lines;
}

bool containsApprovalTitle(std::string_view lowercasedText)
{
    for (const std::string &title : lowercasedApprovalTitles()) {
        if (text::contains(lowercasedText, title))
            return true;
    }
    return false;
}

const std::string &lowercasedReviewTitle()
{
    static const std::string title = text::lowercased(CodexScreenAdapter::Markers::reviewTitle);
    return title;
}

const GenericScreenAdapter &genericAdapter()
{
    static const GenericScreenAdapter adapter;
    return adapter;
}

// Codex's approval dialog: its title as Codex spells it, and the lines from the title down to the
// footer, both included.
struct ApprovalDialog {
    std::string_view title;
    std::vector<std::string> block;
};

// The line of the one approval title on the screen. A command line that reads as the title leaves
// the dialog's start in doubt: none then.
std::optional<std::size_t> approvalTitleLine(const std::vector<std::string> &lines)
{
    std::optional<std::size_t> titleLine;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (approvalTitleOf(lines[index])) {
            if (titleLine)
                return std::nullopt;
            titleLine = index;
        }
    }
    return titleLine;
}

// The footer closes the dialog, under any command line that repeats it.
std::optional<std::size_t> approvalFooterLine(const std::vector<std::string> &lines, std::size_t titleLine)
{
    for (std::size_t index = lines.size(); index-- > titleLine + 1;) {
        if (text::contains(text::lowercased(lines[index]), CodexScreenAdapter::Markers::approvalFooter))
            return index;
    }
    return std::nullopt;
}

std::optional<ApprovalDialog> readApprovalDialog(const std::string &text)
{
    const std::vector<std::string> lines = withApprovalLinesJoined(text::splitAtLineFeeds(text));
    const std::optional<std::size_t> titleLine = approvalTitleLine(lines);
    if (!titleLine)
        return std::nullopt;
    const std::optional<std::size_t> footerLine = approvalFooterLine(lines, *titleLine);
    if (!footerLine)
        return std::nullopt;
    return ApprovalDialog{.title = *approvalTitleOf(lines[*titleLine]),
                          .block =
                              std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(*titleLine),
                                                       lines.begin() + static_cast<std::ptrdiff_t>(*footerLine) + 1)};
}

// What stands between the title and the answers, trimmed, without its blank lines.
std::string approvalBody(const std::vector<std::string> &block, std::size_t answersLine)
{
    std::vector<std::string> bodyLines;
    for (std::size_t index = 1; index < answersLine; ++index) {
        std::string line = text::trimmedFully(block[index]);
        if (!line.empty())
            bodyLines.push_back(std::move(line));
    }
    return text::joined(bodyLines, "\n");
}

// Where the answers end above the footer (the footer's block index), and what stands between.
struct AnswersFoot {
    std::size_t end;       // block index just past the answers' last line
    bool markedBelow;      // a line holding Codex's mark of rows scrolled away below
    bool spacedFromFooter; // blank lines, with no mark
};

// In a pane too short for its list Codex marks the rows it scrolled away with a line holding only
// an arrow: "↓" on the footer for rows below, "↑" over the topmost row for rows above.
AnswersFoot answersFoot(const std::vector<std::string> &block)
{
    std::size_t end = block.size() - 1;
    while (end > 1 && text::trimmedFully(block[end - 1]).empty())
        --end;
    const bool markedBelow = end > 1 && isScrollMark(block[end - 1], moreBelowMark);
    if (markedBelow)
        --end;
    return {.end = end, .markedBelow = markedBelow, .spacedFromFooter = !markedBelow && end + 1 < block.size()};
}

// The command as drawn above the answers, its blanks single: what a code span of a row quotes.
std::string drawnCommand(const std::vector<std::string> &block, std::size_t answersLine)
{
    std::string command;
    for (std::size_t index = 1; index < answersLine; ++index) {
        const std::string line = text::trimmedFully(block[index]);
        if (command.empty() && text::startsWith(line, "$ ")) {
            command = line.substr(2);
        } else if (!command.empty()) {
            command += ' ' + line;
        }
    }
    return PendingInteraction::normalize(command);
}

// A row's label with the lines it wrapped onto, a blank put back at each wrap. Inside an open code
// span the wrap may have split a word of the command (after a hyphen, or one too long for the
// line): no blank goes back in, unless with one the span reads as the command drawn.
std::string joinedLabel(std::string label, const std::vector<std::string> &continuation, const std::string &command)
{
    for (const std::string &line : continuation) {
        if (backquoteCount(label) % 2 == 0) {
            label += ' ';
        } else if (command.empty()) {
            // With the command cut from the dialog, the wrap was at a blank unless after a hyphen.
            if (!label.ends_with('-'))
                label += ' ';
        } else {
            const std::string spanSoFar = label.substr(label.rfind('`') + 1);
            const std::string spanGoesOn = line.substr(0, line.find('`'));
            const std::string spaced = PendingInteraction::normalize(spanSoFar + " " + spanGoesOn);
            const std::string joined = PendingInteraction::normalize(spanSoFar + spanGoesOn);
            if (command.starts_with(spaced) && !command.starts_with(joined))
                label += ' ';
        }
        label += line;
    }
    return label;
}

// The key a row's label ends with, lowercased. A key inside an open code span is the command's
// text, not the row's key.
std::optional<std::string> rowKey(const std::string &label)
{
    static const auto shortcut = compile(R"(\(([a-z]|esc)\)\s*$)", {.caseInsensitive = true});
    const auto match = search(shortcut, label);
    if (!match || backquoteCount(label) % 2 != 0)
        return std::nullopt;
    const auto group = match->group(1);
    return group ? std::optional(text::lowercased(*group)) : std::nullopt;
}

// The value after a prefix, on the first line above the command (line `end`) that starts with it,
// with the lines it wraps onto in a narrow pane; an empty value is no value.
std::optional<std::string> valueAfter(const std::vector<std::string> &lines, std::size_t end, std::string_view prefix)
{
    for (std::size_t index = 0; index < end; ++index) {
        const std::string trimmedLine = text::trimmedFully(lines[index]);
        if (!text::startsWith(trimmedLine, prefix))
            continue;
        std::string value = text::trimmedFully(std::string_view(trimmedLine).substr(prefix.size()));
        if (value.empty())
            return std::nullopt;
        for (std::size_t next = index + 1; next < end; ++next) {
            const std::string wrapped = text::trimmedFully(lines[next]);
            if (wrapped.empty() || text::startsWith(wrapped, "Environment:") || text::startsWith(wrapped, "Reason:"))
                break;
            value += ' ' + wrapped;
        }
        return value;
    }
    return std::nullopt;
}

} // namespace

const std::vector<std::vector<std::string>> &CodexScreenAdapter::Markers::questionFooters()
{
    static const std::vector<std::vector<std::string>> groups{
        {"tab to add notes", "enter to submit answer"},
        {"tab to add notes", "enter to submit all"},
        {"tab or esc to clear notes", "enter to submit all"},
    };
    return groups;
}

CodexScreenAdapter::CodexScreenAdapter() : adapterID_("codex-screen"), agentIDs_{"codex"} {}

PendingInteraction CodexScreenAdapter::parse(const ScreenAdapterInput &input) const
{
    const std::string text = normalizedText(input);
    const std::string lower = text::lowercased(text);

    std::optional<PendingInteraction> result;
    const std::string lowerJoined = text::joined(withApprovalLinesJoined(text::splitAtLineFeeds(lower)), "\n");
    if (containsApprovalTitle(lowerJoined) && text::contains(lowerJoined, Markers::approvalFooter)) {
        result = parseApproval(input, text);
    } else if (text::contains(lower, Markers::toolApprovalFooter)) {
        result = parseToolApproval(input, text);
    } else if (text::contains(lower, lowercasedReviewTitle()) && text::contains(lower, Markers::reviewFooter)) {
        result = parseReview(input, text);
    } else if (hasQuestionFooter(lower)) {
        result = parseQuestion(input, text);
    }
    if (result) {
        return std::move(*result);
    }
    return genericAdapter().parse(input);
}

std::optional<PendingInteraction> CodexScreenAdapter::parseApproval(const ScreenAdapterInput &input,
                                                                    const std::string &text) const
{
    const std::optional<ApprovalDialog> dialog = readApprovalDialog(text);
    if (!dialog)
        return std::nullopt;
    const std::optional<ApprovalOptions> answers = parseApprovalOptions(dialog->block);
    if (!answers)
        return std::nullopt;
    const bool standardKeys = hasStandardKeys(*answers);

    // Approving picks the first row: only when that row is on the screen. Esc, the footer's own
    // key, refuses whichever rows are shown.
    std::set<InteractionCapability> capabilities{InteractionCapability::deny, InteractionCapability::selectOne};
    if (std::find(answers->numbers.begin(), answers->numbers.end(), 1) != answers->numbers.end())
        capabilities.insert(InteractionCapability::approve);

    InteractionEvidence shown = evidence(input, adapterID_, text);
    shown.answersCut = answers->cutAbove || answers->cutBelow;
    const auto answersLine = static_cast<std::ptrdiff_t>(answers->firstLine);
    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::approval,
        .title = std::string(dialog->title),
        .header = std::nullopt,
        .body = approvalBody(dialog->block, answers->firstLine),
        .progress = std::nullopt,
        .choices = approvalChoices(*answers, dialog->title == Markers::approvalTitle, standardKeys),
        .steps = {},
        .presentation = InteractionPresentation(
            selectedIndex(answers->options), {}, std::nullopt,
            standardKeys ? InteractionMechanism::explicitShortcut : InteractionMechanism::ambiguous, std::nullopt),
        .capabilities = std::move(capabilities),
        .evidence = std::move(shown),
        .contentEvidence =
            parseCommandEvidence(std::vector<std::string>(dialog->block.begin(), dialog->block.begin() + answersLine)),
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

// Each row names its key: "(y)" on the first, "(esc)" on the last, and between them a letter of its
// own, "(p)" for a command prefix or "(a)" for edits to the same files; only then are the keys the
// answer. Codex offers the middle row only for some commands.
bool CodexScreenAdapter::hasStandardKeys(const ApprovalOptions &answers)
{
    for (std::size_t index = 0; index < answers.options.size(); ++index) {
        const std::optional<std::string> &key = answers.options[index].shortcutKey;
        const bool last = index + 1 == answers.options.size();
        if (!key || (answers.numbers[index] == 1) != (key == "y") || (key == "esc" && (!last || answers.cutBelow)) ||
            (key != "esc" && key->size() != 1)) {
            return false;
        }
    }
    return true;
}

// Each row's part: the first runs the request once, the last refuses it, any between allows it from
// now on. With the last row off the screen, no row shown is the refusal.
std::vector<InteractionChoice> CodexScreenAdapter::approvalChoices(const ApprovalOptions &answers, bool isCommand,
                                                                   bool standardKeys)
{
    static const auto key = compile(R"(\s+\((?:[a-z]|esc)\)$)", {.caseInsensitive = true});
    const std::vector<ParsedOption> &options = answers.options;
    std::vector<InteractionChoice> choices;
    for (std::size_t index = 0; index < options.size(); ++index) {
        const ParsedOption &option = options[index];
        const std::int64_t number = answers.numbers[index];
        const bool refuses =
            standardKeys ? option.shortcutKey == "esc" : index + 1 == options.size() && !answers.cutBelow && number > 1;
        std::string description;
        if (number == 1) {
            description = isCommand ? "Run once." : "Make these edits once.";
        } else if (refuses) {
            description = "Deny and return feedback to Codex.";
        } else if (isCommand) {
            // The row names the command prefix it would allow from now on: the person sees it whole.
            const std::optional<std::string> prefix = commandPrefix(option.label);
            description = prefix ? "Persist approval for commands starting with `" + *prefix + "`."
                                 : "Persist approval for the exact command prefix.";
        } else {
            description = "Allow edits to these files without asking again.";
        }
        std::vector<std::string> shortcutKeys;
        if (standardKeys && option.shortcutKey)
            shortcutKeys.push_back(*option.shortcutKey);
        choices.push_back({.kind = InteractionChoiceKind::option,
                           .label = removeMatches(key, option.label),
                           .description = std::move(description),
                           .shortcutKeys = std::move(shortcutKeys),
                           .draft = std::nullopt});
    }
    return choices;
}

std::optional<PendingInteraction> CodexScreenAdapter::parseToolApproval(const ScreenAdapterInput &input,
                                                                        const std::string &text) const
{
    static const auto titleLine = compile(Markers::toolApprovalTitle);
    const std::vector<std::string> lines = text::splitAtLineFeeds(text);

    std::optional<std::size_t> footer;
    for (std::size_t index = lines.size(); index-- > 0;) {
        if (text::lowercased(text::trimmedFully(lines[index])) == Markers::toolApprovalFooter) {
            footer = index;
            break;
        }
    }
    if (!footer) {
        return std::nullopt;
    }
    std::optional<std::size_t> titleIndex;
    std::optional<text::RegexMatch> title;
    for (std::size_t index = *footer; index-- > 0 && !title;) {
        title = search(titleLine, text::trimmedFully(lines[index]));
        titleIndex = index;
    }
    if (!title) {
        return std::nullopt;
    }
    std::string titleText = text::trimmedFully(lines[*titleIndex]);
    std::optional<std::string> server = title->group(1);
    std::optional<std::string> tool = title->group(2);
    if (!server || !tool) {
        return std::nullopt;
    }

    // One "name: value" line per argument, as Codex shows it (a long value cut short with "..."),
    // then the rows numbered from 1. Anything else is a form this reader does not know.
    std::vector<InteractionToolArgument> arguments;
    std::vector<std::string> argumentLines;
    std::vector<ParsedOption> options;
    std::vector<InteractionChoice> choices;
    for (std::size_t index = *titleIndex + 1; index < *footer; ++index) {
        const std::string line = text::trimmedFully(lines[index]);
        if (line.empty()) {
            continue;
        }
        if (std::optional<NumberedLine> numbered = numberedLine(lines[index])) {
            if (numbered->number != static_cast<std::int64_t>(options.size()) + 1) {
                return std::nullopt;
            }
            std::optional<ParsedOption> option = parseOptionLine(lines[index]);
            if (!option) {
                return std::nullopt;
            }
            choices.push_back({.kind = InteractionChoiceKind::option,
                               .label = option->label,
                               .description = option->description,
                               .shortcutKeys = {std::to_string(numbered->number)},
                               .draft = std::nullopt});
            options.push_back(std::move(*option));
            continue;
        }
        const std::size_t separator = findCharacter(line, ": ");
        if (!options.empty() || separator == npos || separator == 0) {
            return std::nullopt;
        }
        arguments.push_back({.name = line.substr(0, separator),
                             .value = text::trimmedFully(std::string_view(line).substr(separator + 2))});
        argumentLines.push_back(line);
    }
    if (options.size() < 2) {
        return std::nullopt;
    }

    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::approval,
        .title = std::move(titleText),
        .header = std::nullopt,
        .body = text::joined(argumentLines, "\n"),
        .progress = std::nullopt,
        .choices = std::move(choices),
        .steps = {},
        // A row's number picks and submits it at once; esc cancels the call.
        .presentation = InteractionPresentation(selectedIndex(options), {}, std::nullopt,
                                                InteractionMechanism::numberedShortcut, std::nullopt),
        .capabilities = {InteractionCapability::approve, InteractionCapability::deny, InteractionCapability::selectOne},
        .evidence = evidence(input, adapterID_, text),
        .contentEvidence = InteractionToolCallEvidence{.server = std::move(*server),
                                                       .tool = std::move(*tool),
                                                       .arguments = std::move(arguments)},
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

std::optional<PendingInteraction> CodexScreenAdapter::parseReview(const ScreenAdapterInput &input,
                                                                  const std::string &text) const
{
    const std::vector<std::string> lines = text::splitAtLineFeeds(text);
    const std::vector<ParsedOption> options = parseOptions(lines);
    if (options.size() != 2) {
        return std::nullopt;
    }

    std::optional<std::int64_t> unanswered;
    for (const std::string &line : lines) {
        std::vector<std::string_view> parts;
        const std::string trimmedLine = text::trimmedFully(line);
        const std::string_view rest(trimmedLine);
        for (std::size_t start = 0; start < rest.size();) {
            const std::size_t blank = rest.find(' ', start);
            const std::size_t end = blank == npos ? rest.size() : blank;
            if (end > start) {
                parts.push_back(rest.substr(start, end - start));
            }
            start = end + 1;
        }
        if (parts.size() == 3 && parts[1] == "unanswered" && parts[2] == "questions") {
            if (const auto count = decimalInteger(parts[0])) {
                unanswered = count;
                break;
            }
        }
    }

    std::vector<InteractionChoice> choices = optionChoices(options);
    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::reviewSubmit,
        .title = std::string(Markers::reviewTitle),
        .header = std::nullopt,
        .body = std::nullopt,
        .progress = InteractionProgress{.current = std::nullopt, .total = std::nullopt, .unanswered = unanswered},
        .choices = std::move(choices),
        .steps = {},
        .presentation = InteractionPresentation(selectedIndex(options), {}, std::nullopt,
                                                InteractionMechanism::arrowNavigate, std::nullopt),
        .capabilities = {InteractionCapability::selectOne, InteractionCapability::deny},
        .evidence = evidence(input, adapterID_, text),
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

std::optional<PendingInteraction> CodexScreenAdapter::parseQuestion(const ScreenAdapterInput &input,
                                                                    const std::string &text) const
{
    static const auto headerLine = compile(Markers::questionHeader);
    static const auto headerParts = compile(R"(Question\s+(\d+)/(\d+)(?:\s+\((\d+)\s+unanswered\))?)");

    const std::vector<std::string> lines = text::splitAtLineFeeds(text);
    std::optional<std::size_t> header;
    for (std::size_t index = lines.size(); index-- > 0;) {
        if (search(headerLine, lines[index])) {
            header = index;
            break;
        }
    }
    if (!header) {
        return std::nullopt;
    }
    const std::string &line = lines[*header];
    const std::optional<text::RegexMatch> match = search(headerParts, line);
    if (!match) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> current = integerCapture(1, *match, line);
    const std::optional<std::int64_t> total = integerCapture(2, *match, line);
    if (!current || !total) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> unanswered = integerCapture(3, *match, line);

    // The question stands between the header and the options; an option is never the question.
    // Options right under the header are a question without its text: the counter says which.
    std::optional<std::string> title;
    for (std::size_t index = *header + 1; index < lines.size(); ++index) {
        if (isOptionLine(lines[index])) {
            break;
        }
        std::string candidate = text::trimmedFully(lines[index]);
        if (!candidate.empty() && !text::startsWith(candidate, "\u203A")) {
            title = std::move(candidate);
            break;
        }
    }
    const std::vector<ParsedOption> options =
        parseOptions(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(*header) + 1, lines.end()));
    if (options.empty()) {
        return std::nullopt;
    }

    const std::string lower = text::lowercased(text);
    const bool notesFocused = text::contains(lower, Markers::notesFocus);
    const InteractionKind kind = !unanswered && text::contains(lower, Markers::submitAll)
                                     ? InteractionKind::reviewSubmit
                                     : InteractionKind::question;
    std::set<InteractionCapability> capabilities{InteractionCapability::selectOne, InteractionCapability::deny};
    if (text::contains(lower, Markers::addNotes) || notesFocused) {
        capabilities.insert(InteractionCapability::enterText);
    }
    if (*total > 1) {
        capabilities.insert(InteractionCapability::navigateSteps);
    }

    std::vector<InteractionChoice> choices = optionChoices(options);
    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = kind,
        .title = std::move(title),
        .header = std::nullopt,
        .body = std::nullopt,
        .progress = InteractionProgress{.current = current, .total = total, .unanswered = unanswered},
        .choices = std::move(choices),
        .steps = {},
        .presentation = InteractionPresentation(
            selectedIndex(options), {}, std::nullopt,
            notesFocused ? InteractionMechanism::textEntry : InteractionMechanism::arrowNavigate, std::nullopt),
        .capabilities = std::move(capabilities),
        .evidence = evidence(input, adapterID_, text),
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

std::vector<InteractionChoice> CodexScreenAdapter::optionChoices(const std::vector<ParsedOption> &options)
{
    std::vector<InteractionChoice> choices;
    choices.reserve(options.size());
    for (const ParsedOption &option : options) {
        choices.push_back({.kind = InteractionChoiceKind::option,
                           .label = option.label,
                           .description = option.description,
                           .shortcutKeys = {},
                           .draft = std::nullopt});
    }
    return choices;
}

std::optional<CodexScreenAdapter::ApprovalOptions>
CodexScreenAdapter::parseApprovalOptions(const std::vector<std::string> &block)
{
    const AnswersFoot foot = answersFoot(block);
    const std::optional<AnswerRows> read = readAnswerRows(block, foot.end);
    if (!read)
        return std::nullopt;
    const std::vector<AnswerRow> &rows = read->rows;
    ApprovalOptions answers{.options = {},
                            .numbers = {},
                            .firstLine = read->firstLine,
                            .cutAbove = read->markedAbove || read->headless || rows.back().start.number > 1,
                            .cutBelow = foot.markedBelow};
    const std::string command = drawnCommand(block, read->firstLine);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        std::string label = joinedLabel(row->start.remainder, row->continuation, command);
        std::optional<std::string> key = rowKey(label);
        // Every row ends with its key. The last row shown without one, right on the footer or on
        // the mark of rows below, runs on below the screen: it is not offered.
        if (row + 1 == rows.rend() && !key && !foot.spacedFromFooter) {
            answers.cutBelow = true;
            break;
        }
        answers.numbers.push_back(row->start.number);
        answers.options.push_back({.label = std::move(label),
                                   .description = std::nullopt,
                                   .selected = row->start.selected,
                                   .shortcutKey = std::move(key)});
    }
    if (answers.options.empty())
        return std::nullopt;
    // Codex's last row refuses, by esc: with another one last, more rows are off the screen.
    const std::optional<std::string> &lastKey = answers.options.back().shortcutKey;
    answers.cutBelow = answers.cutBelow || (lastKey && lastKey != "esc");
    return answers;
}

// The answers stand right above the footer, numbered on from 1 down to it, each row's label wrapped
// onto lines indented under its text. Read from the footer up, a command above them is never taken
// for them: the rows end at the one numbered 1, or at the blank line or Codex's note that ends the
// command when the first rows are scrolled off.
std::optional<CodexScreenAdapter::AnswerRows> CodexScreenAdapter::readAnswerRows(const std::vector<std::string> &block,
                                                                                 std::size_t end)
{
    AnswerRows read{.rows = {}, .firstLine = end, .markedAbove = false, .headless = false};
    std::vector<std::string> pending; // bottom to top
    for (std::size_t index = end; index > 1; --index) {
        const std::string &line = block[index - 1];
        if (!read.rows.empty() && isScrollMark(line, moreAboveMark)) {
            read.markedAbove = true;
            read.firstLine = index - 1;
            break;
        }
        if (std::optional<NumberedLine> start = answerStart(line)) {
            if (!read.rows.empty() && start->number != read.rows.back().start.number - 1)
                return std::nullopt;
            read.rows.push_back({.start = {.lineIndex = index - 1,
                                           .number = start->number,
                                           .selected = start->selected,
                                           .remainder = std::move(start->remainder)},
                                 .continuation = {pending.rbegin(), pending.rend()}});
            pending.clear();
            read.firstLine = index - 1;
            if (start->number == 1)
                break;
            continue;
        }
        if (!isAnswerContinuation(line))
            break;
        pending.push_back(text::trimmedFully(line));
        read.firstLine = index - 1;
    }
    read.headless = !pending.empty();
    // The cursor's row is always drawn, marked at the line's start where no command line reaches.
    if (std::none_of(read.rows.begin(), read.rows.end(), [](const AnswerRow &row) { return row.start.selected; }))
        return std::nullopt;
    return read;
}

std::vector<CodexScreenAdapter::ParsedOption> CodexScreenAdapter::parseOptions(const std::vector<std::string> &lines)
{
    std::vector<ParsedOption> options;
    // A description that wraps continues on lines indented to the column where it began.
    std::size_t continuationColumn = 0;
    bool continuing = false;
    for (const std::string &line : lines) {
        if (std::optional<ParsedOption> option = parseOptionLine(line)) {
            continuationColumn = 0;
            continuing = false;
            if (option->description) {
                if (const std::size_t at = line.rfind(*option->description); at != npos) {
                    continuationColumn = text::graphemeCount(std::string_view(line).substr(0, at));
                    continuing = true;
                }
            }
            options.push_back(std::move(*option));
            continue;
        }
        if (!continuing) {
            continuationColumn = 0;
            continue;
        }
        const std::string trimmedLine = text::trimmedFully(line);
        const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
        if (trimmedLine.empty() || indent != continuationColumn) {
            continuing = false;
            continuationColumn = 0;
            continue;
        }
        std::optional<std::string> &description = options.back().description;
        *description += ' ';
        *description += trimmedLine;
    }
    return options;
}

std::optional<CodexScreenAdapter::ParsedOption> CodexScreenAdapter::parseOptionLine(std::string_view line)
{
    std::optional<NumberedLine> numbered = numberedLine(line);
    if (!numbered) {
        numbered = radioLine(line);
    }
    if (!numbered) {
        return std::nullopt;
    }
    static const auto columnGap = compile(R"(\s{2,})");
    ParsedOption option{.label = std::move(numbered->remainder),
                        .description = std::nullopt,
                        .selected = numbered->selected,
                        .shortcutKey = std::nullopt};
    if (const auto gap = search(columnGap, option.label)) {
        const text::TextRange range = gap->range();
        std::string description = text::trimmedFully(std::string_view(option.label).substr(range.end));
        option.label = text::trimmedFully(std::string_view(option.label).substr(0, range.begin));
        if (!description.empty()) {
            option.description = std::move(description);
        }
    }
    return option;
}

bool CodexScreenAdapter::isOptionLine(std::string_view line)
{
    bool selected = false;
    const std::string text = withoutCursorMarks(line, selected);
    const std::size_t stop = findCharacter(text, ".");
    if (radioLine(line))
        return true;
    return stop != npos && stop > 0 && decimalInteger(std::string_view(text).substr(0, stop)).has_value();
}

std::optional<std::string> CodexScreenAdapter::commandPrefix(std::string_view label)
{
    const std::size_t open = findCharacter(label, "`");
    if (open == npos) {
        return std::nullopt;
    }
    const std::size_t close = findCharacter(label, "`", open + 1);
    if (close == npos || close == open + 1) {
        return std::nullopt;
    }
    return std::string(label.substr(open + 1, close - open - 1));
}

std::optional<InteractionContentEvidence>
CodexScreenAdapter::parseCommandEvidence(const std::vector<std::string> &lines)
{
    // The command starts on the first "$ " line, which must hold some of it, and goes on down to the
    // answers. Codex cuts a long one short with a note of its own ("[… 207 lines] ^a view all") right
    // above the answers; a line that reads so anywhere else is the command's.
    std::optional<std::size_t> dollar;
    for (std::size_t index = 0; index < lines.size() && !dollar; ++index) {
        if (text::startsWith(text::trimmedFully(lines[index]), "$ "))
            dollar = index;
    }
    const auto isNote = [](const std::string &line) {
        return text::startsWith(line, "[\u2026") && findCharacter(line, " lines]") != npos;
    };
    if (!dollar) {
        // In a small pane Codex may cut the whole command, leaving only its note: none of it shows.
        std::optional<std::size_t> last;
        for (std::size_t index = lines.size(); index-- > 1 && !last;) {
            if (!text::trimmedFully(lines[index]).empty())
                last = index;
        }
        if (!last || !isNote(text::trimmedFully(lines[*last])))
            return std::nullopt;
        dollar = *last;
        return InteractionCommandEvidence{
            .environment = valueAfter(lines, *dollar, "Environment:"),
            .reason = valueAfter(lines, *dollar, "Reason:"),
            .command = "",
            .omitted = InteractionOmission{.marker = text::trimmedFully(lines[*last]), .lines = std::nullopt}};
    }
    std::vector<std::string> command;
    for (std::size_t index = *dollar; index < lines.size(); ++index)
        command.push_back(text::trimmedFully(lines[index]));
    command.front() = text::trimmedFully(std::string_view(command.front()).substr(2));
    if (command.front().empty())
        return std::nullopt;
    std::optional<InteractionOmission> omitted;
    if (const std::string &last = command.back(); command.size() > 1 && isNote(last)) {
        omitted = InteractionOmission{.marker = last, .lines = std::nullopt};
        command.pop_back();
    }
    while (command.back().empty())
        command.pop_back();

    return InteractionCommandEvidence{.environment = valueAfter(lines, *dollar, "Environment:"),
                                      .reason = valueAfter(lines, *dollar, "Reason:"),
                                      .command = text::joined(command, "\n"),
                                      .omitted = std::move(omitted)};
}

bool CodexScreenAdapter::hasQuestionFooter(std::string_view lowercasedText)
{
    std::set<std::string, std::less<>> segments;
    for (const std::string &line : text::splitAtLineFeeds(lowercasedText)) {
        const std::string_view rest(line);
        for (std::size_t start = 0;;) {
            const std::size_t separator = rest.find(" | ", start);
            segments.insert(text::trimmedFully(rest.substr(start, separator - start)));
            if (separator == npos) {
                break;
            }
            start = separator + 3;
        }
    }
    for (const std::vector<std::string> &group : Markers::questionFooters()) {
        bool complete = true;
        for (const std::string &phrase : group) {
            complete = complete && segments.contains(phrase);
        }
        if (complete) {
            return true;
        }
    }
    return false;
}

std::optional<std::int64_t> CodexScreenAdapter::integerCapture(std::size_t group, const text::RegexMatch &match,
                                                               std::string_view line)
{
    if (group >= match.groupRanges.size() || !match.groupRanges[group]) {
        return std::nullopt;
    }
    const text::TextRange range = *match.groupRanges[group];
    if (range.length() == 0 || range.end > line.size()) {
        return std::nullopt;
    }
    // The pattern's \d also takes other scripts' digits; only ASCII ones read as a number.
    return decimalInteger(line.substr(range.begin, range.length()));
}

InteractionEvidence CodexScreenAdapter::evidence(const ScreenAdapterInput &input, const std::string &adapterID,
                                                 const std::string &text)
{
    return InteractionEvidence{.source = InteractionSourceKind::screen,
                               .providerID = adapterID,
                               .agentID = input.agentID,
                               .paneRevision = evidenceRevision(input.paneRevision),
                               .confidence = InteractionConfidence::exact,
                               .capturedText = text};
}

} // namespace velquin
