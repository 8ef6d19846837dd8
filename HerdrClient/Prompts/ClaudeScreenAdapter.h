#pragma once

#include "HerdrClient/Prompts/ScreenAdapter.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Reads the prompts the Claude agent draws while it waits: permission questions, edit approvals
// with a diff, single- and multi-choice questions, and multi-question wizards with their review
// step. Anything else gets the generic result.
class ClaudeScreenAdapter final : public ScreenAdapter {
public:
    ClaudeScreenAdapter();

    const std::string &adapterID() const override { return adapterID_; }
    const std::set<std::string> &agentIDs() const override { return agentIDs_; }
    // Reads paneID, agentID, detectionText, paneRevision and currentTabLabel; never the styled
    // text.
    PendingInteraction parse(const ScreenAdapterInput &input) const override;

    // Lowercase phrases. The region is a prompt only with a block marker in it; a question that
    // begins with an approval marker makes it a permission question; a deny marker in the region
    // means it can be refused; a navigation marker there means the cursor picks the choice.
    static const std::vector<std::string> &blockMarkers();
    static const std::vector<std::string> &approvalMarkers();
    static const std::vector<std::string> &denyMarkers();
    static const std::vector<std::string> &navigationMarkers();

    // What Claude scrolled away of the start of the question it draws on `screenText` (a screen this
    // reader read as a question), by its own note where it draws one; none for a question shown whole.
    static std::optional<InteractionOmission> scrolledQuestionStart(const std::string &screenText);

    // One numbered line of a file as the dialogs show it: number, sign, text.
    static std::optional<InteractionDiffLine> parseDiffLine(std::string_view line);

private:
    // The file edit shown between two dashed separators under an "Edit file" line; absent
    // unless it holds at least one added or removed line.
    static std::optional<InteractionContentEvidence> parseDiffEvidence(const std::string &region);

    std::string adapterID_;
    std::set<std::string> agentIDs_;
};

} // namespace velquin
