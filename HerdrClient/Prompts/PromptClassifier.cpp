#include "HerdrClient/Prompts/PromptClassifier.h"

#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Searching.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velquin {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr char escape = '\x1B';

constexpr std::array<std::string_view, 3> cursorMarks{"\u276F", "\u203A", ">"};
constexpr std::string_view checkMark = "\u2713";
constexpr std::string_view heavyCheckMark = "\u2714";
constexpr std::array<std::string_view, 3> plainRuleCharacters{"\u2500", "\u2014", "-"};
constexpr std::array<std::string_view, 3> boxRuleCharacters{"\u2500", "\u254C", "\u2014"};
constexpr std::string_view dashedRuleCharacter = "\u254C";
// Current Claude versions draw an unanswered tab as U+2610, older ones as U+25A1.
constexpr std::array<std::string_view, 4> tabBoxes{"\u25A1", "\u2610", "\u2612", "\u2611"};
constexpr std::array<std::string_view, 2> answeredTabBoxes{"\u2612", "\u2611"};
constexpr std::array<std::string_view, 3> boxTopCorners{"\u250C", "\u256D", "\u250F"};
constexpr std::array<std::string_view, 3> boxBottomCorners{"\u2514", "\u2570", "\u2517"};
constexpr std::array<std::string_view, 2> boxSides{"\u2502", "\u2503"};

constexpr std::array<std::string_view, 4> footerPhrases{"enter to select", "to navigate", "esc to cancel",
                                                        "esc to interrupt"};
constexpr std::array<std::string_view, 5> bodyFooterPhrases{
    "enter to select", "arrow keys to navigate", "tab/arrow keys to navigate", "esc to cancel", "tab to amend"};

// True when a character boundary lies at `offset`. Between two ASCII bytes there always is one
// (except inside CR LF), so screens of plain text never reach ICU. Elsewhere one code point on
// each side decides, which holds for the ASCII and box-drawing characters looked for here.
bool isBoundary(std::string_view text, std::size_t offset)
{
    if (offset == 0 || offset >= text.size())
        return true;
    const auto before = static_cast<unsigned char>(text[offset - 1]);
    const auto after = static_cast<unsigned char>(text[offset]);
    if (before < 0x80 && after < 0x80)
        return !(before == '\r' && after == '\n');
    const std::size_t previousLength = text::decodeCodePointBefore(text, offset).length;
    const std::size_t nextLength = text::decodeCodePoint(text, offset).length;
    return text::isGraphemeBoundary(text.substr(offset - previousLength, previousLength + nextLength), previousLength);
}

// Whether `needle`, a sequence of whole characters, stands at `offset` as whole characters.
bool isCharactersAt(std::string_view text, std::size_t offset, std::string_view needle)
{
    return text.compare(offset, needle.size(), needle) == 0 && isBoundary(text, offset) &&
           isBoundary(text, offset + needle.size());
}

// The first place at or after `from` where `needle` occurs as whole characters.
std::size_t findCharacters(std::string_view text, std::string_view needle, std::size_t from = 0)
{
    for (std::size_t found = text.find(needle, from); found != npos; found = text.find(needle, found + 1)) {
        if (isCharactersAt(text, found, needle))
            return found;
    }
    return npos;
}

template <std::size_t count>
bool startsWithAny(std::string_view text, const std::array<std::string_view, count> &characters)
{
    return std::any_of(characters.begin(), characters.end(),
                       [text](std::string_view character) { return text::startsWith(text, character); });
}

// True when the text is made only of the given characters (and is not empty). None of them
// combines with what follows, so each code point is a character of its own.
template <std::size_t count>
bool consistsOf(std::string_view text, const std::array<std::string_view, count> &characters,
                std::size_t *characterCount = nullptr)
{
    if (text.empty())
        return false;
    std::size_t counted = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::string_view rest = text.substr(offset);
        const auto match = std::find_if(characters.begin(), characters.end(),
                                        [rest](std::string_view character) { return rest.starts_with(character); });
        if (match == characters.end())
            return false;
        offset += match->size();
        ++counted;
    }
    if (characterCount)
        *characterCount = counted;
    return true;
}

// The text without every whole-character occurrence of the given characters.
template <std::size_t count>
std::string removingCharacters(std::string_view text, const std::array<std::string_view, count> &characters)
{
    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto match =
            std::find_if(characters.begin(), characters.end(), [text, offset](std::string_view character) {
                return isCharactersAt(text, offset, character);
            });
        if (match != characters.end()) {
            offset += match->size();
            continue;
        }
        result += text[offset];
        ++offset;
    }
    return result;
}

