/*
 * Turns attention items and worker panes into the words shown on board rows, reading live details
 * through the SessionView handed in and keeping no state of its own. needsYouSummary gathers the
 * prompt, the ask's signal and the escalated question, then picks one line by priority, while
 * childRow builds a complete row for a worker. Both fall back to plainer text when the session
 * lacks a label or a lookup callback. The number helpers clamp doubles before they become
 * integers, so odd clock values still give printable ages.
 */
#include "VelquinApp/ViewModel/BoardRowTexts.h"

#include "HerdrClient/State/HardFloorClassifier.h"
#include "VelquinApp/ViewModel/SaturatingConversion.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>
#include <vector>

namespace velquin::BoardRowTexts {

namespace {

// The pane id stands in both when the session has no attention snapshot and when its tree has no
// label for the pane, so callers always have something to print.
std::string tabLabelOr(const SessionView &session, const std::string &paneID)
{
    if (session.attention != nullptr) {
        const auto &labels = session.attention->tree.tabLabelOf();
        if (const auto found = labels.find(paneID); found != labels.end())
            return found->second;
    }
    return paneID;
}

// Missing headers and descriptions become empty strings, so the list always holds two entries plus
// one per option and one per description. EscalationCardModel::floor builds the same sequence;
// keep the two in step, or the board and the card may classify one question differently.
std::vector<std::string> escalationTexts(const EscalatedQuestion &question)
{
    std::vector<std::string> texts;
    texts.push_back(question.header.value_or(""));
    texts.push_back(question.question);
    for (const std::string &option : question.options)
        texts.push_back(option);
    for (const std::optional<std::string> &description : question.optionDescriptions)
        texts.push_back(description.value_or(""));
    return texts;
}

} // namespace

double secondsBetween(TimePoint from, TimePoint to) { return secondsSinceEpoch(to) - secondsSinceEpoch(from); }

std::int64_t wholeSeconds(double seconds)
{
    // NaN fails every comparison below and would otherwise reach the cast, which is undefined for
    // it.
    if (std::isnan(seconds))
        return 0;
    // 2^63 as a double; anything at or beyond it saturates (the cast would be undefined).
    constexpr double limit = 9223372036854775808.0;
    if (seconds >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(seconds));
}

std::string ageText(double seconds)
{
    // Each unit is an integer division that drops the remainder: 59 gives "59s", 3599 gives "59m",
    // 7199 gives "1h" and 90000 gives "1d".
    const auto whole = saturatedNonNegative<std::int64_t>(seconds);
    if (whole < 60)
        return std::to_string(whole) + "s";
    if (whole < 3600)
        return std::to_string(whole / 60) + "m";
    if (whole < 86400)
        return std::to_string(whole / 3600) + "h";
    return std::to_string(whole / 86400) + "d";
}

std::string needsYouSummary(const AttentionItem &item, const SessionView &session,
                            const InteractionAttentionDisplayModel &base)
{
    const std::optional<PendingInteraction> prompt = session.prompt ? session.prompt(item.rootPaneID()) : std::nullopt;
    std::optional<NeedsHumanSignal> signal;
    // The reason holds one alternative at a time, so an item has either an ask's signal or an
    // escalation, not both.
    if (const auto *ask = std::get_if<AttentionItem::ExplicitAsk>(&item.reason()))
        signal = ask->signal;
    std::optional<HardFloorVerdict> verdict = HardFloor::classify(prompt, signal, base.projectName);

    const auto *escalated = std::get_if<AttentionItem::Escalation>(&item.reason());
    std::optional<EscalatedQuestion> question;
    if (escalated != nullptr && session.escalation)
        question = session.escalation(escalated->questionID);
    // A resolved question replaces the earlier verdict even when its own is empty, so a match in
    // the pane's prompt is not reported for an escalation. If the question can't be looked up, the
    // first verdict stands.
    if (question)
        verdict = HardFloor::classify(std::nullopt, escalationTexts(*question), base.projectName);

    // A verdict outranks every other text, so the warning is shown even when the ask or the
    // escalation has wording of its own.
    if (verdict)
        return "\u26A0 " + std::string(title(verdict->category)) + " \u00B7 " + verdict->evidence;
    if (signal && !signal->q.empty())
        return signal->q;
    if (escalated != nullptr) {
        const std::string questionText = question ? question->question : std::string("Escalated question");
        return "Escalated from worker \u201C" + tabLabelOr(session, escalated->worker) + "\u201D: " + questionText;
    }
    if (prompt && prompt->title)
        return *prompt->title;
    return base.summary;
}

std::optional<AttentionBoardRow> childRow(const std::string &paneID, const SessionView &session, TimePoint now)
{
    const PaneInfo *pane = session.pane(paneID);
    if (pane == nullptr)
        return std::nullopt;
    // The callback may be unset; calling an empty std::function would throw.
    const RollupStatus status = session.derivedStatus ? session.derivedStatus(paneID) : RollupStatus::unknown;
    // Either a blocked status or an "nh" token is enough, and this is tested before the status
    // texts: a working pane that carries the token reads "asks parent", not "working".
    const bool asksParent = status == RollupStatus::blocked || (pane->tokens && pane->tokens->contains("nh"));
    const std::string label = tabLabelOr(session, paneID);
    const InteractionAttentionDisplayModel item(InteractionAttentionDisplayModel::Input{
        .paneID = paneID,
        .sessionID = session.sessionID,
        .sessionLabel = std::nullopt,
        .isRemote = false,
        .taskTitle = label,
        .agentName = pane->displayAgent ? *pane->displayAgent : pane->agent.value_or("agent"),
        .modelName = std::nullopt,
        .workspaceLabel = label,
        .tabTitle = label,
        .status = status,
        .state = std::nullopt,
        .completionSummary = std::nullopt,
        .activeSince = std::nullopt,
        .now = now,
        .isSelected = false,
    });
    // Fixes what the three outcomes share: a child row that can't be answered from the board and
    // counts no workers. Only the summary, state text and tone differ.
    const auto row = [&item](std::string summary, std::string stateText, AttentionBoardRow::Tone tone) {
        return AttentionBoardRow{.item = item,
                                 .summary = std::move(summary),
                                 .meta = std::nullopt,
                                 .stateText = std::move(stateText),
                                 .tone = tone,
                                 .isChild = true,
                                 .isAnswerable = false,
                                 .workerCount = 0};
    };
    if (asksParent)
        return row("Asks its orchestrator \u00B7 not shown to you", "asks parent", AttentionBoardRow::Tone::quiet);
    if (status == RollupStatus::working)
        return row("Working", "working", AttentionBoardRow::Tone::amber);
    return row("Finished", "finished", AttentionBoardRow::Tone::green);
}

} // namespace velquin::BoardRowTexts
