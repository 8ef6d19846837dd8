#pragma once

#include "VelquinApp/ViewModel/AttentionBoard.h"

#include <QColor>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What the attention board draws from a board value: its sections, the footer, a row's colours and
// what a click on a row does.
namespace AttentionBoardLayout {

enum class SectionKind { needsYou, grace, rest, stale };

struct Section {
    SectionKind kind;
    std::string title; // as written; the view shows it in upper case
    bool hot = false;
    int extraTopPadding = 0;
    friend bool operator==(const Section &, const Section &) = default;
};

std::vector<Section> sections(const AttentionBoard &board, bool showsStaleEscalations);

struct Footer {
    std::optional<std::string> text;
    // The stale switch; absent when there are no stale escalations.
    std::optional<std::string> buttonTitle;
    friend bool operator==(const Footer &, const Footer &) = default;
};

// None when the board has no footer at all.
std::optional<Footer> footer(const AttentionBoard &board, bool showsStaleEscalations);

// An agent's row is never shorter than this, so its lines never run into the next row; a board
// taller than its panel scrolls.
inline constexpr int minimumRowHeight = 44;
// The gap between the board's titles, rows and footer.
inline constexpr int spacing = 6;

// One placed piece of the board, top to bottom. Only the pieces in sight get a widget.
struct Placement {
    enum class Kind { title, row, stale, footer };
    Kind kind;
    SectionKind section = SectionKind::rest;
    // A title: its index in sections(); a row: its index in its section's list; a stale row: its
    // index in the stale list.
    std::size_t index = 0;
    int top = 0;
    int height = 0;
    friend bool operator==(const Placement &, const Placement &) = default;
};

// The heights of the pieces at the board's width, as the widgets measure them.
struct Measures {
    std::function<int(const Section &)> title;
    std::function<int(const AttentionBoardRow &)> row;
    std::function<int(const StaleEscalationRow &)> stale;
    std::function<int()> footer;
};

// Every piece in order, each row at least minimumRowHeight tall, `spacing` between pieces.
std::vector<Placement> placements(const AttentionBoard &board, bool showsStaleEscalations, const Measures &measures);
int totalHeight(const std::vector<Placement> &placements);
// The first and one past the last placement that meets the band [top, bottom).
std::pair<std::size_t, std::size_t> placementsWithin(const std::vector<Placement> &placements, int top, int bottom);
// The row of `board` a placement of kind row stands for.
const AttentionBoardRow &rowOf(const AttentionBoard &board, const Placement &placement);

enum class Click { toggleExpansion, select };
Click click(const AttentionBoardRow &row);

QColor dotColour(const AttentionBoardRow &row);
QColor stateColour(AttentionBoardRow::Tone tone);
QColor titleColour(AttentionBoardRow::Tone tone);
QColor rowBackground(const AttentionBoardRow &row, bool hovered);

// The hovered row after the pointer entered or left the row `rowID`: a late leave of a row that is
// no longer the hovered one changes nothing.
std::optional<std::string> hoveredAfter(const std::optional<std::string> &hovered, const std::string &rowID,
                                        bool entered);

} // namespace AttentionBoardLayout
} // namespace velquin