std::string droppingPrefix(std::string_view text, std::size_t bytes) { return std::string(text.substr(bytes)); }

bool isPlainRule(std::string_view trimmedLine) { return consistsOf(trimmedLine, plainRuleCharacters); }

constexpr std::array<std::string_view, 3> arrowsAndReturn{"\u2190", "\u2192", "\r"};
constexpr std::array<std::string_view, 6> tabMarks{"\u2612", "\u2611", "\u25A1", "\u2610", "\u2713", "\u2714"};
constexpr std::string_view askLabel = "Ask";

// The pieces of a line set apart by gaps of two or more blanks, trimmed, empty ones dropped.
std::vector<std::string> gapSeparatedTokens(std::string_view line)
{
    std::vector<std::string> tokens;
    const auto addToken = [&tokens](std::string_view piece) {
        std::string token = text::trimmedFully(piece);
        if (!token.empty())
            tokens.push_back(std::move(token));
    };
    std::size_t pieceStart = 0;
    for (std::size_t gap = findCharacters(line, "  "); gap != npos; gap = findCharacters(line, "  ", gap + 2)) {
        addToken(line.substr(pieceStart, gap - pieceStart));
        pieceStart = gap + 2;
    }
    addToken(line.substr(pieceStart));
    return tokens;
}

// A tab bar with the tab boxes of older Claude versions.
bool isBoxedTabBarLine(std::string_view line)
{
    return text::contains(line, "Submit") && text::containsAny(line, tabBoxes);
}

// A fully trimmed line of at least 8 characters, all of them box rule characters.
bool isBoxRule(std::string_view line)
{
    std::size_t characters = 0;
    return consistsOf(text::trimmedFully(line), boxRuleCharacters, &characters) && characters >= 8;
}

bool isDashedRule(std::string_view line)
{
    static constexpr std::array<std::string_view, 1> dashed{dashedRuleCharacter};
    std::size_t characters = 0;
    return consistsOf(text::trimmedFully(line), dashed, &characters) && characters >= 8;
}

// The byte offset of the last "(esc)" in any letter case. Only the ASCII letters lower-case to
// "e", "s" and "c", so comparing ASCII without case equals searching the lower-cased text.
std::size_t findLastEscHint(std::string_view text)
{
    constexpr std::string_view hint = "(esc)";
    if (text.size() < hint.size())
        return npos;
    for (std::size_t offset = text.size() - hint.size() + 1; offset-- > 0;) {
        bool matches = true;
        for (std::size_t index = 0; index < hint.size() && matches; ++index) {
            char byte = text[offset + index];
            if (byte >= 'A' && byte <= 'Z')
                byte = static_cast<char>(byte - 'A' + 'a');
            matches = byte == hint[index];
        }
        if (matches)
            return offset;
    }
    return npos;
}

// The column of an option line's number: only blanks and cursor marks stand before it, and none
// of them is an ASCII digit.
std::size_t numberColumn(std::string_view line)
{
    return text::graphemeCount(line.substr(0, line.find_first_of("0123456789")));
}

// The column of the first character that is not a blank.
std::size_t indentation(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first == npos ? line.size() : first;
}

std::optional<std::string> joinedOrAbsent(const std::vector<std::string> &parts)
{
    if (parts.empty())
        return std::nullopt;
    return text::joined(parts, "\n");
}

