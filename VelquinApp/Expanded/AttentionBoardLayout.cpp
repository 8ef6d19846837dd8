/*
 * Computes what the board shows and where, without creating widgets. sections() and footer()
 * decide which parts a board has, placements() stacks them using heights from the caller's
 * Measures, placementsWithin() picks those in a band, and rowOf() leads from a row placement back
 * to its data. The other functions choose colours, click action and hover. No state is kept, so
 * calls that belong together need the same board and the same stale switch.
 */
#include "VelquinApp/Expanded/AttentionBoardLayout.h"

#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <algorithm>

namespace velquin::AttentionBoardLayout {

// The order here is the order on screen. A list without rows gets no title, and the stale list
// also needs the switch.
std::vector<Section> sections(const AttentionBoard &board, bool showsStaleEscalations)
{
    std::vector<Section> result;
    if (!board.needsYou.empty())
        result.push_back({SectionKind::needsYou, "● Needs you · " + std::to_string(board.needsYou.size()), true, 0});
    if (!board.grace.empty())
        result.push_back({SectionKind::grace, "Blocked, waiting out the grace", false, 4});
    if (!board.rest.empty()) {
        // The padding parts this section from one above it, so it is 0 when this is the first
        // section.
        const int padding = board.needsYou.empty() && board.grace.empty() ? 0 : 4;
        result.push_back({SectionKind::rest, "Working · waiting · finished", false, padding});
    }
    if (showsStaleEscalations && !board.stale.empty())
        result.push_back({SectionKind::stale, "Hidden · unknown / unanswerable", false, 4});
    return result;
}

// The hidden-worker count wins over the note on workers' questions. With neither, stale
// escalations alone still give a footer, one with a button and no text.
std::optional<Footer> footer(const AttentionBoard &board, bool showsStaleEscalations)
{
    Footer result;
    if (board.hiddenWorkers >= 1) {
        result.text = std::to_string(board.hiddenWorkers) + " worker" + (board.hiddenWorkers == 1 ? "" : "s") +
                      " hidden behind their roots";
    } else if (std::any_of(board.rest.begin(), board.rest.end(),
                           [](const AttentionBoardRow &row) { return row.isChild; })) {
        result.text = "Workers' questions to their root never alert you";
    } else if (board.stale.empty()) {
        return std::nullopt;
    }
    if (!board.stale.empty()) {
        const std::size_t count = board.stale.size();
        result.buttonTitle = showsStaleEscalations
                                 ? std::string("Hide stale")
                                 : std::to_string(count) + " stale escalation" + (count == 1 ? "" : "s") + " hidden ›";
    }
    return result;
}

std::vector<Placement> placements(const AttentionBoard &board, bool showsStaleEscalations, const Measures &measures)
{
    std::vector<Placement> result;
    result.reserve(board.needsYou.size() + board.grace.size() + board.rest.size() + 6 +
                   (showsStaleEscalations ? board.stale.size() : 0));
    int top = 0;
    // `top` holds the bottom of the previous piece. After a title 20 high, a row measured at 30 is
    // raised to 44 and starts at 26; a second such row starts at 76, which makes the total height
    // 120.
    auto place = [&](Placement placement, int height) {
        if (!result.empty())
            top += spacing;
        placement.top = top;
        placement.height = height;
        top += height;
        result.push_back(placement);
    };
    const std::vector<Section> shown = sections(board, showsStaleEscalations);
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const Section &section = shown[index];
        // extraTopPadding is not added here; room for it has to be part of the title's measured
        // height.
        place({.kind = Placement::Kind::title, .section = section.kind, .index = index}, measures.title(section));
        // Stale rows are of another type with their own measure, and minimumRowHeight does not
        // apply to them.
        if (section.kind == SectionKind::stale) {
            for (std::size_t row = 0; row < board.stale.size(); ++row)
                place({.kind = Placement::Kind::stale, .section = section.kind, .index = row},
                      measures.stale(board.stale[row]));
            continue;
        }
        const std::vector<AttentionBoardRow> &rows = section.kind == SectionKind::needsYou ? board.needsYou
                                                     : section.kind == SectionKind::grace  ? board.grace
                                                                                           : board.rest;
        for (std::size_t row = 0; row < rows.size(); ++row)
            place({.kind = Placement::Kind::row, .section = section.kind, .index = row},
                  std::max(minimumRowHeight, measures.row(rows[row])));
    }
    // The footer's placement keeps the default section `rest` and index 0, so `kind` has to be
    // looked at before either.
    if (footer(board, showsStaleEscalations))
        place({.kind = Placement::Kind::footer}, measures.footer());
    return result;
}

