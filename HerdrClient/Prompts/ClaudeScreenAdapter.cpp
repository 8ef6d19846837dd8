#include "HerdrClient/Prompts/ClaudeScreenAdapter.h"

#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Support/Text/DisplayText.h"
#include "HerdrClient/Support/Text/Text.h"

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <utility>
#include <variant>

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

bool isOptionLine(std::string_view line) { return PromptClassifier::parseOptionLine(line).has_value(); }

std::size_t leadingBlanks(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos ? line.size() : first;
}

std::size_t widestLine(const std::vector<std::string> &lines)
{
    std::size_t widest = 0;
    for (const std::string &line : lines) {
        widest = std::max(widest, text::graphemeCount(line));
    }
    return widest;
}

// The first line of a question the terminal wrapped: the lines above `titleLine` at the same
// indentation that the next line's first word would not have fitted on. The pane is taken to be
// as wide as the widest line, since the agent pads its rules (and the pane its lines) to it.
std::size_t wrappedTitleStart(const std::vector<std::string> &lines, std::size_t titleLine)
{
    const std::size_t width = widestLine(lines);
    std::size_t start = titleLine;
    while (start > 0 && PromptClassifier::questionTitleIndex(lines, start) == start - 1) {
        const std::string &upper = lines[start - 1];
        const std::string &lower = lines[start];
        const std::string upperText = text::trimmed(upper);
        if (isOptionLine(upper) || !text::containsLetter(upperText) || leadingBlanks(upper) != leadingBlanks(lower)) {
            break;
        }
        // A sentence that ends on its line was not cut short.
        const std::string last = text::graphemeSuffix(upperText, 1);
        if (last == "." || last == "?" || last == "!" || last == ":") {
            break;
        }
        const std::vector<std::string> words = text::splitAtWhitespace(lower);
        const std::size_t firstWord = words.empty() ? 0 : text::graphemeCount(words.front());
        const std::size_t upperWidth = leadingBlanks(upper) + text::graphemeCount(upperText);
        if (upperWidth + 1 + firstWord <= width) {
            break;
        }
        --start;
    }
    return start;
}

// The screen twice over: as the reader takes its structure, and as it takes its text. Claude draws
// the lines of a multi-line command, description or question behind a gutter ("│" and a space, with
// no right side): those lines are the agent's content, never an option, a header, a rule or its own
// question, however they read. In `structure` such a line keeps only its gutter; `content` holds every line with the
// gutter dropped. A "│" inside a box (rows between a top and a bottom corner) is the box's side.
struct ClaudeScreen {
    std::vector<std::string> lines; // as drawn
    std::vector<std::string> structure;
    std::vector<std::string> content;
    std::vector<bool> behindGutter;
};

ClaudeScreen claudeScreen(const std::string &text)
{
    ClaudeScreen screen;
    screen.lines = text::splitAtLineFeeds(text);
    screen.content = screen.lines;
    screen.structure = screen.lines;
    screen.behindGutter.assign(screen.content.size(), false);
    bool inBox = false;
    for (std::size_t index = 0; index < screen.content.size(); ++index) {
        const std::string trimmedLine = text::trimmed(screen.content[index]);
        inBox = inBox || PromptClassifier::opensBox(trimmedLine);
        if (PromptClassifier::closesBox(trimmedLine)) {
            inBox = false;
            continue;
        }
        // The gutter stands at the dialog's left edge; a box drawn further in (a choice's preview) has
        // its own sides.
        const std::string &line = screen.content[index];
        const std::size_t gutter = line.find("\u2502");
        if (inBox || !text::startsWith(trimmedLine, "\u2502") || gutter > 2)
            continue;
        std::size_t textStart = gutter + std::string_view("\u2502").size();
        if (textStart < line.size() && line[textStart] == ' ')
            ++textStart;
        screen.structure[index] = line.substr(0, textStart);
        screen.content[index] = line.substr(textStart);
        screen.behindGutter[index] = true;
    }
    return screen;
}

// The question above the options, joined when the pane wrapped it, and the lines it takes up
// in the region, which is the tail of the screen: a wrapped question may begin above it.
struct QuestionTitle {
    std::string text;
    std::size_t firstLine;       // 0 when the question begins above the region
    std::size_t endLine;         // one past its last line
    std::size_t firstScreenLine; // where it begins on the whole screen
    bool behindGutter = false;   // drawn behind Claude's gutter, as a question of more than one row is
};

// The width a row takes on the screen, its trailing blanks left out.
std::size_t rowWidth(std::string_view line) { return leadingBlanks(line) + text::graphemeCount(text::trimmed(line)); }