// Where an escape sequence starting with the ESC at `start` ends (one past its last byte), or
// npos when that ESC starts no complete sequence. Sequences follow ECMA-35/ECMA-48: CSI with
// parameter, intermediate and final bytes; OSC ended by BEL or ST; DCS, SOS, PM and APC ended
// by ST; ESC with intermediate bytes and a final byte (charset selections and the like); and
// ESC with one final byte. An ESC inside a string ends it: as ST when "\" follows, otherwise
// the string is broken and does not count as a sequence. Every scan stops at the next ESC or
// at the first byte that cannot continue the sequence.
std::size_t escapeSequenceEnd(std::string_view text, std::size_t start)
{
    const std::size_t size = text.size();
    std::size_t index = start + 1;
    if (index >= size)
        return npos;
    const auto byteAt = [text](std::size_t offset) { return static_cast<unsigned char>(text[offset]); };
    const unsigned char introducer = byteAt(index);
    if (introducer == '[') {
        ++index;
        while (index < size && byteAt(index) >= 0x30 && byteAt(index) <= 0x3F)
            ++index;
        while (index < size && byteAt(index) >= 0x20 && byteAt(index) <= 0x2F)
            ++index;
        if (index < size && byteAt(index) >= 0x40 && byteAt(index) <= 0x7E)
            return index + 1;
        return npos;
    }
    if (introducer == ']' || introducer == 'P' || introducer == 'X' || introducer == '^' || introducer == '_') {
        const bool bellEnds = introducer == ']';
        for (++index; index < size; ++index) {
            const unsigned char byte = byteAt(index);
            if (byte == 0x07 && bellEnds)
                return index + 1;
            if (byte == static_cast<unsigned char>(escape)) {
                if (index + 1 < size && text[index + 1] == '\\')
                    return index + 2;
                return npos;
            }
        }
        return npos;
    }
    if (introducer >= 0x20 && introducer <= 0x2F) {
        while (index < size && byteAt(index) >= 0x20 && byteAt(index) <= 0x2F)
            ++index;
        if (index < size && byteAt(index) >= 0x30 && byteAt(index) <= 0x7E)
            return index + 1;
        return npos;
    }
    if (introducer >= 0x30 && introducer <= 0x7E)
        return index + 1;
    return npos;
}

// An option squeezed until its number ran into its text ("2Yes, don't ask…"): the number after
// the option above, standing in that option's number column, right before a letter.
std::optional<PromptClassifier::ParsedOption> squeezedOption(std::string_view line, std::int64_t previousNumber,
                                                             std::size_t previousColumn)
{
    if (previousNumber < 0 || previousNumber >= 9 || numberColumn(line) != previousColumn)
        return std::nullopt;
    std::string rest = text::trimmed(line);
    bool selected = false;
    for (std::string_view mark : cursorMarks) {
        if (text::startsWith(rest, mark)) {
            rest = text::trimmed(droppingPrefix(rest, mark.size()));
            selected = true;
        }
    }
    const std::int64_t number = previousNumber + 1;
    if (rest.size() < 2 || rest[0] != static_cast<char>('0' + number))
        return std::nullopt;
    std::string label = text::trimmed(droppingPrefix(rest, 1));
    if (!text::containsLetter(text::graphemePrefix(label, 1)))
        return std::nullopt;
    return PromptClassifier::ParsedOption{
        .number = number, .label = std::move(label), .selected = selected, .checked = std::nullopt};
}

// A multi-select ends its list with a bare "Submit" row, unnumbered and indented like a
// description (or with the cursor mark before it): it is the list's submit control, appended as a
// choice of its own, never the last option's description.
void appendSubmitRow(const std::vector<std::string> &lines, std::size_t lastOptionLine,
                     std::vector<ParsedTerminalOption> &options)
{
    for (std::size_t index = lastOptionLine + 1; index < lines.size(); ++index) {
        if (PromptClassifier::isInteractionFooter(lines[index]))
            return;
        std::string rest = text::trimmed(lines[index]);
        bool selected = false;
        for (std::string_view mark : cursorMarks) {
            if (text::startsWith(rest, mark)) {
                rest = text::trimmed(droppingPrefix(rest, mark.size()));
                selected = true;
            }
        }
        if (rest != "Submit")
            continue;
        ParsedTerminalOption &last = options.back();
        if (last.description) {
            std::vector<std::string> kept = text::splitAtLineFeeds(*last.description);
            if (!kept.empty() && kept.back() == "Submit")
                kept.pop_back();
            while (!kept.empty() && kept.back().empty())
                kept.pop_back();
            last.description = joinedOrAbsent(kept);
        }
        options.push_back(ParsedTerminalOption{.label = "Submit",
                                               .description = std::nullopt,
                                               .isSelected = selected,
                                               .isChecked = std::nullopt,
                                               .isTextEntry = false,
                                               .isSubmit = true});
        return;
    }
}

