#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splitting text into lines. Every split keeps empty lines: a text without a break is one line,
// the empty text is one empty line and a final break leaves an empty last line.
namespace velquin::text {

// Every CR LF pair becomes LF, then every CR still left becomes LF.
std::string normalizedNewlines(std::string_view text);

// The lines of the text after normalizedNewlines: "a\r\nb\rc\n" gives ["a", "b", "c", ""].
std::vector<std::string> lines(std::string_view text);

// The text cut at each LF that is a character of its own. A CR LF pair is one character that is
// not a line feed, so it stays inside its line: "a\r\nb\nc" gives ["a\r\nb", "c"].
std::vector<std::string> splitAtLineFeeds(std::string_view text);

// The text cut at every line-break character: LF, VT, FF, CR, a CR LF pair (one break), U+0085,
// U+2028 and U+2029.
std::vector<std::string> splitAtLineBreaks(std::string_view text);

// The parts with `separator` between each two.
std::string joined(const std::vector<std::string> &parts, std::string_view separator);

} // namespace velquin::text