// A question of more than one row, which Claude draws behind its gutter: the rows as drawn, a row
// the pane wrapped joined to the one before it, and a blank row kept as the break between paragraphs.
std::string gutterRowsText(const ClaudeScreen &screen, std::size_t first, std::size_t last)
{
    // Claude wraps these rows two columns short of the pane, which the widest line read spans when a
    // rule or the transcript above is on it.
    const std::size_t widest = widestLine(screen.lines);
    const std::size_t width = widest > 2 ? widest - 2 : widest;
    std::string joined;
    std::size_t blankRows = 0;
    std::optional<std::size_t> previous;
    for (std::size_t index = first; index <= last; ++index) {
        const std::string row = text::trimmedFully(screen.content[index]);
        if (row.empty()) {
            ++blankRows;
            continue;
        }
        if (previous) {
            const std::vector<std::string> words = text::splitAtWhitespace(row);
            const std::size_t firstWord = words.empty() ? 0 : text::graphemeCount(words.front());
            const bool wrapped = blankRows == 0 && rowWidth(screen.lines[*previous]) + 1 + firstWord > width;
            joined += wrapped ? std::string(" ") : std::string(blankRows > 0 ? "\n\n" : "\n");
        }
        joined += row;
        blankRows = 0;
        previous = index;
    }
    return joined;
}

std::optional<QuestionTitle> readQuestionTitle(const ClaudeScreen &screen, const std::vector<std::string> &regionLines)
{
    const std::vector<std::string> &screenLines = screen.structure;
    const auto firstOption = std::find_if(regionLines.begin(), regionLines.end(),
                                          [](const std::string &line) { return isOptionLine(line); });
    if (firstOption == regionLines.end()) {
        return std::nullopt;
    }
    const std::optional<std::size_t> titleLine =
        PromptClassifier::questionTitleIndex(regionLines, static_cast<std::size_t>(firstOption - regionLines.begin()));
    if (!titleLine) {
        return std::nullopt;
    }
    const std::size_t regionStart = screenLines.size() - regionLines.size();
    const std::size_t lastLine = regionStart + *titleLine;
    if (screen.behindGutter[lastLine]) {
        // Every row behind the gutter above the choices is the question's; its text is the agent's,
        // however it reads.
        std::size_t start = lastLine;
        while (start > 0 && screen.behindGutter[start - 1])
            --start;
        std::string rows = gutterRowsText(screen, start, lastLine);
        if (rows.empty())
            return std::nullopt;
        return QuestionTitle{.text = std::move(rows),
                             .firstLine = start > regionStart ? start - regionStart : 0,
                             .endLine = *titleLine + 1,
                             .firstScreenLine = start,
                             .behindGutter = true};
    }
    const std::size_t start = wrappedTitleStart(screenLines, lastLine);
    std::vector<std::string> parts;
    for (std::size_t index = start; index <= lastLine; ++index) {
        parts.push_back(text::trimmed(screenLines[index]));
    }
    return QuestionTitle{.text = text::joined(parts, " "),
                         .firstLine = start > regionStart ? start - regionStart : 0,
                         .endLine = *titleLine + 1,
                         .firstScreenLine = start};
}

// The agent's own input box: a prompt line (">" or "❯", alone or before typed text, maybe
// between box sides) right under the top edge of a box or a rule.
bool isInputBoxLine(const std::vector<std::string> &lines, std::size_t index)
{
    std::string content = text::trimmed(lines[index]);
    for (std::string_view side : {"\u2502", "\u2503"}) {
        if (text::startsWith(content, side)) {
            content = text::trimmed(std::string_view(content).substr(side.size()));
        }
        if (text::endsWith(content, side)) {
            content = text::trimmed(std::string_view(content).substr(0, content.size() - side.size()));
        }
    }
    bool isPrompt = false;
    for (std::string_view mark : {">", "\u276F"}) {
        isPrompt = isPrompt || content == mark || text::startsWith(content, std::string(mark) + " ");
    }
    if (!isPrompt || isOptionLine(lines[index])) {
        return false;
    }
    for (std::size_t above = index; above-- > 0;) {
        const std::string edge = text::trimmed(lines[above]);
        if (edge.empty()) {
            continue;
        }
        if (text::startsWith(edge, "\u256D") || text::startsWith(edge, "\u250C")) {
            return true;
        }
        bool rule = true;
        std::size_t count = 0;
        text::forEachGrapheme(edge, [&](std::string_view character) {
            rule = character == "\u2500";
            ++count;
            return rule;
        });
        return rule && count >= 8;
    }
    return false;
}

// A menu with the input box below it is part of the transcript: a live prompt takes the input
// box's place until it is answered.
bool hasInputBoxBelowOptions(const std::vector<std::string> &lines)
{
    std::optional<std::size_t> lastOption;
    for (std::size_t index = lines.size(); index-- > 0;) {
        if (isOptionLine(lines[index])) {
            lastOption = index;
            break;
        }
    }
    if (!lastOption) {
        return false;
    }
    for (std::size_t index = *lastOption + 1; index < lines.size(); ++index) {
        if (isInputBoxLine(lines, index)) {
            return true;
        }
    }
    return false;
}

bool isSolidRule(std::string_view line)
{
    const std::string content = text::trimmedFully(line);
    bool rule = true;
    std::size_t count = 0;
    text::forEachGrapheme(content, [&](std::string_view character) {
        rule = character == "\u2500";
        ++count;
        return rule;
    });
    return rule && count >= 8;
}