// Whether an SGR parameter list turns on a 24-bit background or reverse video: the two ways
// Claude versions mark the active tab. Colour arguments (after 38 or 48) are skipped, so a
// palette colour 7 is no reverse video.
bool highlights(std::string_view parameters)
{
    std::vector<int> values;
    std::size_t start = 0;
    while (start <= parameters.size()) {
        const std::size_t end = std::min(parameters.find(';', start), parameters.size());
        int value = 0;
        for (std::size_t index = start; index < end; ++index)
            value = std::min(value * 10 + (parameters[index] - '0'), 1000);
        values.push_back(value);
        start = end + 1;
    }
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (values[index] == 7)
            return true;
        if (values[index] == 38 || values[index] == 48) {
            const bool trueColour = index + 1 < values.size() && values[index + 1] == 2;
            if (trueColour && values[index] == 48)
                return true;
            index += trueColour ? 4 : 2;
        }
    }
    return false;
}

} // namespace

PromptClassifier::PromptClassifier(ScreenAdapterRegistry registry) : registry_(std::move(registry)) {}

PendingInteraction PromptClassifier::classifyInteraction(std::string paneID, std::optional<std::string> agent,
                                                         std::string text, std::optional<std::string> visibleANSIText,
                                                         std::optional<std::uint64_t> paneRevision,
                                                         std::optional<std::string> currentTabLabel) const
{
    return registry_.parse(ScreenAdapterInput{
        .paneID = std::move(paneID),
        .agentID = std::move(agent),
        .detectionText = std::move(text),
        .visibleANSIText = std::move(visibleANSIText),
        .paneRevision = paneRevision,
        .currentTabLabel = std::move(currentTabLabel),
    });
}

std::string PromptClassifier::stripAnsi(std::string_view text)
{
    // One pass, written through a raw pointer into a buffer of the input's size (the output is
    // never longer). Styled screens hold a sequence every few words, so the text between them
    // is copied a block at a time rather than through a call or a branch per byte.
    std::string result;
    result.resize(text.size());
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *in = begin;
    char *out = result.data();
    while (true) {
        bool atEscape = false;
#if defined(__SSE2__)
        // Each block is stored whole before the ESC in it is dealt with; the bytes past the ESC
        // are overwritten by what follows. The store stays inside the buffer because the
        // output never runs ahead of the input.
        const __m128i escapes = _mm_set1_epi8(escape);
        while (end - in >= 32) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), first);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), second);
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, escapes))) |
                              (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(second, escapes))) << 16);
            if (mask != 0) {
                const auto ahead = static_cast<std::size_t>(__builtin_ctz(mask));
                in += ahead;
                out += ahead;
                atEscape = true;
                break;
            }
            in += 32;
            out += 32;
        }
        while (!atEscape && end - in >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), block);
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, escapes)));
            if (mask != 0) {
                const auto ahead = static_cast<std::size_t>(__builtin_ctz(mask));
                in += ahead;
                out += ahead;
                atEscape = true;
                break;
            }
            in += 16;
            out += 16;
        }
#endif
        if (!atEscape) {
            while (in < end && *in != escape)
                *out++ = *in++;
            if (in == end)
                break;
        }
        const std::size_t sequenceEnd = escapeSequenceEnd(text, static_cast<std::size_t>(in - begin));
        if (sequenceEnd == npos) {
            // Not a complete sequence: the ESC is text, and so is what follows it.
            *out++ = *in++;
        } else {
            in = begin + sequenceEnd;
        }
    }
    result.resize(static_cast<std::size_t>(out - result.data()));
    return result;
}

std::optional<PromptClassifier::ParsedOption> PromptClassifier::parseOptionLine(std::string_view line)
{
    std::string rest = text::trimmed(line);
    // A row drawn inside a box: its sides are no part of it.
    for (std::string_view side : boxSides) {
        if (text::startsWith(rest, side))
            rest = text::trimmed(droppingPrefix(rest, side.size()));
        if (text::endsWith(rest, side))
            rest = text::trimmed(std::string_view(rest).substr(0, rest.size() - side.size()));
    }
    bool selected = false;
    for (std::string_view mark : cursorMarks) {
        if (text::startsWith(rest, mark)) {
            rest = text::trimmed(droppingPrefix(rest, mark.size()));
            selected = true;
        }
    }

    const std::size_t dot = findCharacters(rest, ".");
    if (dot != 1 || rest[0] < '0' || rest[0] > '9')
        return std::nullopt;
    const std::int64_t number = rest[0] - '0';
    rest = text::trimmed(droppingPrefix(rest, dot + 1));

    std::optional<bool> checked;
    if (text::startsWith(rest, "[")) {
        const std::size_t close = findCharacters(rest, "]", 1);
        if (close != npos) {
            const std::string content = text::trimmed(std::string_view(rest).substr(1, close - 1));
            checked = text::contains(content, checkMark) || text::contains(content, heavyCheckMark) ||
                      text::lowercased(content) == "x";
            rest = text::trimmed(droppingPrefix(rest, close + 1));
        }
    }

    for (std::string_view mark : {heavyCheckMark, checkMark}) {
        if (text::endsWith(rest, mark)) {
            rest = text::trimmed(std::string_view(rest).substr(0, rest.size() - mark.size()));
            selected = true;
        }
    }

    const std::size_t hint = findLastEscHint(rest);
    if (hint != npos)
        rest = text::trimmed(std::string_view(rest).substr(0, hint));

    if (rest.empty())
        return std::nullopt;
    return ParsedOption{.number = number, .label = std::move(rest), .selected = selected, .checked = checked};
}

