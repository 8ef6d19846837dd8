#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "VelquinApp/AskDetail/AskDetailTone.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// The command an approval would run. The shown text makes hidden and reordering code points
// visible; the copy takes the command exactly as the agent will run it.
struct CommandCardState {
    std::string shownCommand;
    std::string copiedCommand;
    std::optional<std::string> environmentTag; // upper case
    std::optional<std::string> reason;
    // Present when the shown command leaves lines out or cuts long ones: how much, and that the copy
    // still takes all of it.
    std::optional<std::string> shortenedNote = std::nullopt;

    friend bool operator==(const CommandCardState &, const CommandCardState &) = default;
};

CommandCardState commandCardState(const InteractionCommandEvidence &evidence);

// A count with its thousands grouped by commas: "12,345".
std::string groupedCount(std::int64_t count);

struct DiffRowState {
    std::string lineNumber; // empty when the line has none
    std::string marker;     // " ", "−" or "+"
    AskDetailTone markerTone;
    AskDetailTone background;
    std::string text;

    friend bool operator==(const DiffRowState &, const DiffRowState &) = default;
};

// The change an edit approval proposes to one file.
struct DiffCardState {
    std::string filePath;
    std::string additions; // "+3"
    std::string removals;  // "−1"
    // Present when the agent's dialog leaves lines of the change out: the counts are of the lines
    // shown only, and this says so before them.
    std::optional<std::string> countsScope = std::nullopt;
    std::vector<DiffRowState> rows;
    std::string accessibleLabel;

    friend bool operator==(const DiffCardState &, const DiffCardState &) = default;
};

DiffCardState diffCardState(const InteractionDiffEvidence &evidence);

} // namespace velquin
