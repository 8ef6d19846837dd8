/*
 * Quotes text for a shell, so that it's comes out as 'it'\''s'.
 */
#include "HerdrClient/Sessions/ShellQuoting.h"

namespace velquin {

std::string singleQuotedShellWord(std::string_view text)
{
    std::string quoted = "'";
    for (const char character : text) {
        // Nothing escapes inside single quotes, so the word closes, adds an escaped quote and
        // reopens.
        if (character == '\'')
            quoted += "'\\''";
        else
            quoted += character;
    }
    quoted += '\'';
    return quoted;
}

} // namespace velquin