bool PromptClassifier::isInteractionFooter(std::string_view line)
{
    return text::containsAny(text::lowercased(line), footerPhrases);
}

bool PromptClassifier::opensBox(std::string_view trimmedLine) { return startsWithAny(trimmedLine, boxTopCorners); }

bool PromptClassifier::closesBox(std::string_view trimmedLine) { return startsWithAny(trimmedLine, boxBottomCorners); }

bool PromptClassifier::isTabBarLine(std::string_view line)
{
    if (isBoxedTabBarLine(line))
        return true;
    if (!text::contains(line, "Submit"))
        return false;
    const std::vector<std::string> tokens = gapSeparatedTokens(removingCharacters(line, arrowsAndReturn));
    return tokens.size() >= 3 && tokens.front() == askLabel &&
           text::trimmedFully(removingCharacters(tokens.back(), tabMarks)) == "Submit";
}

std::optional<std::string> PromptClassifier::askHeader(std::string_view line)
{
    static const std::string prefix = std::string(askLabel) + " \u00B7 ";
    const std::string content = text::trimmedFully(line);
    if (!text::startsWith(content, prefix))
        return std::nullopt;
    std::string header = text::trimmedFully(std::string_view(content).substr(prefix.size()));
    if (header.empty() || !text::containsLetter(header))
        return std::nullopt;
    return header;
}

std::vector<std::string> PromptClassifier::optionDescriptionLines(const std::vector<std::string> &lines,
                                                                  std::size_t after)
{
    std::vector<std::string> description;
    // A description is indented past the number; a line that starts at or before it is the
    // next option, even one squeezed past reading.
    const std::size_t optionColumn = after < lines.size() ? numberColumn(lines[after]) : 0;
    for (std::size_t index = after + 1; index < lines.size(); ++index) {
        const std::string &line = lines[index];
        if (parseOptionLine(line))
            break;
        std::string trimmedLine = text::trimmed(line);
        if (isInteractionFooter(trimmedLine))
            break;
        if (trimmedLine.empty()) {
            description.emplace_back();
            continue;
        }
        if ((text::startsWith(line, "  ") || text::startsWith(line, "\t")) && indentation(line) > optionColumn) {
            description.push_back(std::move(trimmedLine));
            continue;
        }
        break;
    }
    while (!description.empty() && description.back().empty())
        description.pop_back();
    return description;
}

std::size_t PromptClassifier::wrappedLabelLineCount(const std::vector<std::string> &lines, std::size_t after,
                                                    std::size_t paneWidth)
{
    // The agent wraps a little inside the pane's edge (its own padding), so the test allows that.
    constexpr std::size_t wrapMargin = 2;
    const std::vector<std::string> description = optionDescriptionLines(lines, after);
    std::size_t count = 0;
    while (count < description.size() && !description[count].empty()) {
        const std::string &above = lines[after + count];
        const std::string aboveText = text::trimmed(above);
        const std::size_t aboveWidth = indentation(above) + text::graphemeCount(aboveText);
        const std::vector<std::string> words = text::splitAtWhitespace(description[count]);
        const std::size_t firstWord = words.empty() ? 0 : text::graphemeCount(words.front());
        if (aboveWidth + 1 + firstWord + wrapMargin <= paneWidth)
            break;
        ++count;
    }
    return count;
}

