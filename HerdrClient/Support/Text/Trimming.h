#pragma once

#include <string>
#include <string_view>
#include <vector>

// Named trimming sets. Each removes whole code points of its set from both ends; an ill-formed
// byte reads as U+FFFD, which is in no set, so trimming stops there.
namespace velquin::text {

// Tab (U+0009) and the space separators, category Zs (U+0020, U+00A0 NBSP, U+2000..U+200A,
// U+202F, U+205F, U+3000, ...): horizontal white space. Line breaks stay.
std::string trimmed(std::string_view text);

// White space and line breaks: category Z (Zs, Zl U+2028, Zp U+2029), U+0009..U+000D and U+0085.
std::string trimmedFully(std::string_view text);

// ASCII space (U+0020) and tab (U+0009) only; NBSP and other separators stay.
std::string trimmedSpaceTab(std::string_view text);

// Both ends trimmed of every code point for which `isTrimmed` holds.
std::string trimmedWhere(std::string_view text, bool (*isTrimmed)(char32_t codePoint));

// The text cut at every run of white space and line breaks (the trimmedFully set), without
// empty pieces: "  a \n b\u00A0c " gives ["a", "b", "c"].
std::vector<std::string> splitAtWhitespace(std::string_view text);

} // namespace velquin::text
