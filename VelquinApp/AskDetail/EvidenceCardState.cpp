/*
 * Turns the evidence read from an agent's approval prompt into display data for the command card
 * and the diff card. Each builder fills a fresh state from its evidence, passing the text to be
 * shown through the display helpers while the command kept for copying stays raw. The command path
 * also scans the raw text to say how much the display leaves out, and the diff path maps each
 * line's kind to a marker and tones.
 */
#include "VelquinApp/AskDetail/EvidenceCardState.h"

#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/DisplayText.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/Lines.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace velquin {

namespace {

constexpr const char *minusSign = "\u2212";

std::string grouped(std::size_t count) { return groupedCount(static_cast<std::int64_t>(count)); }

std::string counted(std::size_t count, std::string_view one, std::string_view many)
{
    return grouped(count) + " " + std::string(count == 1 ? one : many);
}

// What displayText with `limits` leaves out of the command: lines past the last shown one, and
// shown lines cut at the character limit. Copy takes all that was read, which is the whole command
// unless the agent's own dialog left part of it out.
std::optional<std::string> shortenedNote(std::string_view command, text::DisplayLimits limits, bool wholeCommandRead)
{
    std::size_t lines = 0;
    std::size_t cutLines = 0;
    std::size_t start = 0;
    // The `<=` lets an empty command through once, so it counts as one line. For "a\nb" start goes
    // 0, 2, 4, and 4 is past the size of 3.
    while (start <= command.size()) {
        const std::size_t end = std::min(command.find('\n', start), command.size());
        // A line feed at the very end starts no line of its own.
        if (start == command.size() && lines > 0)
            break;
        const std::string_view line = command.substr(start, end - start);
        // A grapheme takes at least one byte, so a line within the limit in bytes can skip the
        // costlier count. `lines` still holds the number of earlier lines here, so lines past the
        // last shown one are not also counted as cut.
        if (lines < limits.maxLines && line.size() > limits.maxLineCharacters &&
            text::graphemeCount(line) > limits.maxLineCharacters)
            ++cutLines;
        ++lines;
        start = end + 1;
    }
    // Compared first because the subtraction is unsigned and would wrap: with a limit of 40, 43
    // lines give 3 and 12 lines give 0.
    const std::size_t leftOut = lines > limits.maxLines ? lines - limits.maxLines : 0;
    if (leftOut == 0 && cutLines == 0)
        return std::nullopt;
    std::vector<std::string> parts;
    if (leftOut > 0)
        parts.push_back(counted(leftOut, "more line is not shown", "more lines are not shown"));
    if (cutLines > 0)
        parts.push_back(counted(cutLines, "long line is cut", "long lines are cut") + " at " +
                        grouped(limits.maxLineCharacters) + " characters");
    return "Shortened for display: " + text::joined(parts, ", and ") +
           (wholeCommandRead ? ". Copy takes the whole command." : ". Copy takes every line that was read.");
}

} // namespace

std::string groupedCount(std::int64_t count)
{
    std::string digits = std::to_string(count < 0 ? -count : count);
    // Works from the right, so an insertion doesn't shift the places still to come: 1234567
    // becomes 1234,567 at 7, then 1,234,567 at 4, and stops at 1.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return count < 0 ? "-" + digits : digits;
}

CommandCardState commandCardState(const InteractionCommandEvidence &evidence)
{
    CommandCardState card;
    card.shownCommand = text::displayText(evidence.command);
    card.copiedCommand = evidence.command;
    // The note measures against block(), so those limits must stay the ones displayText applies by
    // default to the shown command above.
    card.shortenedNote = shortenedNote(evidence.command, text::DisplayLimits::block(), !evidence.omitted);
    if (evidence.environment)
        card.environmentTag = text::uppercased(text::displayField(*evidence.environment));
    if (evidence.reason)
        card.reason = text::displayText(*evidence.reason);
    return card;
}

DiffCardState diffCardState(const InteractionDiffEvidence &evidence)
{
    DiffCardState card;
    card.filePath = text::displayField(evidence.filePath);
    // The bare digits are kept because the accessible label reuses them without a sign. They are
    // not grouped: 1200 shows as "+1200".
    const std::string additions = std::to_string(evidence.additions());
    const std::string removals = std::to_string(evidence.removals());
    card.additions = "+" + additions;
    card.removals = minusSign + removals;
    for (const InteractionDiffLine &line : evidence.lines) {
        DiffRowState row;
        row.lineNumber = line.lineNumber ? std::to_string(*line.lineNumber) : std::string();
        switch (line.kind) {
        case InteractionDiffLineKind::context:
            row.marker = " ";
            row.markerTone = {AskDetailColour::secondaryText};
            row.background = {AskDetailColour::clear};
            break;
        case InteractionDiffLineKind::removal:
            row.marker = minusSign;
            row.markerTone = {AskDetailColour::blocked};
            row.background = {AskDetailColour::blocked, 0.12};
            break;
        case InteractionDiffLineKind::addition:
            row.marker = "+";
            row.markerTone = {AskDetailColour::done};
            row.background = {AskDetailColour::done, 0.12};
            break;
        }
        row.text = text::displayText(line.text);
        card.rows.push_back(std::move(row));
    }
    card.accessibleLabel =
        "Proposed changes to " + card.filePath + ", " + additions + " additions, " + removals + " removals";
    // Counts of part of a change would read as the size of all of it.
    if (evidence.omitted) {
        card.countsScope = "Shown:";
        card.accessibleLabel += " in the lines shown; more lines are not shown";
    }
    return card;
}

} // namespace velquin