std::optional<std::size_t> PromptClassifier::questionTitleIndex(const std::vector<std::string> &lines,
                                                                std::size_t before)
{
    for (std::size_t index = std::min(before, lines.size()); index-- > 0;) {
        const std::string trimmedLine = text::trimmed(lines[index]);
        if (trimmedLine.empty() || isPlainRule(trimmedLine) || PromptClassifier::isTabBarLine(trimmedLine))
            continue;
        return index;
    }
    return std::nullopt;
}

PromptClassifier::NumberedOptionColumnLayout
PromptClassifier::splitChoiceAndPreviewColumns(const std::vector<std::string> &lines)
{
    std::optional<std::size_t> column;
    for (const std::string &line : lines) {
        if (!parseOptionLine(line))
            continue;
        std::size_t corner = npos;
        for (std::string_view character : boxTopCorners)
            corner = std::min(corner, findCharacters(line, character));
        if (corner == npos)
            continue;
        const std::size_t preceding = text::graphemeCount(std::string_view(line).substr(0, corner));
        if (preceding >= 12) {
            column = preceding;
            break;
        }
    }
    if (!column)
        return NumberedOptionColumnLayout{.choiceLines = lines, .previewLines = std::nullopt};

    std::vector<std::string> choiceLines;
    std::vector<std::string> previewColumn;
    choiceLines.reserve(lines.size());
    previewColumn.reserve(lines.size());
    for (const std::string &line : lines) {
        const std::string choice = text::graphemePrefix(line, *column);
        previewColumn.push_back(line.substr(choice.size()));
        choiceLines.push_back(choice);
    }
    std::vector<std::string> preview = cleanBoxPreview(previewColumn);
    std::optional<std::vector<std::string>> previewLines;
    if (!preview.empty())
        previewLines = std::move(preview);
    return NumberedOptionColumnLayout{.choiceLines = std::move(choiceLines), .previewLines = std::move(previewLines)};
}

std::vector<std::string> PromptClassifier::cleanBoxPreview(const std::vector<std::string> &lines)
{
    std::vector<std::string> result;
    bool inside = false;
    for (const std::string &line : lines) {
        const std::string trimmedLine = text::trimmed(line);
        if (trimmedLine.empty())
            continue;
        if (opensBox(trimmedLine)) {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        if (closesBox(trimmedLine))
            return result;
        const auto side = std::find_if(boxSides.begin(), boxSides.end(),
                                       [&](std::string_view s) { return text::startsWith(trimmedLine, s); });
        if (side == boxSides.end())
            continue;
        std::string content = text::trimmed(droppingPrefix(trimmedLine, side->size()));
        for (std::string_view closing : boxSides) {
            if (text::endsWith(content, closing)) {
                content = text::trimmed(std::string_view(content).substr(0, content.size() - closing.size()));
                break;
            }
        }
        if (!content.empty())
            result.push_back(std::move(content));
    }
    return result;
}

std::vector<ParsedTerminalOption> PromptClassifier::parseNumberedOptions(std::string_view region,
                                                                         std::optional<std::size_t> paneWidth)
{
    const NumberedOptionColumnLayout layout = splitChoiceAndPreviewColumns(text::splitAtLineFeeds(region));
    const std::vector<std::string> &lines = layout.choiceLines;
    std::vector<ParsedTerminalOption> options;
    std::size_t lastOptionLine = 0;
    std::int64_t lastNumber = -1;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::optional<ParsedOption> parsed = parseOptionLine(lines[index]);
        if (!parsed && !options.empty())
            parsed = squeezedOption(lines[index], lastNumber, numberColumn(lines[lastOptionLine]));
        if (!parsed)
            continue;
        lastNumber = parsed->number;
        std::vector<std::string> descriptionLines = optionDescriptionLines(lines, index);
        // Beside a preview the choice column is narrower than the pane: no wrap can be told there.
        if (paneWidth && !layout.previewLines) {
            const std::size_t wrapped = wrappedLabelLineCount(lines, index, *paneWidth);
            for (std::size_t line = 0; line < wrapped; ++line)
                parsed->label += " " + descriptionLines[line];
            // The key hint may have wrapped along with the label's end.
            if (const std::size_t hint = findLastEscHint(parsed->label); wrapped > 0 && hint != npos)
                parsed->label = text::trimmed(std::string_view(parsed->label).substr(0, hint));
            descriptionLines.erase(descriptionLines.begin(),
                                   descriptionLines.begin() + static_cast<std::ptrdiff_t>(wrapped));
            while (wrapped > 0 && !descriptionLines.empty() && descriptionLines.front().empty())
                descriptionLines.erase(descriptionLines.begin());
        }
        lastOptionLine = index;
        std::optional<std::string> description = joinedOrAbsent(descriptionLines);
        // "Chat about this" and the like are answers of their own: only this row opens a field.
        const bool isTextEntry = text::contains(text::lowercased(parsed->label), "type something");
        options.push_back(ParsedTerminalOption{
            .label = std::move(parsed->label),
            .description = std::move(description),
            .isSelected = parsed->selected,
            .isChecked = parsed->checked,
            .isTextEntry = isTextEntry,
            .isSubmit = false,
        });
    }
    const bool takesMany = std::any_of(options.begin(), options.end(),
                                       [](const ParsedTerminalOption &option) { return option.isChecked.has_value(); });
    if (takesMany)
        appendSubmitRow(lines, lastOptionLine, options);
    return options;
}

