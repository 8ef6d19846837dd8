#pragma once

#include "VelquinApp/ViewModel/AttentionBoard.h"

#include <QColor>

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
