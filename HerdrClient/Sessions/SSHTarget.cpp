/*
 * Screens text before it goes on an ssh command line.
 */
#include "HerdrClient/Sessions/SSHTarget.h"

#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/UTF8.h"

namespace velquin::SSHTarget {

bool containsSpaceOrControl(std::string_view text)
{
    // Walks code points, not bytes, so that multi-byte spaces and format characters are caught
    // too.
    for (const char32_t codePoint : text::codePoints(text)) {
        if (text::isWhitespaceOrNewline(codePoint) || text::isControlOrFormat(codePoint))
            return true;
    }
    return false;
}

bool isValid(std::string_view target)
{
    // The empty check must precede front().
    if (target.empty() || target.front() == '-')
        return false;
    return !containsSpaceOrControl(target);
}

} // namespace velquin::SSHTarget
