/*
 * Condenses an agent's prompt state and rollup status into the few strings a row draws. The
 * constructor copies the input, passes the drawn names through text::displayField, then lets
 * stateAndSummary choose the state word and summary. That choice falls from the pane's state to
 * the prompt's own words to the plain status, and the first that applies wins. Ages are measured
 * against the input's now, so a row does not age until it is built again.
 */
#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "HerdrClient/Support/Text/DisplayText.h"
#include "HerdrClient/Support/Text/Lines.h"

#include <chrono>
#include <utility>
#include <vector>

namespace velquin {

namespace {

// "<1m", "59m", "2h", "2h 5m"; there is no day unit.
std::string duration(TimePoint from, TimePoint to)
{
    // Units are cut off, not rounded: 3599 seconds give 59m and 7500 give 2h 5m. A negative span,
    // from a start later than the end, falls into the first case and reads <1m.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
    if (seconds < 60)
        return "<1m";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + "m";
    const auto hours = seconds / 3600;
    const auto minutes = (seconds % 3600) / 60;
    if (minutes == 0)
        return std::to_string(hours) + "h";
    return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

std::pair<std::string, std::string> wordsForStatus(RollupStatus status,
                                                   const std::optional<std::string> &completionSummary)
{
    switch (status) {
    case RollupStatus::blocked: return {"needs input", std::string(InteractionAttentionDisplayModel::readingSummary)};
    case RollupStatus::working: return {"working", "Agent is working — no input needed."};
    case RollupStatus::done:
        if (completionSummary)
            return {"finished", InteractionDisplayModel::shownLine(*completionSummary)};
        return {"finished", "Finished. Jump to review the final output."};
    case RollupStatus::idle: return {"idle", "No pending interaction."};
    case RollupStatus::unknown: break;
    }
    return {"unknown", "No pending interaction."};
}

std::pair<std::string, std::string> wordsForPrompt(const PendingInteraction &interaction)
{
    std::string stateText = interaction.kind == InteractionKind::unknown ? "manual input" : "needs input";
    // What stands on pi's screen is not its question: the question where it is known, else why.
    if (const std::optional<UnreadAskCause> unread = interaction.evidence.publishedAskUnread) {
        // A title that shows as an empty line counts as unknown, so the cause is given rather than
        // a blank summary.
        if (interaction.title && !InteractionDisplayModel::shownLine(*interaction.title).empty())
            return {std::move(stateText), InteractionDisplayModel::shownLine(*interaction.title)};
        return {std::move(stateText), std::string(InteractionDisplayModel::unreadAskLine(*unread))};
    }
    // Progress comes before title and body. A candidate that is absent or shows as empty passes to
    // the next, and the fixed sentence at the end keeps the summary from being blank.
    for (const auto &candidate :
         {InteractionDisplayModel::progressTextOf(interaction.progress), interaction.title, interaction.body}) {
        if (!candidate)
            continue;
        std::string line = InteractionDisplayModel::shownLine(*candidate);
        if (!line.empty())
            return {std::move(stateText), std::move(line)};
    }
    return {std::move(stateText), "Prompt is ready for review."};
}

// The order sets precedence: an error hides everything else, and a stale draft hides even a
// running read or send. An idle pane without a prompt falls through to the rollup status, as does
// an agent with no pane state.
std::pair<std::string, std::string> stateAndSummary(const InteractionAttentionDisplayModel::Input &input)
{
    if (const auto &state = input.state) {
        if (state->error && !state->error->empty())
            return {"error", InteractionDisplayModel::shownLine(*state->error)};
        if (state->draft.state == InteractionDraftState::stale)
            return {"draft needs review", "The saved draft belongs to an earlier prompt."};
        switch (state->phase) {
        case PaneInteractionPhase::reading:
            return {"reading", std::string(InteractionAttentionDisplayModel::readingSummary)};
        case PaneInteractionPhase::responding: return {"responding", "Revalidating and sending…"};
        case PaneInteractionPhase::settling: return {"settling", "Waiting for the terminal to settle…"};
        case PaneInteractionPhase::idle:
            if (state->interaction)
                return wordsForPrompt(*state->interaction);
            break;
        }
    }
    return wordsForStatus(input.status, input.completionSummary);
}

} // namespace

InteractionAttentionDisplayModel::InteractionAttentionDisplayModel(const Input &input)
    : ref{.sessionID = input.sessionID, .paneID = input.paneID}, sessionLabel(text::displayField(input.sessionLabel)),
      isRemote(input.isRemote), taskTitle(text::displayField(input.taskTitle)),
      agentName(text::displayField(input.agentName)), modelName(text::displayField(input.modelName)),
      workspaceLabel(text::displayField(input.workspaceLabel)), projectName(input.workspaceLabel),
      tabTitle(text::displayField(input.tabTitle)), status(input.status), activeSince(input.activeSince),
      isSelected(input.isSelected)
{
    // Both strings come from one call, so the state word and the summary describe the same case.
    std::tie(stateText, summary) = stateAndSummary(input);
    if (activeSince)
        elapsedText = duration(*activeSince, input.now) + " elapsed";
    if (input.state && input.state->lastReadAt) {
        const TimePoint readAt = *input.state->lastReadAt;
        // The limit equals the one in duration, so this branch starts at 1m and cannot say "read
        // <1m ago": 59 seconds give "fresh <1m", 300 give "read 5m ago".
        if (input.now - readAt >= std::chrono::seconds(60))
            freshnessText = "read " + duration(readAt, input.now) + " ago";
        else
            freshnessText = "fresh <1m";
    }
}

std::string InteractionAttentionDisplayModel::accessibilityLabel() const
{
    // Optional parts are left out whole rather than added as empty strings, so they leave no
    // doubled comma.
    std::vector<std::string> parts{agentName, "in " + workspaceLabel, tabTitle};
    if (modelName)
        parts.push_back(*modelName);
    if (sessionLabel)
        parts.push_back("session " + *sessionLabel);
    parts.push_back("pane " + ref.paneID);
    parts.push_back(stateText);
    parts.push_back(summary);
    if (elapsedText)
        parts.push_back(*elapsedText);
    if (freshnessText)
        parts.push_back(*freshnessText);
    return text::joined(parts, ", ");
}

} // namespace velquin