std::optional<std::vector<std::int64_t>> PromptClassifier::shownOptionNumbers(std::string_view region)
{
    const std::vector<std::string> lines = splitChoiceAndPreviewColumns(text::splitAtLineFeeds(region)).choiceLines;
    std::vector<std::int64_t> numbers;
    std::size_t column = 0;
    for (const std::string &line : lines) {
        if (std::optional<ParsedOption> option = parseOptionLine(line)) {
            numbers.push_back(option->number);
            column = std::max(column, numberColumn(line));
            continue;
        }
        if (numbers.empty())
            continue;
        if (const std::optional<ParsedOption> squeezed = squeezedOption(line, numbers.back(), column)) {
            numbers.push_back(squeezed->number);
            continue;
        }
        if (isInteractionFooter(line))
            break;
        std::string rest = text::trimmed(line);
        for (std::string_view mark : cursorMarks) {
            if (text::startsWith(rest, mark))
                rest = text::trimmed(droppingPrefix(rest, mark.size()));
        }
        if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9' && numberColumn(line) <= column)
            return std::nullopt;
    }
    return numbers;
}

std::optional<std::string> PromptClassifier::selectedChoicePreview(std::string_view region)
{
    const NumberedOptionColumnLayout layout = splitChoiceAndPreviewColumns(text::splitAtLineFeeds(region));
    if (!layout.previewLines)
        return std::nullopt;
    return text::joined(*layout.previewLines, "\n");
}

std::optional<std::string> PromptClassifier::parseQuestionTitle(std::string_view region)
{
    const std::vector<std::string> lines = text::splitAtLineFeeds(region);
    const auto firstOption = std::find_if(lines.begin(), lines.end(),
                                          [](const std::string &line) { return parseOptionLine(line).has_value(); });
    if (firstOption == lines.end())
        return std::nullopt;
    const std::optional<std::size_t> title =
        questionTitleIndex(lines, static_cast<std::size_t>(firstOption - lines.begin()));
    if (!title)
        return std::nullopt;
    return text::trimmed(lines[*title]);
}

std::optional<std::string> PromptClassifier::latestInteractionRegion(std::string_view screen)
{
    const std::vector<std::string> lines = text::splitAtLineFeeds(screen);

    std::optional<std::size_t> anchor;
    for (std::size_t index = lines.size(); index-- > 0;) {
        const std::optional<ParsedOption> option = parseOptionLine(lines[index]);
        if (option && option->number == 1) {
            anchor = index;
            break;
        }
    }
    if (!anchor)
        return std::nullopt;
    const std::optional<std::size_t> title = questionTitleIndex(lines, *anchor);
    if (!title)
        return std::nullopt;

    const auto regionFrom = [&lines](std::size_t start) {
        std::vector<std::string> region(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end());
        return text::joined(region, "\n");
    };

    if (!text::contains(text::lowercased(lines[*title]), "do you want to")) {
        for (std::size_t index = *title; index-- > 0;) {
            if (PromptClassifier::isTabBarLine(lines[index]))
                return regionFrom(index);
        }
    }

    std::optional<std::size_t> rule;
    for (std::size_t index = *title; index-- > 0;) {
        if (isBoxRule(lines[index])) {
            rule = index;
            break;
        }
    }
    if (!rule)
        return regionFrom(*title);

    if (isDashedRule(lines[*rule])) {
        for (std::size_t index = *rule; index-- > 0;) {
            if (!isDashedRule(lines[index]))
                continue;
            // The preview opens under the dialog's header ("Edit file" and the file's name, with
            // or without a blank line after them): from the dialog's own rule when it is near.
            for (std::size_t above = index; above-- > 0 && index - above <= 4;) {
                if (isBoxRule(lines[above]) && !isDashedRule(lines[above]))
                    return regionFrom(above + 1);
            }
            return regionFrom(index >= 2 ? index - 2 : 0);
        }
    }

    const bool onlyBlankBetween = std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(*rule + 1),
                                              lines.begin() + static_cast<std::ptrdiff_t>(*title),
                                              [](const std::string &line) { return text::trimmedFully(line).empty(); });
    if (onlyBlankBetween)
        return regionFrom(*title);
    return regionFrom(*rule >= 1 ? *rule - 1 : 0);
}

