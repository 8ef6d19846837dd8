#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Characters as users see them: extended grapheme clusters by ICU's root-locale character break
// rules (so e + U+0301, 👍🏽, a ZWJ family, a flag and CR LF are one character each). Counts,
// prefixes and slices are in characters; every result is a piece of the original bytes.
namespace velquin::text {

std::size_t graphemeCount(std::string_view text);

// The first `count` characters (the whole text when it has fewer).
std::string graphemePrefix(std::string_view text, std::size_t count);

// The last `count` characters (the whole text when it has fewer).
std::string graphemeSuffix(std::string_view text, std::size_t count);

// `length` characters from character `start` on; npos (the default) runs to the end. A start
// past the end gives the empty text.
std::string graphemeSlice(std::string_view text, std::size_t start, std::size_t length = std::string_view::npos);

std::vector<std::string> graphemes(std::string_view text);

// Byte offsets of every character boundary, from 0 to text.size() inclusive.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);

// True when a character boundary lies at byte `offset` (0 and text.size() always are).
bool isGraphemeBoundary(std::string_view text, std::size_t offset);

// Prefix and suffix tests that compare whole characters: "é" (e + U+0301) does not start with
// "e". The empty text is a prefix and a suffix of every text.
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);

namespace detail {
using GraphemeVisitor = bool (*)(void *context, std::string_view character);
void forEachGrapheme(std::string_view text, GraphemeVisitor visit, void *context);
} // namespace detail

// Calls `visit` with each character in order while it returns true.
template <typename Visitor>
void forEachGrapheme(std::string_view text, Visitor &&visit)
{
    using Target = std::remove_reference_t<Visitor>;
    detail::forEachGrapheme(
        text,
        [](void *context, std::string_view character) -> bool { return (*static_cast<Target *>(context))(character); },
        const_cast<void *>(static_cast<const void *>(std::addressof(visit))));
}

} // namespace velquin::text