int totalHeight(const std::vector<Placement> &placements)
{
    return placements.empty() ? 0 : placements.back().top + placements.back().height;
}

// With pieces at 0–20, 26–70 and 76–120 the band [20, 76) gives {1, 2}, as touching an edge does
// not count. A band inside a gap, such as [21, 25), gives the empty range {1, 1}.
std::pair<std::size_t, std::size_t> placementsWithin(const std::vector<Placement> &placements, int top, int bottom)
{
    // Slots ascend and never overlap, so both ends are binary searches.
    const auto first = std::partition_point(placements.begin(), placements.end(), [top](const Placement &placement) {
        return placement.top + placement.height <= top;
    });
    const auto last = std::partition_point(first, placements.end(),
                                           [bottom](const Placement &placement) { return placement.top < bottom; });
    return {static_cast<std::size_t>(first - placements.begin()), static_cast<std::size_t>(last - placements.begin())};
}

// The index is not checked, so the board has to be the one the placements were made from and the
// kind has to be `row`. The reference lasts only as long as that board's list is unchanged.
const AttentionBoardRow &rowOf(const AttentionBoard &board, const Placement &placement)
{
    switch (placement.section) {
    case SectionKind::needsYou: return board.needsYou[placement.index];
    case SectionKind::grace: return board.grace[placement.index];
    case SectionKind::rest:
    case SectionKind::stale: break;
    }
    return board.rest[placement.index];
}

Click click(const AttentionBoardRow &row)
{
    // A hot row is selected even if it has workers. A row of another tone toggles with two workers
    // and is selected with none.
    return row.workerCount >= 1 && row.tone != AttentionBoardRow::Tone::hot ? Click::toggleExpansion : Click::select;
}

QColor dotColour(const AttentionBoardRow &row)
{
    switch (row.tone) {
    case AttentionBoardRow::Tone::hot: return VadozPalette::blocked();
    case AttentionBoardRow::Tone::amber: return VadozPalette::working();
    case AttentionBoardRow::Tone::green: return VadozPalette::done();
    case AttentionBoardRow::Tone::quiet: break;
    }
    // This matches the exact state text, so a change of that wording would give the dot the idle
    // colour.
    return row.stateText == "asks parent" ? VadozPalette::withOpacity(VadozPalette::blocked(), 0.6)
                                          : VadozPalette::idle();
}

QColor stateColour(AttentionBoardRow::Tone tone)
{
    switch (tone) {
    case AttentionBoardRow::Tone::hot: return VadozPalette::blocked();
    case AttentionBoardRow::Tone::amber: return VadozPalette::working();
    case AttentionBoardRow::Tone::green: return VadozPalette::done();
    case AttentionBoardRow::Tone::quiet: break;
    }
    return VadozPalette::tertiaryText();
}

QColor titleColour(AttentionBoardRow::Tone tone)
{
    return tone == AttentionBoardRow::Tone::quiet ? VadozPalette::secondaryText() : VadozPalette::primaryText();
}

QColor rowBackground(const AttentionBoardRow &row, bool hovered)
{
    // Child rows do not react to hover and keep the background of their tone.
    if (hovered && !row.isChild)
        return VadozPalette::hover();
    if (row.tone == AttentionBoardRow::Tone::quiet)
        return VadozPalette::withOpacity(VadozPalette::elevated(), 0.6);
    return VadozPalette::elevated();
}

std::optional<std::string> hoveredAfter(const std::optional<std::string> &hovered, const std::string &rowID,
                                        bool entered)
{
    if (entered)
        return rowID;
    // If the pointer enters B before A's leave arrives, `hovered` is already B and the leave of A
    // does not clear it.
    if (hovered == rowID)
        return std::nullopt;
    return hovered;
}

} // namespace velquin::AttentionBoardLayout