std::optional<std::string> PromptClassifier::interactionBody(std::string_view text,
                                                             const std::optional<std::string> &excluding)
{
    std::vector<std::string> kept;
    for (const std::string &line : text::splitAtLineFeeds(stripAnsi(text))) {
        std::string content = text::trimmedFully(line);
        if (content.empty() || (excluding && content == *excluding) || isPlainRule(content) ||
            parseOptionLine(content) || text::containsAny(text::lowercased(content), bodyFooterPhrases) ||
            PromptClassifier::isTabBarLine(content))
            continue;
        kept.push_back(std::move(content));
    }
    return joinedOrAbsent(kept);
}

std::vector<ParsedTerminalStep> PromptClassifier::parseWizardSteps(std::string_view text,
                                                                   const std::optional<std::string> &currentLabel)
{
    for (const std::string &rawLine : text::splitAtLineFeeds(text)) {
        const std::string line = stripAnsi(rawLine);
        if (!isTabBarLine(line))
            continue;
        std::vector<std::string> tokens = gapSeparatedTokens(removingCharacters(line, arrowsAndReturn));
        // Today's bar opens with the dialog's name, which is no tab.
        if (!isBoxedTabBarLine(line) && !tokens.empty() && tokens.front() == askLabel)
            tokens.erase(tokens.begin());
        if (tokens.size() < 2 || tokens.size() > 8)
            continue;

        std::vector<ParsedTerminalStep> steps;
        bool usable = true;
        for (const std::string &token : tokens) {
            std::string label = text::trimmedFully(removingCharacters(token, tabMarks));
            if (!text::containsLetter(label) || text::graphemeCount(label) > 40) {
                usable = false;
                break;
            }
            const bool isCurrent = currentLabel && *currentLabel == label;
            steps.push_back(ParsedTerminalStep{
                .label = std::move(label),
                // Older versions tick a box before the tab, today's put a check mark after it.
                .isAnswered = startsWithAny(token, answeredTabBoxes) || text::endsWith(token, heavyCheckMark) ||
                              text::endsWith(token, checkMark),
                .isSubmit = text::contains(token, "Submit"),
                .isCurrent = isCurrent,
            });
        }
        if (usable && steps.size() > 1)
            return steps;
    }
    return {};
}

std::optional<std::string> PromptClassifier::highlightedTabLabel(std::string_view styledText)
{
    static constexpr std::string_view opening = "\x1B[";
    static constexpr std::array<std::string_view, 8> marks{"\u2612", "\u2611", "\u25A1", "\u2610",
                                                           "\u2714", "\u2713", "\u203A", "\u00BB"};
    std::size_t position = 0;
    while (true) {
        const std::size_t found = styledText.find(opening, position);
        if (found == npos)
            return std::nullopt;
        const std::size_t paramsStart = found + opening.size();
        std::size_t terminator = paramsStart;
        while (terminator < styledText.size() &&
               ((styledText[terminator] >= '0' && styledText[terminator] <= '9') || styledText[terminator] == ';'))
            ++terminator;
        if (terminator >= styledText.size())
            return std::nullopt;
        if (styledText[terminator] != 'm' || !highlights(styledText.substr(paramsStart, terminator - paramsStart))) {
            position = terminator;
            continue;
        }
        const std::size_t start = terminator + 1;
        std::size_t end = styledText.find(escape, start);
        if (end == npos)
            end = styledText.size();
        std::string candidate = text::trimmed(removingCharacters(styledText.substr(start, end - start), marks));
        if (text::containsLetter(candidate))
            return candidate;
        position = end;
    }
}

} // namespace velquin
