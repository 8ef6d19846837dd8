#include "HerdrClient/State/EscalationAnswer.h"

#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <vector>

namespace velquin::EscalationAnswer {

namespace {

bool isControl(char32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F); }

// The line is typed into a terminal: a control character could end the line early or start an
// escape sequence, so each becomes a space. Ill-formed bytes become U+FFFD on the way.
std::string withoutControls(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const text::DecodedCodePoint decoded = text::decodeCodePoint(text, offset);
        if (isControl(decoded.codePoint))
            result.push_back(' ');
        else if (decoded.codePoint == text::replacementCharacter)
            text::appendCodePoint(result, text::replacementCharacter);
        else
            result.append(text.substr(offset, decoded.length));
        offset += decoded.length;
    }
    return result;
}

std::string cleanedAnswer(std::string_view answer)
{
    std::vector<std::string> pieces;
    for (std::string &piece : text::splitAtLineBreaks(answer)) {
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }
    // Trimmed again after the controls went, so that one at an end leaves no stray space.
    return text::trimmed(withoutControls(text::trimmed(text::joined(pieces, " "))));
}

} // namespace

std::string message(std::string_view questionID, const std::optional<std::string> &workerTab,
                    std::string_view workerPane, std::string_view answer)
{
    const std::string pane = withoutControls(workerPane);
    const std::string worker = workerTab ? withoutControls(*workerTab) : pane;
    return "[velquin] Answer for escalated question " + withoutControls(questionID) + " from worker " + worker + " (" +
           pane + "): " + cleanedAnswer(answer);
}

} // namespace velquin::EscalationAnswer
