/*
 * Reduces raw pane text to a short tail by stripping escapes, dropping blank edges, keeping the
 * last lines and finally cutting by characters. The character limit is applied last, so it can
 * shorten what the line limit let through.
 */
#include "HerdrClient/PaneActivity/RecentOutputExtractor.h"

#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Trimming.h"

#include <vector>

namespace velquin {

std::string RecentOutputExtractor::extract(std::string_view text, std::int64_t lineLimit, std::int64_t characterLimit)
{
    std::vector<std::string> lines = text::lines(PromptClassifier::stripAnsi(text));

    std::size_t first = 0;
    std::size_t end = lines.size();
    while (first < end && text::trimmedSpaceTab(lines[first]).empty())
        ++first;
    while (end > first && text::trimmedSpaceTab(lines[end - 1]).empty())
        --end;

    // The limit is raised to 1 before the cast, which would turn a negative value into a huge one.
    const std::size_t keep = static_cast<std::size_t>(lineLimit < 1 ? 1 : lineLimit);
    // With first 2, end 20 and a limit of 16, 18 lines remain, so first moves to 4.
    if (end - first > keep)
        first = end - keep;
    const std::vector<std::string> kept(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                        lines.begin() + static_cast<std::ptrdiff_t>(end));
    const std::string result = text::joined(kept, "\n");

    const std::size_t limit = static_cast<std::size_t>(characterLimit < 1 ? 1 : characterLimit);
    if (text::graphemeCount(result) <= limit)
        return result;

    std::string tail = text::graphemeSuffix(result, limit);
    // Start at a whole line when the tail holds a line break inside it.
    const std::size_t inner = tail.size() > 2 ? tail.find('\n', 1) : std::string::npos;
    // A tail "ef\ngh" becomes "gh", dropping the partial line; one whose only break is its last
    // character stays as it is.
    if (inner != std::string::npos && inner < tail.size() - 1)
        tail.erase(0, tail.find('\n') + 1);
    return "\u2026\n" + tail;
}

} // namespace velquin
