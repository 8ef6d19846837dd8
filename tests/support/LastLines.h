#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velquin::test {

// The last `count` lines of a screen text, as herdr's "lines" read option gives them. A closing
// newline ends the last line rather than starting an empty one.
inline std::string lastLines(const std::string &text, std::int64_t count)
{
    if (count <= 0)
        return {};
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n')
        --end;
    std::size_t start = end;
    for (std::int64_t found = 0; start > 0; --start) {
        if (text[start - 1] == '\n' && ++found == count)
            break;
    }
    return text.substr(start);
}

} // namespace velquin::test