// The answered questions a review lists: "●" question lines and "→" answer lines.
std::optional<std::string> reviewedAnswers(const std::vector<std::string> &lines)
{
    std::vector<std::string> kept;
    for (const std::string &line : lines) {
        std::string content = text::trimmed(line);
        if (text::startsWith(content, "\u25CF") || text::startsWith(content, "\u2192")) {
            kept.push_back(std::move(content));
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    return text::joined(kept, "\n");
}

// Today's review lists one "<header>: <answer>" line per question between the tab bar and the
// choices, aligned with blanks; the whole list is what the person checks. Runs of blanks become one.
std::vector<std::string> reviewSummaryLines(const std::vector<std::string> &lines)
{
    std::vector<std::string> summary;
    for (const std::string &line : lines) {
        if (PromptClassifier::parseOptionLine(line))
            break;
        if (PromptClassifier::isTabBarLine(line)) {
            summary.clear();
            continue;
        }
        const std::vector<std::string> words = text::splitAtWhitespace(line);
        if (!words.empty())
            summary.push_back(text::joined(words, " "));
    }
    return summary;
}

// The dialog's tool header ("Bash command", "Edit file", "Create file"): the first line under
// the rule that opens the dialog, or, where no rule is drawn, the nearest such header above the
// question.
std::optional<std::size_t> toolHeaderLine(const std::vector<std::string> &screenLines, std::size_t titleLine)
{
    static const std::vector<std::string> knownHeaders{"Bash command", "Edit file", "Create file"};
    for (std::size_t index = titleLine; index-- > 0;) {
        const std::string content = text::trimmedFully(screenLines[index]);
        if (std::find(knownHeaders.begin(), knownHeaders.end(), content) != knownHeaders.end())
            return index;
        if (isSolidRule(screenLines[index])) {
            for (std::size_t below = index + 1; below < titleLine; ++below) {
                if (!text::trimmedFully(screenLines[below]).empty())
                    return below;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The command of a "Bash command" dialog: the lines from the rule that opens the dialog down to
// the question. Today's Claude draws the description under the header and the command between
// two dashed rules; earlier ones drew the command first and the description under it.
std::optional<InteractionCommandEvidence> bashCommandEvidence(const std::vector<std::string> &screenLines,
                                                              const std::vector<std::string> &contentLines,
                                                              std::size_t titleLine)
{
    const std::optional<std::size_t> header = toolHeaderLine(screenLines, titleLine);
    if (!header)
        return std::nullopt;
    const std::size_t top = *header;
    std::vector<std::string> content;
    std::vector<std::size_t> dashed;
    for (std::size_t index = top; index < titleLine; ++index) {
        if (isDiffSeparator(screenLines[index])) {
            dashed.push_back(content.size());
            continue;
        }
        std::string line = text::trimmedFully(contentLines[index]);
        if (!line.empty() || !content.empty())
            content.push_back(std::move(line));
    }
    if (content.empty() || !text::equalsIgnoringCase(content.front(), "Bash command"))
        return std::nullopt;
    const auto nonEmpty = [&content](std::size_t from, std::size_t to) {
        std::vector<std::string> kept;
        for (std::size_t index = from; index < std::min(to, content.size()); ++index) {
            if (!content[index].empty())
                kept.push_back(content[index]);
        }
        return kept;
    };
    std::vector<std::string> command;
    std::vector<std::string> reason;
    if (dashed.size() >= 2) {
        command = nonEmpty(dashed[0], dashed[1]);
        reason = nonEmpty(1, dashed[0]);
    } else {
        const std::vector<std::string> rest = nonEmpty(1, content.size());
        if (!rest.empty()) {
            command.push_back(rest.front());
            reason.assign(rest.begin() + 1, rest.end());
        }
    }
    if (command.empty())
        return std::nullopt;
    std::optional<std::string> because;
    if (!reason.empty())
        because = text::joined(reason, " ");
    return InteractionCommandEvidence{
        .environment = std::nullopt, .reason = std::move(because), .command = text::joined(command, "\n")};
}

// Claude's note that its dialog scrolled part of itself away: "↑ 175 more lines" (or "↓ …").
std::optional<InteractionOmission> scrollNote(std::string_view line)
{
    const std::string note = text::trimmedFully(line);
    std::string_view rest = note;
    bool arrow = false;
    for (std::string_view mark : {"\u2191", "\u2193"}) {
        if (!arrow && rest.starts_with(mark)) {
            rest.remove_prefix(mark.size());
            arrow = true;
        }
    }
    if (!arrow || !rest.starts_with(' '))
        return std::nullopt;
    rest.remove_prefix(1);
    const std::size_t digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos)
        return std::nullopt;
    std::int64_t lines = 0;
    const auto [stop, error] = std::from_chars(rest.data(), rest.data() + digits, lines);
    if (error != std::errc{} || stop != rest.data() + digits)
        return std::nullopt;
    rest.remove_prefix(digits);
    if (rest != " more line" && rest != " more lines")
        return std::nullopt;
    return InteractionOmission{.marker = note, .lines = lines};
}

// Claude's scroll note where Claude draws it: under the choices, at the dialog's left edge (`edge`
// blanks in). A line that reads like one anywhere else, such as a description the model wrote so, is
// the agent's text.
std::optional<InteractionOmission> dialogScrollNote(const std::vector<std::string> &regionLines, std::size_t edge)
{
    std::size_t index = regionLines.size();
    while (index > 0 && !isOptionLine(regionLines[index - 1]))
        --index;
    if (index == 0)
        return std::nullopt;
    for (; index < regionLines.size(); ++index) {
        if (leadingBlanks(regionLines[index]) > edge)
            continue;
        if (std::optional<InteractionOmission> note = scrollNote(regionLines[index]))
            return note;
    }
    return std::nullopt;
}

// The file an edit or create approval names in its question.
std::optional<std::string> fileOfTitle(const std::string &title, bool &creates)
{
    for (const auto &[prefix, isCreate] : {std::pair<std::string_view, bool>{"Do you want to create ", true},
                                           {"Do you want to make this edit to ", false}}) {
        if (title.starts_with(prefix) && title.ends_with("?") && title.size() > prefix.size() + 1) {
            creates = isCreate;
            return title.substr(prefix.size(), title.size() - prefix.size() - 1);
        }
    }
    return std::nullopt;
}

// The content of a dialog whose head is not on the screen: Claude scrolled a long command or file
// away and shows its end, or the pane is shorter than the dialog. It is what stands between the
// top of the screen, or the dashed rule that opens it, and the dashed rule above the question: a
// file's numbered lines for an edit or create question, else the command behind the gutter, with
// the description above the opening rule where that is on the screen. `runsToTop`: the command or
// the file's lines run up to the top of the screen, so their start may be above it.
std::optional<InteractionContentEvidence> headlessDialogEvidence(const ClaudeScreen &screen, std::size_t titleLine,
                                                                 const std::optional<std::string> &title,
                                                                 bool &runsToTop)
{
    std::size_t closing = titleLine;
    while (closing > 0 && text::trimmedFully(screen.structure[closing - 1]).empty())
        --closing;
    if (closing == 0 || !isDiffSeparator(screen.structure[closing - 1]))
        return std::nullopt;
    --closing;
    std::size_t opening = closing;
    while (opening > 0 && !isDiffSeparator(screen.structure[opening - 1]) &&
           !isSolidRule(screen.structure[opening - 1]))
        --opening;
    // Above a rule that opens the content, only a description behind the gutter: anything else is a
    // head on the screen.
    for (std::size_t index = 0; index + 1 < opening; ++index) {
        if (!text::trimmedFully(screen.structure[index]).empty() && !screen.behindGutter[index])
            return std::nullopt;
    }
    // Only the dialog's content stands there: a line of anything else (a heading) is a head on the
    // screen that this reading does not know.
    const auto onlyContent = [&](const auto &isContent) {
        for (std::size_t index = opening; index < closing; ++index) {
            if (!text::trimmedFully(screen.structure[index]).empty() && !isContent(index))
                return false;
        }
        return true;
    };

    bool creates = false;
    if (const std::optional<std::string> file = title ? fileOfTitle(*title, creates) : std::nullopt) {
        InteractionDiffEvidence diff{.filePath = *file, .lines = {}};
        for (std::size_t index = opening; index < closing; ++index) {
            if (std::optional<InteractionDiffLine> line = ClaudeScreenAdapter::parseDiffLine(screen.structure[index])) {
                if (creates)
                    line->kind = InteractionDiffLineKind::addition;
                diff.lines.push_back(std::move(*line));
            }
        }
        const bool fileLinesOnly = onlyContent(
            [&](std::size_t index) { return ClaudeScreenAdapter::parseDiffLine(screen.structure[index]).has_value(); });
        if (diff.lines.empty() || !fileLinesOnly)
            return std::nullopt;
        runsToTop = opening == 0;
        return InteractionContentEvidence{std::move(diff)};
    }

    if (!onlyContent([&](std::size_t index) { return screen.behindGutter[index]; }))
        return std::nullopt;
    runsToTop = opening == 0;
    std::vector<std::string> command;
    for (std::size_t index = opening; index < closing; ++index) {
        if (screen.behindGutter[index])
            command.push_back(text::trimmedFully(screen.content[index]));
    }
    while (!command.empty() && command.back().empty())
        command.pop_back();
    // The description, behind the gutter above the rule that opens the command. Rows of it scrolled
    // away hide nothing of the command.
    std::vector<std::string> reason;
    if (opening > 0 && isDiffSeparator(screen.structure[opening - 1])) {
        std::size_t index = opening - 1;
        while (index > 0 && screen.behindGutter[index - 1]) {
            --index;
            reason.insert(reason.begin(), text::trimmedFully(screen.content[index]));
        }
    }
    std::optional<std::string> because;
    if (!reason.empty())
        because = text::joined(reason, " ");
    return InteractionCommandEvidence{
        .environment = std::nullopt, .reason = std::move(because), .command = text::joined(command, "\n")};
}

// Whether the numbers shown are exactly 1, 2, 3 … for the options read.
bool numbersAreSound(const std::optional<std::vector<std::int64_t>> &numbers, std::size_t optionCount)
{
    if (!numbers || numbers->size() != optionCount) {
        return false;
    }
    for (std::size_t index = 0; index < numbers->size(); ++index) {
        if ((*numbers)[index] != static_cast<std::int64_t>(index) + 1) {
            return false;
        }
    }
    return true;
}

// Claude's dialog as its head shows it: the region from the question down to the footer, its
// numbered choices, the question above them and whether it asks for permission.
struct ClaudeDialog {
    std::string region;
    std::string lowerRegion;
    std::vector<std::string> regionLines;
    std::size_t regionStart = 0; // the region's first line on the screen
    std::vector<ParsedTerminalOption> options;
    std::optional<QuestionTitle> question;
    bool isApproval = false;
};

// The live dialog on the screen; none where Claude draws no prompt of its own (a menu quoted in the
// transcript has the input box under it).
std::optional<ClaudeDialog> readDialog(const ClaudeScreen &screen)
{
    // The prompt's structure is read with the text behind Claude's gutter left out.
    const std::vector<std::string> &screenLines = screen.structure;
    std::optional<std::string> region = PromptClassifier::latestInteractionRegion(text::joined(screenLines, "\n"));
    if (!region)
        return std::nullopt;
    ClaudeDialog dialog;
    dialog.region = std::move(*region);
    dialog.lowerRegion = text::lowercased(dialog.region);
    if (!text::containsAny(dialog.lowerRegion, ClaudeScreenAdapter::blockMarkers()))
        return std::nullopt;
    // The agent pads its rules to the pane's width, which tells where it wrapped a label.
    dialog.options = PromptClassifier::parseNumberedOptions(dialog.region, widestLine(screen.lines));
    if (dialog.options.empty())
        return std::nullopt;
    dialog.regionLines = text::splitAtLineFeeds(dialog.region);
    if (hasInputBoxBelowOptions(dialog.regionLines))
        return std::nullopt;
    dialog.regionStart = screenLines.size() - dialog.regionLines.size();
    dialog.question = readQuestionTitle(screen, dialog.regionLines);

    // Only a question that asks to go ahead is a permission; other menus are questions. Claude asks
    // its own permission in a line of its own: text behind the gutter is the agent's question.
    if (dialog.question && !dialog.question->behindGutter) {
        const std::string lowerTitle = text::lowercased(dialog.question->text);
        for (const std::string &marker : ClaudeScreenAdapter::approvalMarkers())
            dialog.isApproval = dialog.isApproval || lowerTitle.starts_with(marker);
    }
    return dialog;
}

// A wizard's tabs, the one the person stands on, and whether it is the review before the answers go.
struct ClaudeWizard {
    std::vector<ParsedTerminalStep> steps;
    std::optional<std::size_t> currentStep;
    bool isReview = false;
};

ClaudeWizard readWizard(const ClaudeDialog &dialog, const std::optional<std::string> &currentTabLabel)
{
    ClaudeWizard wizard;
    wizard.steps = PromptClassifier::parseWizardSteps(dialog.region, currentTabLabel);
    const auto current = std::find_if(wizard.steps.begin(), wizard.steps.end(),
                                      [](const ParsedTerminalStep &step) { return step.isCurrent; });
    if (current != wizard.steps.end())
        wizard.currentStep = static_cast<std::size_t>(current - wizard.steps.begin());
    bool hasSubmitAnswers = false;
    bool hasCancel = false;
    for (const ParsedTerminalOption &option : dialog.options) {
        hasSubmitAnswers = hasSubmitAnswers || text::equalsIgnoringCase(option.label, "Submit answers");
        hasCancel = hasCancel || text::equalsIgnoringCase(option.label, "Cancel");
    }
    // The highlighted tab tells the review apart; without colour its own pair of choices does,
    // and the review is then the submit tab.
    wizard.isReview = wizard.currentStep ? wizard.steps[*wizard.currentStep].isSubmit && hasSubmitAnswers
                                         : hasSubmitAnswers && hasCancel;
    if (wizard.isReview && !wizard.currentStep) {
        const auto submitStep = std::find_if(wizard.steps.begin(), wizard.steps.end(),
                                             [](const ParsedTerminalStep &step) { return step.isSubmit; });
        if (submitStep != wizard.steps.end())
            wizard.currentStep = static_cast<std::size_t>(submitStep - wizard.steps.begin());
    }
    return wizard;
}

// Where the person stands among the questions; the submit tab is no question of its own.
std::optional<InteractionProgress> wizardProgress(const ClaudeWizard &wizard)
{
    std::int64_t questionSteps = 0;
    std::int64_t unanswered = 0;
    for (const ParsedTerminalStep &step : wizard.steps) {
        if (!step.isSubmit) {
            ++questionSteps;
            unanswered += step.isAnswered ? 0 : 1;
        }
    }
    if (questionSteps == 0)
        return std::nullopt;
    std::optional<std::int64_t> current;
    if (wizard.isReview) {
        current = questionSteps;
    } else if (wizard.currentStep) {
        current = static_cast<std::int64_t>(*wizard.currentStep) + 1;
    }
    return InteractionProgress{.current = current, .total = questionSteps, .unanswered = unanswered};
}

// The choices as the person picks them: their kinds and keys, the cursor and the ticks, how the
// dialog takes an answer, and what its footer notes allow besides.
struct ClaudeChoices {
    std::vector<InteractionChoice> choices;
    std::optional<std::int64_t> selectedChoiceIndex;
    std::vector<std::int64_t> checkedChoiceIndexes;
    InteractionMechanism mechanism = InteractionMechanism::numberedShortcut;
    std::set<InteractionCapability> capabilities;
};

ClaudeChoices readChoices(const ClaudeDialog &dialog, const ClaudeWizard &wizard)
{
    const std::vector<ParsedTerminalOption> &options = dialog.options;
    bool hasCheckBox = false;
    bool hasSelected = false;
    bool hasTextEntry = false;
    for (const ParsedTerminalOption &option : options) {
        hasCheckBox = hasCheckBox || option.isChecked.has_value();
        hasSelected = hasSelected || option.isSelected;
        hasTextEntry = hasTextEntry || option.isTextEntry;
    }

    // The key of a choice is the number shown for it. When some number cannot be read, or the
    // numbers have gaps, the choices no longer line up with the rows on screen: neither a
    // number nor a count of cursor moves is safe, and only the terminal can answer.
    const std::optional<std::vector<std::int64_t>> shownNumbers = PromptClassifier::shownOptionNumbers(dialog.region);
    const auto numbered = static_cast<std::size_t>(std::count_if(
        options.begin(), options.end(), [](const ParsedTerminalOption &option) { return !option.isSubmit; }));
    const bool numbersSound = numbersAreSound(shownNumbers, numbered);

    ClaudeChoices read;
    InteractionCapability baseCapability = InteractionCapability::selectOne;
    if (hasCheckBox) {
        read.mechanism = InteractionMechanism::multiSelect;
        baseCapability = InteractionCapability::selectMany;
    } else if (text::containsAny(dialog.lowerRegion, ClaudeScreenAdapter::navigationMarkers()) && hasSelected) {
        read.mechanism = InteractionMechanism::arrowNavigate;
    }
    if (!numbersSound)
        read.mechanism = InteractionMechanism::ambiguous;

    read.capabilities.insert(baseCapability);
    if (text::containsAny(dialog.lowerRegion, ClaudeScreenAdapter::denyMarkers()))
        read.capabilities.insert(InteractionCapability::deny);
    if (hasTextEntry)
        read.capabilities.insert(InteractionCapability::enterText);
    if (wizard.steps.size() >= 2)
        read.capabilities.insert(InteractionCapability::navigateSteps);
    if (dialog.isApproval)
        read.capabilities.insert(InteractionCapability::approve);

    for (std::size_t index = 0; index < options.size(); ++index) {
        const ParsedTerminalOption &option = options[index];
        InteractionChoiceKind choiceKind = InteractionChoiceKind::option;
        if (option.isTextEntry) {
            choiceKind = InteractionChoiceKind::textEntry;
        } else if (option.isSubmit) {
            choiceKind = InteractionChoiceKind::submit;
        } else if (wizard.isReview && text::equalsIgnoringCase(option.label, "Submit answers")) {
            choiceKind = InteractionChoiceKind::submit;
        } else if (wizard.isReview && text::equalsIgnoringCase(option.label, "Cancel")) {
            choiceKind = InteractionChoiceKind::cancel;
        }
        // A row's number picks it, and on a check box toggles it without moving the cursor;
        // the submit row has none.
        std::vector<std::string> shortcutKeys;
        if (numbersSound && !option.isSubmit)
            shortcutKeys.push_back(std::to_string((*shownNumbers)[index]));
        read.choices.push_back({.kind = choiceKind,
                                .label = option.label,
                                .description = option.description,
                                .shortcutKeys = std::move(shortcutKeys),
                                .draft = std::nullopt});
        if (option.isSelected && !read.selectedChoiceIndex)
            read.selectedChoiceIndex = static_cast<std::int64_t>(index);
        if (option.isChecked == true)
            read.checkedChoiceIndexes.push_back(static_cast<std::int64_t>(index));
    }
    return read;
}

// What the prompt says: its kind, its question, the heading above it and its further text.
struct ClaudePromptText {
    InteractionKind kind = InteractionKind::question;
    std::optional<std::string> title;
    std::optional<std::string> header;
    std::optional<std::string> body;
};

// An approval's text: the region's lines above the choices, the command and description behind the
// gutter included, the question left out.
std::optional<std::string> approvalBody(const ClaudeScreen &screen, const ClaudeDialog &dialog,
                                        const std::optional<std::string> &title)
{
    std::vector<std::string> bodyLines;
    for (std::size_t index = 0; index < dialog.regionLines.size(); ++index) {
        // From the first choice on, the lines are the choices with their wrapped ends and
        // descriptions, and the dialog's footer: no part of them is the prompt's own text.
        if (isOptionLine(dialog.regionLines[index]))
            break;
        const std::optional<QuestionTitle> &question = dialog.question;
        if (!question || index < question->firstLine || index >= question->endLine)
            bodyLines.push_back(screen.content[dialog.regionStart + index]);
    }
    return PromptClassifier::interactionBody(text::joined(bodyLines, "\n"), title);
}

// A review's answers as the person checks them, and its question where it asks one.
void readReview(const ClaudeDialog &dialog, ClaudePromptText &prompt)
{
    prompt.body = reviewedAnswers(dialog.regionLines);
    if (prompt.body)
        return;
    // Today's review: the summary is the body; its last line is a question only when it asks one.
    std::vector<std::string> summary = reviewSummaryLines(dialog.regionLines);
    if (!summary.empty() && text::graphemeSuffix(summary.back(), 1) == "?") {
        prompt.title = summary.back();
        summary.pop_back();
    } else {
        prompt.title = std::nullopt;
    }
    if (!summary.empty())
        prompt.body = text::joined(summary, "\n");
}

// The question's header: the lone question's "Ask · <header>" line, or its tab. The line stands above
// the question, where the region may not reach once the rule over the dialog is off the screen.
std::optional<std::string> questionHeader(const ClaudeScreen &screen, const ClaudeDialog &dialog,
                                          const ClaudeWizard &wizard)
{
    for (const std::string &line : dialog.regionLines) {
        if (std::optional<std::string> header = PromptClassifier::askHeader(line))
            return header;
    }
    for (std::size_t index = dialog.question ? dialog.question->firstScreenLine : 0; index-- > 0;) {
        const std::string &line = screen.structure[index];
        if (text::trimmedFully(line).empty())
            continue;
        if (std::optional<std::string> header = PromptClassifier::askHeader(line))
            return header;
        break;
    }
    if (wizard.currentStep && !wizard.steps[*wizard.currentStep].isSubmit)
        return wizard.steps[*wizard.currentStep].label;
    return std::nullopt;
}

// The rows of a question's dialog above its text: the rule, the header row ("Ask · Database" or the
// tabs) and a blank row.
constexpr std::int64_t questionHeadRows = 3;

// What Claude scrolled away of a question behind its gutter that is taller than its screen: the rows
// run up to the top of the screen, with nothing of the dialog's head above them. Its note under the
// choices says how many rows are not shown ("↑ 6 more lines"); without one only the missing head tells.
// Claude scrolls from the dialog's top, so a note of no more rows than the head's hides only the head.
std::optional<InteractionOmission> questionRowsScrolledAway(const ClaudeScreen &screen, const ClaudeDialog &dialog)
{
    const std::optional<QuestionTitle> &question = dialog.question;
    if (!question || !question->behindGutter)
        return std::nullopt;
    for (std::size_t index = 0; index < question->firstScreenLine; ++index) {
        if (!text::trimmedFully(screen.lines[index]).empty())
            return std::nullopt;
    }
    const std::size_t titleRow = question->endLine - 1;
    std::optional<InteractionOmission> note =
        dialogScrollNote(dialog.regionLines, leadingBlanks(dialog.regionLines[titleRow]));
    if (note && note->marker.starts_with("\u2191")) {
        if (note->lines && *note->lines <= questionHeadRows)
            return std::nullopt;
        return note;
    }
    return InteractionOmission{.marker = {}, .lines = std::nullopt};
}

ClaudePromptText readPromptText(const ClaudeScreen &screen, const ClaudeDialog &dialog, const ClaudeWizard &wizard)
{
    ClaudePromptText prompt;
    if (dialog.question)
        prompt.title = dialog.question->text;
    // A prompt that is both an approval and a review is an approval.
    if (dialog.isApproval) {
        prompt.kind = InteractionKind::approval;
        prompt.body = approvalBody(screen, dialog, prompt.title);
    } else if (wizard.isReview) {
        prompt.kind = InteractionKind::reviewSubmit;
        readReview(dialog, prompt);
    } else {
        prompt.header = questionHeader(screen, dialog, wizard);
        // The rows shown of a question whose start Claude scrolled away are never the whole question;
        // rows that begin with an ellipsis of their own already say so.
        if (prompt.title && !prompt.title->starts_with(text::displayEllipsis) &&
            questionRowsScrolledAway(screen, dialog))
            prompt.title = std::string(text::displayEllipsis) + *prompt.title;
    }
    return prompt;
}

// What an approval is about, where its dialog does not show it as a whole file edit: the tool header
// above the question, the command, or what the dialog shows under a head scrolled away; with what
// Claude's note says its dialog leaves out of it.
void readApprovalSubject(const ClaudeScreen &screen, const ClaudeDialog &dialog, ClaudePromptText &prompt,
                         std::optional<InteractionContentEvidence> &contentEvidence)
{
    const std::vector<std::string> &screenLines = screen.structure;
    const QuestionTitle &question = *dialog.question;
    const std::optional<std::size_t> headerLine = toolHeaderLine(screenLines, question.firstScreenLine);
    if (headerLine)
        prompt.header = text::trimmedFully(screenLines[*headerLine]);
    if (!contentEvidence) {
        if (std::optional<InteractionCommandEvidence> command =
                bashCommandEvidence(screenLines, screen.content, question.firstScreenLine))
            contentEvidence = std::move(*command);
    }
    // What Claude scrolled away of a long command or file: it says how many lines, or only the
    // dialog's missing head tells. Its note counts only where Claude draws it.
    const std::size_t titleRow = question.endLine - 1;
    std::optional<InteractionOmission> omitted =
        dialogScrollNote(dialog.regionLines, leadingBlanks(dialog.regionLines[titleRow]));
    bool contentStartShown = contentEvidence.has_value();
    bool runsToTop = false;
    if (!contentEvidence && !headerLine) {
        contentEvidence = headlessDialogEvidence(screen, question.firstScreenLine, prompt.title, runsToTop);
        contentStartShown = contentEvidence && !runsToTop;
    }
    // "↑" counts the rows scrolled off the top: with the first line of the command or file on the
    // screen, all of it is there below, and those rows hold only what stands above it.
    if (omitted && contentStartShown && omitted->marker.starts_with("\u2191"))
        omitted.reset();
    if (runsToTop && !omitted)
        omitted = InteractionOmission{.marker = {}, .lines = std::nullopt};
    // A note with nothing read under it still marks the command as not wholly shown.
    if (omitted && !contentEvidence)
        contentEvidence =
            InteractionCommandEvidence{.environment = std::nullopt, .reason = std::nullopt, .command = {}};
    if (omitted) {
        std::visit(
            [&omitted](auto &evidence) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(evidence)>, InteractionToolCallEvidence>)
                    evidence.omitted = omitted;
            },
            *contentEvidence);
    }
}

} // namespace

ClaudeScreenAdapter::ClaudeScreenAdapter() : adapterID_("claude-screen"), agentIDs_{"claude"} {}

std::optional<InteractionOmission> ClaudeScreenAdapter::scrolledQuestionStart(const std::string &screenText)
{
    const ClaudeScreen screen = claudeScreen(screenText);
    const std::optional<ClaudeDialog> dialog = readDialog(screen);
    if (!dialog || dialog->isApproval)
        return std::nullopt;
    return questionRowsScrolledAway(screen, *dialog);
}

const std::vector<std::string> &ClaudeScreenAdapter::blockMarkers()
{
    static const std::vector<std::string> markers{
        "do you want to proceed?",    "do you want to make this edit", "esc to cancel",   "enter to select",
        "tab/arrow keys to navigate", "enter to select \u00B7",        "ready to submit", "you have not answered",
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
    const ClaudeScreen screen = claudeScreen(text);
    const std::optional<ClaudeDialog> dialog = readDialog(screen);
    if (!dialog)
        return genericAdapter().parse(input);
    const ClaudeWizard wizard = readWizard(*dialog, input.currentTabLabel);
    ClaudeChoices choices = readChoices(*dialog, wizard);
    ClaudePromptText prompt = readPromptText(screen, *dialog, wizard);
    std::optional<InteractionContentEvidence> contentEvidence = parseDiffEvidence(dialog->region);
    if (dialog->isApproval && dialog->question)
        readApprovalSubject(screen, *dialog, prompt, contentEvidence);

    std::vector<InteractionStep> steps;
    for (const ParsedTerminalStep &step : wizard.steps)
        steps.push_back({.label = step.label, .isAnswered = step.isAnswered, .isSubmit = step.isSubmit});
    std::optional<std::int64_t> activeStepIndex;
    if (wizard.currentStep)
        activeStepIndex = static_cast<std::int64_t>(*wizard.currentStep);

    InteractionEvidence evidence = screenEvidence(input, adapterID_, InteractionConfidence::exact, std::move(text));
    return PendingInteraction{
        .paneID = input.paneID,
        .interactionID = std::nullopt,
        .kind = prompt.kind,
        .title = std::move(prompt.title),
        .header = std::move(prompt.header),
        .body = std::move(prompt.body),
        .progress = wizardProgress(wizard),
        .choices = std::move(choices.choices),
        .steps = std::move(steps),
        .presentation = InteractionPresentation(choices.selectedChoiceIndex, std::move(choices.checkedChoiceIndexes),
                                                activeStepIndex, choices.mechanism,
                                                PromptClassifier::selectedChoicePreview(dialog->region)),
        .capabilities = std::move(choices.capabilities),
        .evidence = std::move(evidence),
        .contentEvidence = std::move(contentEvidence),
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

std::optional<InteractionContentEvidence> ClaudeScreenAdapter::parseDiffEvidence(const std::string &region)
{
    const std::vector<std::string> lines = text::splitAtLineFeeds(region);

    std::optional<std::size_t> editLine;
    bool creates = false;
    for (std::size_t index = lines.size(); index-- > 0;) {
        const std::string content = text::trimmedFully(lines[index]);
        if (content == "Edit file" || content == "Create file") {
            editLine = index;
            creates = content == "Create file";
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
            // A new file's lines carry no sign: every one of them is added.
            if (creates)
                line->kind = InteractionDiffLineKind::addition;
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
