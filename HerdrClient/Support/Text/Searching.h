#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>

// Plain byte searches for markers in screen and error texts. Unlike the character-aware prefix
// tests, a needle found inside a longer character counts: markers are whole words or symbols,
// so the cheaper search gives the same answers there.
namespace velquin::text {

inline bool contains(std::string_view text, std::string_view needle)
{
    return text.find(needle) != std::string_view::npos;
}

// True when some needle occurs in the text; `needles` is any range of texts (array, vector,
// braced list).
template <typename Needles>
bool containsAny(std::string_view text, const Needles &needles)
{
    return std::any_of(std::begin(needles), std::end(needles),
                       [text](const auto &needle) { return contains(text, needle); });
}

inline bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles)
{
    return containsAny<std::initializer_list<std::string_view>>(text, needles);
}

} // namespace velquin::text
