#include "VelquinApp/AskDetail/EvidenceCardState.h"

#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/DisplayText.h"

namespace velquin {

namespace {

constexpr const char *minusSign = "\u2212";

} // namespace

CommandCardState commandCardState(const InteractionCommandEvidence &evidence)
{
    CommandCardState card;
    card.shownCommand = text::displayText(evidence.command);
    card.copiedCommand = evidence.command;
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
    return card;
}

} // namespace velquin
