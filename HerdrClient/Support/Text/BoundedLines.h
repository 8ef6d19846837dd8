#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Pane text bounded before anything costly (segmentation, prompt parsing, fingerprinting) sees it:
// a hostile or runaway pane can hold a line of megabytes, which no card shows.
namespace velquin::text {

struct LineBounds {
    std::size_t maxLineBytes;      // a longer line is first cut to this many bytes...
    std::size_t maxLineCharacters; // ...then to this many characters (grapheme clusters)
    std::size_t maxTotalBytes;     // lines over this total are left out from the top

    // Far more than a card shows of a line, and many screens' worth of lines; the bottom lines,
    // where prompts are drawn, are the ones kept.
    static constexpr LineBounds paneText() { return {16 * 1024, 2000, 256 * 1024}; }
};

// The text with every line (split at line feeds, which stay as they were) cut to `bounds` and
// ended with "…" where it was cut, then, when the lines still hold more than maxTotalBytes, only
// the last ones that fit, after a first line "…". A cut never splits a character. Text within
// the bounds comes back unchanged; the cost is linear in its bytes, with character segmentation
// only over the first maxLineBytes of a line longer than maxLineCharacters bytes.
std::string boundedLines(std::string_view text, LineBounds bounds = LineBounds::paneText());

// boundedLines, and how many lines it left out from the top (0 when it kept them all): a prompt
// whose start lay in them cannot be shown whole.
struct BoundedText {
    std::string text;
    std::size_t linesLeftOut = 0;
};
BoundedText boundedLinesCounted(std::string_view text, LineBounds bounds = LineBounds::paneText());

} // namespace velquin::text
