#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text from herdr, agents and files made safe to lay out: bounded before any widget measures it,
// and with the code points that hide or reorder what a person reads written out as visible
// markers. For display only: fingerprints, matching and anything sent back use the original.
namespace velquin::text {

// The ellipsis that ends a cut line, and the one that stands for lines left out.
inline constexpr std::string_view displayEllipsis = "\u2026";

struct DisplayLimits {
    std::size_t maxLines;          // more lines end the last kept one with the ellipsis
    std::size_t maxLineCharacters; // characters (grapheme clusters) per line, the ellipsis included
    std::size_t maxCombiningMarks; // non-spacing or enclosing marks kept in one run on a base

    // Names, titles, labels and other short fields.
    static constexpr DisplayLimits field() { return {4, 300, 4}; }
    // Prompt bodies, previews, evidence and other blocks of lines.
    static constexpr DisplayLimits block() { return {200, 1000, 4}; }
};

// True for the code points shown as markers: the bidirectional embeddings, overrides and isolates
// (U+202A..202E, U+2066..2069), the directional marks U+200E, U+200F and U+061C, and every C0
// control but line feed and tab.
bool isShownAsMarker(char32_t codePoint);

// The text with every code point of isShownAsMarker written as "⟨U+XXXX⟩". Everything else,
// ill-formed bytes included (as U+FFFD), stays as it is.
std::string withVisibleControls(std::string_view text);

// The text with each run of non-spacing or enclosing marks cut to `maxMarks`, so a base carrying
// thousands of stacked accents draws as one with a few.
std::string withCollapsedCombiningMarks(std::string_view text, std::size_t maxMarks);

// The text bounded as displayText bounds it, its controls not yet marked: for callers that reshape
// it (joining lines, say) before marking.
std::string boundedText(std::string_view text, DisplayLimits limits);

// The text made ready to show: lines split at line feeds, at most `limits.maxLines` of them, each
// cut to `limits.maxLineCharacters` whole characters (never inside a cluster, so emoji sequences
// and flags stay whole), combining runs collapsed, then the controls marked. A cut line ends in
// the ellipsis, and so does one whose next character is still longer than a few dozen code points
// after collapsing (an endless joiner chain), which is left out whole.
std::string displayText(std::string_view text, DisplayLimits limits = DisplayLimits::block());

// displayText with DisplayLimits::field().
std::string displayField(std::string_view text);

// An absent text stays absent. (Templates, so a plain string never converts to an optional.)
template <std::same_as<std::string> String>
std::optional<std::string> displayText(const std::optional<String> &text, DisplayLimits limits = DisplayLimits::block())
{
    return text ? std::optional<std::string>(displayText(std::string_view(*text), limits)) : std::nullopt;
}

template <std::same_as<std::string> String>
std::optional<std::string> displayField(const std::optional<String> &text)
{
    return displayText(text, DisplayLimits::field());
}

} // namespace velquin::text
