/*
 * Reduces an agent's screen text to one short line with its last answer. extract strips the ANSI
 * codes, cuts the text at the last input prompt and drops meaningless lines from the end. It then
 * looks upwards for the newest answer bullet, falling back to the last paragraph, and joins that
 * block into a single line. Nothing is returned when no answer is found, and isMeaningful is the
 * shared filter for both trimming and joining.
 */
#include "HerdrClient/Actions/CompletionSummaryExtractor.h"

#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <array>
#include <vector>

namespace velquin {

namespace {

constexpr std::array<std::string_view, 2> promptMarkers{"\u203A", "\u276F"};
constexpr std::array<std::string_view, 2> answerBullets{"\u2022 ", "\u25CF "};
constexpr std::string_view treeCorner = "\u2514";
constexpr std::string_view ellipsis = "\u2026";

// Lines agents print while they work, compared lowercased.
constexpr std::array<std::string_view, 11> toolActivityPrefixes{"ran ",
                                                                "running ",
                                                                "read ",
                                                                "searched ",
                                                                "edited ",
                                                                "wrote ",
                                                                "explored ",
                                                                "working ",
                                                                "you have ",
                                                                "i\u2019m requesting approval",
                                                                "i'm requesting approval"};

bool isRuleCharacter(char32_t codePoint)
{
    return codePoint == U'\u2500' || codePoint == U'\u2501' || codePoint == U'\u2550';
}

// The prefixes end in a space where a whole word is meant: "Read file" is tool activity, "Reading
// file" is not.
bool isToolActivity(std::string_view text)
{
    const std::string lowered = text::lowercased(text);
    for (std::string_view prefix : toolActivityPrefixes)
        if (lowered.starts_with(prefix))
            return true;
    return false;
}

// The result is a view into the argument, so the caller must keep the trimmed string alive, as
// extract does with a named local.
std::optional<std::string_view> bulletText(std::string_view trimmedLine)
{
    for (std::string_view bullet : answerBullets)
        if (trimmedLine.starts_with(bullet))
            return trimmedLine.substr(bullet.size());
    return std::nullopt;
}

// A leading "• " if present, then a leading "● " if present.
std::string withoutLeadingBullets(std::string text)
{
    for (std::string_view bullet : answerBullets)
        if (std::string_view(text).starts_with(bullet))
            text.erase(0, bullet.size());
    return text;
}

bool startsWithPromptMarker(std::string_view trimmedLine)
{
    for (std::string_view marker : promptMarkers)
        if (trimmedLine.starts_with(marker))
            return true;
    return false;
}

} // namespace

bool CompletionSummaryExtractor::isMeaningful(std::string_view line)
{
    const std::string trimmed = text::trimmedFully(line);
    if (trimmed.empty() || std::string_view(trimmed).starts_with(treeCorner))
        return false;
    // One character that is neither white space nor a rule is enough: a bare row of rules fails, a
    // rule with a title in it passes.
    for (char32_t codePoint : text::codePoints(trimmed))
        if (!text::isWhitespaceOrNewline(codePoint) && !isRuleCharacter(codePoint))
            return true;
    return false;
}

std::optional<std::string> CompletionSummaryExtractor::extract(std::string_view text, int characterLimit)
{
    std::vector<std::string> lines = text::lines(PromptClassifier::stripAnsi(text));

    // Searches from the bottom, so only the last prompt line and what follows it are dropped;
    // earlier prompts stay. Without a prompt the whole text is kept.
    for (std::size_t index = lines.size(); index-- > 0;) {
        if (startsWithPromptMarker(text::trimmedFully(lines[index]))) {
            lines.resize(index);
            break;
        }
    }

    // After this the last line, if there is one, is known to hold text; the paragraph fallback
    // relies on that.
    while (!lines.empty() && !isMeaningful(lines.back()))
        lines.pop_back();
    if (lines.empty())
        return std::nullopt;

    std::optional<std::size_t> blockStart;
    for (std::size_t index = lines.size(); index-- > 0;) {
        const std::string trimmed = text::trimmedFully(lines[index]);
        const std::optional<std::string_view> afterBullet = bulletText(trimmed);
        // A bullet that reports tool activity is passed over, and the search goes on upwards to an
        // older one.
        if (afterBullet && !isToolActivity(*afterBullet)) {
            blockStart = index;
            break;
        }
    }
    if (!blockStart) {
        // No answer bullet: the last paragraph.
        std::size_t start = 0;
        for (std::size_t index = lines.size(); index-- > 0;) {
            if (text::trimmedFully(lines[index]).empty()) {
                // For the lines "a", "", "b", "c" the blank at index 1 gives start 2. The last
                // line is not blank, so start stays a valid index; with no blank line at all it
                // stays 0.
                start = index + 1;
                break;
            }
        }
        if (isToolActivity(withoutLeadingBullets(text::trimmedFully(lines[start]))))
            return std::nullopt;
        blockStart = start;
    }

    std::vector<std::string> kept;
    for (std::size_t index = *blockStart; index < lines.size(); ++index) {
        std::string trimmed = text::trimmedFully(lines[index]);
        if (isMeaningful(trimmed))
            kept.push_back(std::move(trimmed));
    }
    const std::string joined = withoutLeadingBullets(text::joined(kept, " "));
    // Splitting and joining again collapses runs of white space inside the lines to single spaces.
    const std::string summary = text::joined(text::splitAtWhitespace(joined), " ");
    // Checked again because removing a bullet can expose a tree corner that isMeaningful did not
    // see at the start of the line.
    if (summary.empty() || std::string_view(summary).starts_with(treeCorner))
        return std::nullopt;

    // Clamped before the cast, since a negative int would turn into a huge size.
    const std::size_t limit = characterLimit < 1 ? 1 : static_cast<std::size_t>(characterLimit);
    if (text::graphemeCount(summary) <= limit)
        return summary;
    // One place is reserved for the ellipsis. With limit 10, "All tests pass" (14) keeps "All
    // tests" and ends as "All tests…", exactly 10. With limit 5 the prefix "All " loses its space
    // and gives "All…"; with limit 1 only the ellipsis is left.
    std::string truncated = text::trimmedSpaceTab(text::graphemePrefix(summary, limit - 1));
    truncated += ellipsis;
    return truncated;
}

} // namespace velquin
